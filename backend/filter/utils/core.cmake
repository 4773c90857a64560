# The engine's data model: combinations and their flat record lists, sets
# with their text and binary forms, the codec contract with its driver table,
# the whole-set operations and the worker pool that runs them in parallel.
tw_library(tw_filter_core
  SOURCES buffer.cpp buffer_list.cpp record_set.cpp codec.cpp fcode.cpp fcode_io.cpp setops.cpp group_pool.cpp
  LIBS tw_filter_math tw_filter_ranges tw_lot tw_libs_utils Threads::Threads)
# A toy game's codec, so set operations and tree runs are tested end to end
# before the real games land.
tw_library(tw_filter_testcodec SOURCES testing/test_codec.cpp LIBS tw_filter_core)
tw_test(tw_filter_core_test
  SOURCES buffer_test.cpp buffer_list_test.cpp fcode_test.cpp setops_test.cpp
  LIBS tw_filter_testcodec)
