# One ctest entry per GoogleTest suite instead of one per test.
#
# A test process under the sanitizers costs far more to start than most
# tests take to run, so with VEXA_CTEST_SUITES each suite runs as one
# process (`<label>.<Suite>`, filter `<Suite>.*`). A failure still names its
# test: ctest prints the suite's output, where GoogleTest lists every failed
# test by name, and a crash follows the `[ RUN      ]` line of the test that
# crashed. The suites are listed when ctest starts and again only after the
# binary changed, as gtest_discover_tests' PRE_TEST mode does.

set(VEXA_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest-suites-list.cmake)

# vexa_gtest_suites(<target> <label> <weight>): registers the target's suites;
# weight is what one test costs, roughly, next to the other binaries' tests.
function(vexa_gtest_suites target label weight)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(tests "${base}_tests.cmake")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS [==[${tests}]==] OR NOT [==[${tests}]==] IS_NEWER_THAN \"\${exe}\" OR
     NOT [==[${tests}]==] IS_NEWER_THAN [==[${VEXA_GTEST_SUITES_SCRIPT}]==])
    include([==[${VEXA_GTEST_SUITES_SCRIPT}]==])
    vexa_write_suite_tests(\"\${exe}\" ${label} ${weight} [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${tests}]==])
  endif()
  include([==[${tests}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
