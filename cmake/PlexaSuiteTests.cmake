# Run by ctest before it runs the tests of one GoogleTest program (see
# plexa_test): lists the program's suites and writes one ctest test per suite,
# all its cases in one process, to CTEST_FILE. Runs again whenever the
# program is newer than the list.
#   -DPROGRAM=... -DNAME=... -DCTEST_FILE=... -DSOURCE_DIR=... -DTIMEOUT=...
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rv)
if(NOT _rv EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_rv}): ${_err}")
endif()
string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_script "")
foreach(_line IN LISTS _lines)
  # Suite lines start in the first column and end with a dot (then perhaps
  # a comment naming the type parameter); case lines are indented.
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "^DISABLED_" OR _suite MATCHES "/DISABLED_")
      continue()
    endif()
    set(_test "${NAME}:${_suite}")
    string(APPEND _script
      "add_test([==[${_test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_test}]==] PROPERTIES ENVIRONMENT [==[PLEXA_SOURCE_DIR=${SOURCE_DIR}]==] TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${_script}")
