# Included by ctest (see gtest-suites.cmake): lists a GoogleTest binary's
# suites and writes one ctest entry per suite.
function(vexa_write_suite_tests exe label workdir out)
  execute_process(COMMAND "${exe}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors
    RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${exe} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    # Suites start in column 0 and end with a dot; a typed suite's line
    # goes on with "  # TypeParam = ...".
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        continue()
      endif()
      string(APPEND content
        "add_test([==[${label}.${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${label}.${suite}]==] PROPERTIES LABELS ${label}"
        " WORKING_DIRECTORY [==[${workdir}]==])\n")
    endif()
  endforeach()
  file(WRITE "${out}" "${content}")
endfunction()
