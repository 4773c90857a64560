# Draw, cache and match query handlers. Included from this folder's CMakeLists.txt.
tw_library(tw_corehub_query
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/query_handlers.cpp
  LIBS tw_lot_his tw_db tw_corehub_state tw_corehub_handlers tw_fastjsonrpc tw_libs_json tw_libs_utils
       tw_libs_fs_router Boost::json)

tw_test(tw_corehub_query_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/query_handlers_test.cpp
  LIBS tw_corehub_query tw_corehub_handlers tw_corehub_state tw_db_sqlite tw_db_cache tw_cfg_build_dev)
# Today's window and the issue on sale follow the process time zone: run them
# under UTC as well (the other tests assume Beijing time).
if(TARGET tw_corehub_query_test)
  target_compile_definitions(tw_corehub_query_test PRIVATE
    TW_DRAW_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/draws")
  add_test(NAME tw_corehub_query_test_utc
    COMMAND tw_corehub_query_test --gtest_filter=QueryTest.StatusListsTodaysDraws:QueryTest.DcLastCurrentIssueAndCounts)
  set_tests_properties(tw_corehub_query_test_utc PROPERTIES ENVIRONMENT "TW_TEST_TZ=UTC")
endif()
