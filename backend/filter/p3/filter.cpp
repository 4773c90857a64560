#include "backend/filter/p3/filter.h"

#include <boost/json/value.hpp>

#include "backend/filter/p5/filter.h"
#include "backend/filter/utils/p3/p3.h"

namespace tw::filter::p3 {

utils::FCode Filter::NewCode() { return utils::p3::NewFCode(); }

tw::Result<utils::FCode> Filter::NewFile(const boost::json::value* params) {
  const boost::json::value* co = nullptr;
  if (params != nullptr && params->is_object()) co = params->get_object().if_contains("co");
  auto text = p5::GetJsonCode(co);
  if (!text) return text.error();
  utils::FCode set = NewCode();
  if (auto err = set.AddStr(*text)) return err;
  return set;
}

}  // namespace tw::filter::p3
