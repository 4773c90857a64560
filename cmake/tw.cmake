# tw_library(<target> SOURCES ... [LIBS ...]): one static library per package.
function(tw_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# tw_test(<target> SOURCES ... [LIBS ...]): a GoogleTest program registered with CTest.
function(tw_test name)
  if(NOT TW_BUILD_TESTS)
    return()
  endif()
  # LOCK names a resource (such as the fixed service port) that the test's
  # cases must not share with other tests running at the same time.
  cmake_parse_arguments(A "" "LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # GoogleTest prints "[  SKIPPED ]" for every case of a suite whose set-up
  # failed, and CTest's default would count that as skipped, not failed: only
  # a deliberate skip, whose message starts "tw-skip:", is one.
  set(props SKIP_REGULAR_EXPRESSION "tw-skip:")
  if(A_LOCK)
    list(APPEND props RESOURCE_LOCK ${A_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
