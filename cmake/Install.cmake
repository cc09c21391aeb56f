# What `cmake --install` puts in place (bin/qwkx, bin/qwkx-make-host-config, the man page and the
# README; no test program), the Debian package CPack builds from the same files, and the tests of
# both. Included from the top CMakeLists.txt once the qwkx target exists.
include(GNUInstallDirs)

install(TARGETS qwkx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/make-host-config
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME qwkx-make-host-config)
install(FILES ${CMAKE_SOURCE_DIR}/man/qwkx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package: qwkx_VERSION_ARCH.deb with the installed files under /usr, Depends from
# dpkg-shlibdeps, and the copyright file Debian asks for (only in the package, which CPack copies
# in from a directory of its own).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qwkx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "appends the messages of one conference of a QWK mail packet to a text file")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "qwkx maintainers <maintainers@users.noreply.c-seed-68ab7679.example>")
set(qwkx_package_extras ${CMAKE_BINARY_DIR}/package-extras)
file(MAKE_DIRECTORY ${qwkx_package_extras}/share/doc/qwkx)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright
               ${qwkx_package_extras}/share/doc/qwkx/copyright COPYONLY)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
# Copied to the package's root, not under the prefix.
string(REGEX REPLACE "^/" "" qwkx_package_prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CPACK_INSTALLED_DIRECTORIES "${qwkx_package_extras};${qwkx_package_prefix}")
include(CPack)

if(QWKX_TESTS)
  set(qwkx_install_test_env
      "QWKX_BINARY=$<TARGET_FILE:qwkx>;QWKX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QWKX_BUILD_DIR=${CMAKE_BINARY_DIR};QWKX_VERSION=${PROJECT_VERSION}")
  foreach(name make_host_config_test man_page_test install_test package_test)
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
