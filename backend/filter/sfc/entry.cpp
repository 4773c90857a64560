#include "backend/filter/sfc/entry.h"

#include <boost/json/value.hpp>

#include "backend/filter/sfc/filter.h"

namespace tw::filter::sfc {

tw::Error AddJsonCode(utils::FCode& set, const boost::json::value* params) {
  const boost::json::value* co = nullptr;
  if (params != nullptr && params->is_object()) co = params->get_object().if_contains("co");
  auto text = GetJsonCode(co);
  if (!text) return text.error();
  return set.AddStr(*text);
}

}  // namespace tw::filter::sfc
