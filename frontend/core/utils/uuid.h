// Random identifiers of in-memory records that are never stored: a
// condition's screen identity and an editor row's key.
#pragma once

#include <string>

namespace tw::ui::utils {

// A version-1 (time-based) UUID text, lower-case, 36 characters. The node is
// a random multicast address made once per process, so no hardware address
// leaves the machine; two calls never answer the same text.
std::string uuidV1();

// A version-4 (random) UUID text, lower-case, 36 characters.
std::string uuidV4();

}  // namespace tw::ui::utils
