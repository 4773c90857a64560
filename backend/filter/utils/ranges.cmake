# Ranges, value sets and hit values of the condition parameters.
tw_library(tw_filter_ranges
  SOURCES range.cpp range_read.cpp hit.cpp range_text.cpp
  LIBS Boost::json tw_intf tw_floatf tw_jsonf tw_libs_utils)
tw_test(tw_filter_ranges_test
  SOURCES range_test.cpp hit_test.cpp range_text_test.cpp
  LIBS tw_filter_ranges Boost::json)
