# Writes a C++ source that holds text files as null-terminated char arrays,
# so that the page's script and style are kept and checked as files of their
# own and still travel inside the program. Run as a script:
#   cmake -DOUTPUT=out.cpp -DHEADER=PageAssets.h "-DNAMES=kA|kB" "-DFILES=a.js|b.css" -P EmbedText.cmake
# The bytes go in as numbers, so nothing in a file can end the array early.
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" NAMES "${NAMES}")
string(REPLACE "|" ";" FILES "${FILES}")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
set(text "// Made by EmbedText.cmake from the files named below; edit those.\n#include \"${HEADER}\"\n")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # A line of the file is a line of the array.
  string(REPLACE "'\\x0a'," "'\\x0a',\n" bytes "${bytes}")
  get_filename_component(base "${file}" NAME)
  string(APPEND text "\n// ${base}\nextern const char ${name}[] = {\n${bytes}'\\0'};\n")
endforeach()
# Rewritten only when it changes, so that a rebuild compiles nothing new.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
