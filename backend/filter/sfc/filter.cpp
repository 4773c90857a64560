#include "backend/filter/sfc/filter.h"

#include <boost/json/value.hpp>

#include "backend/filter/utils/jsonf/jsonf.h"

namespace tw::filter::sfc {

tw::Result<std::string> GetJsonCode(const boost::json::value* co) {
  if (co == nullptr || co->is_null()) return tw::Errorf("无效号码参数");
  if (co->is_string()) return std::string(co->get_string());
  if (!co->is_array()) return jsonf::ErrNotArray(*co);
  std::string out;
  bool first = true;
  for (const auto& item : co->get_array()) {
    if (!first) out += ',';
    first = false;
    if (item.is_string()) {
      out += item.get_string();
    } else {
      out += '#';
    }
  }
  return out;
}

}  // namespace tw::filter::sfc
