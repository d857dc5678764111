# A fresh machine with only a compiler and CMake: configures the source tree
# as if GoogleTest and ReadStat were not installed, builds everything the
# default target holds, and checks that both programs run and that
# vidlo-csv then refuses an SPSS file with the library's name. Then checks that
# -DBUILD_TESTING=OFF configures no test at all.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=... -P build_without_gtest.cmake

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()

set(plain ${WORK_DIR}/no-gtest)
set(off ${WORK_DIR}/testing-off)
file(REMOVE_RECURSE ${WORK_DIR})

run_checked("configure without GoogleTest"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${plain} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DVIDLO_READSTAT=OFF)
if(NOT last_output MATCHES "GoogleTest not found")
  message(FATAL_ERROR "configure did not say that GoogleTest is missing:\n${last_output}")
endif()
run_checked("build without GoogleTest" ${CMAKE_COMMAND} --build ${plain} -j 2)

# Each program prints its usage text for -h (vidlo ends with 255 there,
# the companions with 0).
foreach(program vidlo:255 csv/vidlo-csv:0)
  string(REPLACE ":" ";" pair ${program})
  list(GET pair 0 program)
  list(GET pair 1 expected)
  execute_process(COMMAND ${plain}/${program} -h
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected OR NOT out MATCHES "vidlo")
    message(FATAL_ERROR "${program} -h: status ${status}, output:\n${out}\n${err}")
  endif()
endforeach()

set(sav ${SOURCE_DIR}/tests/csv/data/stat/survey.sav)
execute_process(COMMAND ${plain}/csv/vidlo-csv ${sav} ${WORK_DIR}/survey
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "Soubor ${sav} je ve formatu SPSS .sav; soubory SPSS, Stata a SAS cte vidlo-csv jen sestaveny s knihovnou ReadStat (libreadstat-dev)\n")
if(NOT status EQUAL 255 OR NOT out STREQUAL "" OR NOT err STREQUAL expected OR EXISTS ${WORK_DIR}/survey.dat)
  message(FATAL_ERROR "vidlo-csv without ReadStat on an SPSS file: status ${status}, output:\n${out}\n${err}")
endif()

run_checked("configure with BUILD_TESTING=OFF"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${off} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DBUILD_TESTING=OFF)
run_checked("ctest -N" ${CMAKE_CTEST_COMMAND} --test-dir ${off} -N)
if(NOT last_output MATCHES "Total Tests: 0")
  message(FATAL_ERROR "BUILD_TESTING=OFF still configures tests:\n${last_output}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
