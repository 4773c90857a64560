# The box store, configuration text, maintenance and picture proxy handlers.
# Included from this folder's CMakeLists.txt.
set(TW_TEST_SERVER_URL "" CACHE STRING "The development test server's base address (announced at start-up)")

tw_library(tw_corehub_handlers
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/box_handlers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cfg_handlers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/maintenance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chart/sizes.cpp
  LIBS tw_corehub_state tw_corehub_storage tw_pkg tw_fastjsonrpc tw_libs_json tw_libs_hash tw_libs_utils tw_errors
       tw_filter_utils tw_filter_cache tw_omit_leveldb tw_lot tw_log tw_libs_fs_router)
target_compile_definitions(tw_corehub_handlers PRIVATE TW_TEST_SERVER_URL="${TW_TEST_SERVER_URL}")

tw_test(tw_corehub_handlers_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/box_handlers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cfg_handlers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/maintenance_test.cpp
  LIBS tw_corehub_handlers tw_libs_fs tw_leveldbcache tw_cfg_build_dev)
