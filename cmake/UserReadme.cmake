# cmake -DIN=README.md -DOUT=FILE -P UserReadme.cmake: the README for the people who install qwkx,
# the repository's README without its "## For contributors" section (up to the next "## "
# heading, or the end). A README without that heading fails, so the section is never shipped
# under a new name unnoticed.
file(READ "${IN}" text)
set(heading "\n## For contributors\n")
string(FIND "${text}" "${heading}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${IN} has no \"## For contributors\" section to leave out")
endif()
string(LENGTH "${heading}" heading_length)
math(EXPR body_start "${start} + ${heading_length}")
string(SUBSTRING "${text}" 0 ${start} before)
string(SUBSTRING "${text}" ${body_start} -1 rest)
string(FIND "${rest}" "\n## " next)
if(next EQUAL -1)
  set(after "")
else()
  string(SUBSTRING "${rest}" ${next} -1 after)
endif()
file(WRITE "${OUT}" "${before}${after}")
