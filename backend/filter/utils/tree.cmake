# The condition tree: filter requests and condition records with fault
# tolerance, the module and filter registries, group execution on the worker
# pool, the element module kinds and the whole-set modules.
tw_library(tw_filter_tree
  SOURCES request.cpp registry.cpp group.cpp element.cpp wholeset.cpp
  LIBS tw_filter_core tw_filter_ranges tw_filter_math tw_lot tw_lot_his tw_log tw_libs_json Boost::json
       Threads::Threads)
tw_test(tw_filter_tree_test
  SOURCES group_testing.cpp request_test.cpp registry_test.cpp group_test.cpp element_test.cpp wholeset_test.cpp
  LIBS tw_filter_tree tw_filter_testcodec Boost::json)
