# Included by ctest (see gtest-suites.cmake): lists a GoogleTest binary's
# suites and writes one ctest entry per suite.
function(vexa_write_suite_tests exe label weight workdir out)
  execute_process(COMMAND "${exe}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors
    RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${exe} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  # Suites start in column 0 and end with a dot (a typed suite's line goes
  # on with "  # TypeParam = ..."); their tests follow, indented.
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  # ctest starts the costliest entries first, so that a long suite does not
  # run alone at the end: a suite costs its number of tests times the weight.
  set(content "")
  foreach(suite IN LISTS suites)
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      continue()
    endif()
    math(EXPR cost "${count_${suite}} * ${weight}")
    # A large suite is split into GoogleTest shards of about 24 tests
    # (`<label>.<Suite>.<i>of<n>`), so that it does not hold the run up alone.
    math(EXPR shards "(${count_${suite}} + 23) / 24")
    if(shards LESS_EQUAL 1)
      string(APPEND content
        "add_test([==[${label}.${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${label}.${suite}]==] PROPERTIES LABELS ${label} COST ${cost}"
        " WORKING_DIRECTORY [==[${workdir}]==])\n")
      continue()
    endif()
    math(EXPR cost "${cost} / ${shards}")
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(name "${label}.${suite}.${number}of${shards}")
      string(APPEND content
        "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${label} COST ${cost}"
        " WORKING_DIRECTORY [==[${workdir}]==]"
        " ENVIRONMENT [==[GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}]==])\n")
    endforeach()
  endforeach()
  file(WRITE "${out}" "${content}")
endfunction()
