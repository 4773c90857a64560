#include "backend/filter/f3/register.h"

#include <memory>

#include "backend/filter/p3/filter.h"
#include "backend/filter/p3/register.h"
#include "backend/filter/utils/registry.h"
#include "backend/lot/lot.h"

namespace tw::filter::f3 {

void Register() {
  // The entry reads "co" as the "p3" one does.
  utils::RegisterFilter(std::make_shared<p3::Filter>(), {lot::k3d});
  p3::RegisterGameRows(lot::k3d);
}

}  // namespace tw::filter::f3
