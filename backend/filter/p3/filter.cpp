#include "backend/filter/p3/filter.h"

#include "backend/filter/p5/filter.h"
#include "backend/filter/qxc/filter.h"
#include "backend/filter/utils/p3/p3.h"

namespace tw::filter::p3 {

utils::FCode Filter::NewCode() { return utils::p3::NewFCode(); }

tw::Result<utils::FCode> Filter::NewFile(const boost::json::value* params) {
  return qxc::ReadCode(NewCode(), params, p5::GetJsonCode);
}

}  // namespace tw::filter::p3
