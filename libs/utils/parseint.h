// Strict decimal integers for readers whose messages pass the parser's own
// error on to the user: a sign, digits and nothing else, in 64 bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "libs/utils/result.h"

namespace tw::libs::utils {

// "+12", "-3" and "007" read; "", " 1", "1.0" and "0x1" fail with
// `strconv.ParseInt: parsing "<text>": invalid syntax`, values beyond the
// signed 64-bit range with "...: value out of range".
tw::Result<std::int64_t> ParseInt(std::string_view text);

}  // namespace tw::libs::utils
