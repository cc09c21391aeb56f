# What `cmake --install` puts in place (bin/qwkx, bin/qwkx-make-host-config, the two man pages
# gzipped, the bash completion and the user README; no test program), the Debian package CPack
# builds from the same files, and the tests of both. Included from the top CMakeLists.txt once
# the qwkx target exists.
include(GNUInstallDirs)

# Made with qwkx, so that every build that gives a qwkx has them: the man pages as gzip -9n
# (no name or time in the header, so the same page gives the same bytes) and the README without
# its part for contributors.
set(qwkx_docs ${CMAKE_BINARY_DIR}/docs)
set(qwkx_doc_files)
foreach(page qwkx.1 qwkx-make-host-config.1)
  add_custom_command(OUTPUT ${qwkx_docs}/${page}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${qwkx_docs}
                     COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${qwkx_docs}/${page}.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND qwkx_doc_files ${qwkx_docs}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${qwkx_docs}/README.md
                   COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/README.md -DOUT=${qwkx_docs}/README.md
                           -P ${CMAKE_SOURCE_DIR}/cmake/UserReadme.cmake
                   DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/UserReadme.cmake VERBATIM)
list(APPEND qwkx_doc_files ${qwkx_docs}/README.md)
add_custom_target(qwkx_docs DEPENDS ${qwkx_doc_files})
add_dependencies(qwkx qwkx_docs)

install(TARGETS qwkx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/make-host-config
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME qwkx-make-host-config)
install(FILES ${qwkx_docs}/qwkx.1.gz ${qwkx_docs}/qwkx-make-host-config.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${qwkx_docs}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/qwkx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The package: qwkx_VERSION_ARCH.deb with the installed files under /usr, Depends from
# dpkg-shlibdeps, and what Debian asks of a package besides (only in the package, which CPack
# copies in from a directory of its own): the copyright file, the changelog (gzip -9n) and the
# lintian overrides of the libraries linked in on purpose.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qwkx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "appends the messages of one conference of a QWK mail packet to a text file")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "qwkx is for the operator of a bulletin-board system who gets QWK mail
packets and wants their messages as plain text. It unpacks a packet (ZIP,
LHA, RAR, 7z and others, in-process) and appends the messages of one
conference, with a five-line header each, to OutputDir/BbsId.NNN. The packet
is chosen in a file picker or named on the command line, the conference in a
pick list or on the command line (or all of them), so it runs from cron as
well as on a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "qwkx maintainers <maintainers@users.noreply.c-seed-68ab7679.example>")
set(qwkx_package_extras ${CMAKE_BINARY_DIR}/package-extras)
file(MAKE_DIRECTORY ${qwkx_package_extras}/share/doc/qwkx ${qwkx_package_extras}/share/lintian/overrides)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright
               ${qwkx_package_extras}/share/doc/qwkx/copyright COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
               ${qwkx_package_extras}/share/lintian/overrides/qwkx COPYONLY)
add_custom_command(OUTPUT ${qwkx_package_extras}/share/doc/qwkx/changelog.gz
                   COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog >
                           ${qwkx_package_extras}/share/doc/qwkx/changelog.gz
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(qwkx_package_changelog DEPENDS ${qwkx_package_extras}/share/doc/qwkx/changelog.gz)
add_dependencies(qwkx qwkx_package_changelog)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
# Copied to the package's root, not under the prefix.
string(REGEX REPLACE "^/" "" qwkx_package_prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CPACK_INSTALLED_DIRECTORIES "${qwkx_package_extras};${qwkx_package_prefix}")
include(CPack)

if(QWKX_TESTS)
  set(qwkx_install_test_env
      "QWKX_BINARY=$<TARGET_FILE:qwkx>;QWKX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QWKX_BUILD_DIR=${CMAKE_BINARY_DIR};QWKX_VERSION=${PROJECT_VERSION}")
  foreach(name make_host_config_test man_page_test completion_test install_test package_test)
    # The package is built once, in the ordinary build: the sanitizer build only would repeat it.
    if(name STREQUAL package_test AND QWKX_SANITIZE)
      continue()
    endif()
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/${name}.sh)
    # The install and the package tests run cmake in the build directory: one at a time.
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "${qwkx_install_test_env}"
                         RESOURCE_LOCK qwkx_build_directory)
  endforeach()
endif()
