#include "backend/filter/qxc/register.h"

#include "backend/filter/qxc/hz_group.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::qxc {

void RegisterShared() {
  utils::RegisterModule(utils::NewModuleInfo("hz.g", 2, FilterHzGroupNew(),
                                             R"({"h":{"n":"和值 - 选位置","m":"","t":"和值"},"w":1})"),
                        kHzGroupGames);
}

}  // namespace tw::filter::qxc
