#include "backend/cfg/build.h"

#include <gtest/gtest.h>

namespace tw::cfg {
namespace {

TEST(BuildValues, ServerCandidatesSplitAtTheDocumentedSeparator) {
  EXPECT_EQ(ServerCandidates(),
            (std::vector<std::string>{"https://a.example/", "http://b.example/", "http://c.example/"}));
}

}  // namespace
}  // namespace tw::cfg
