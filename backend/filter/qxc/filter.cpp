/*
 * Builds the number set of a request by turning its "co" into one code text and handing that to
 * the codec. ReadCode takes the reader as a parameter, so the same steps can serve another "co"
 * layout or another set type.
 */
#include "backend/filter/qxc/filter.h"

#include <boost/json/value.hpp>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/qxc/code.h"

namespace tw::filter::qxc {

tw::Result<std::string> GetJsonCode(const boost::json::value* co) {
  if (co == nullptr || co->is_null()) return tw::Errorf("无效号码参数");
  if (co->is_string()) return std::string(co->get_string());
  if (!co->is_array()) return jsonf::ErrNotArray(*co);
  const auto& entries = co->get_array();
  if (entries.size() < 7) return tw::Errorf("无效号码参数");
  std::string out;
  for (std::size_t p = 0; p < 7; ++p) {
    if (!entries[p].is_array()) return jsonf::ErrNotArray(entries[p]);
    auto numbers = jsonf::ToIntArray(entries[p].get_array());
    if (!numbers) return numbers.error();
    // '+' sets off the last position, and its numbers get blanks between them because they may
    // have two digits: 1 and 4 written together would read as 14.
    if (p == 6) out += '+';
    if (p > 0 && p < 6) out += ' ';
    for (std::size_t i = 0; i < numbers->size(); ++i) {
      if (p == 6 && i > 0) out += ' ';
      out += std::to_string((*numbers)[i]);
    }
  }
  return out;
}

utils::FCode Filter::NewCode() { return utils::qxc::NewFCode(); }

tw::Result<utils::FCode> ReadCode(utils::FCode set, const boost::json::value* params, CodeReader read) {
  const boost::json::value* co = nullptr;
  // Parameters that are not an object leave co null, so the reader decides how to refuse them.
  if (params != nullptr && params->is_object()) co = params->get_object().if_contains("co");
  auto text = read(co);
  if (!text) return text.error();
  if (auto err = set.AddStr(*text)) return err;
  return set;
}

tw::Result<utils::FCode> Filter::NewFile(const boost::json::value* params) {
  return ReadCode(NewCode(), params, GetJsonCode);
}

}  // namespace tw::filter::qxc
