#include "backend/filter/qxc/register.h"

#include <gtest/gtest.h>

#include "backend/filter/qxc/kit_testing.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::qxc {
namespace {

// The registry is process-wide, so this is the program's only registration.
TEST(RegisterShared, SumOverPositionsForTheTwoZoneGames) {
  RegisterShared();
  for (lot::ID game : {lot::kSsq, lot::kDlt}) {
    auto info = utils::GetModule(game, "hz.g");
    ASSERT_TRUE(info) << game << ": " << info.error().message();
    EXPECT_EQ((*info)->Weight, 2);
    EXPECT_FALSE((*info)->Group);
    EXPECT_EQ((*info)->Info, R"({"h":{"n":"和值 - 选位置","m":"","t":"和值"},"w":1,"k":"hz.g"})");
    testing::Prepared m((*info)->New());
    ASSERT_FALSE(m.Prepare(R"({"m":"hz.g","p":{"v":[1,3],"r":{"n":10,"x":10}}})"));
    EXPECT_TRUE(m.Pass({1, 5, 9, 12, 20, 33, 7}));
  }
  EXPECT_FALSE(utils::GetModule(lot::k3d, "hz.g"));
}

}  // namespace
}  // namespace tw::filter::qxc
