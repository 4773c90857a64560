// The omission dimensions of "p3" (game 4) and "3d" (game 1) under the keys
// of the games' omission items, in the items' order. Both games register the
// same list; the omission store keeps each game's records apart, and within
// a game every dimension has a bucket of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/filter/omit/omit.h"

namespace tw::filter::p3 {

struct OmitModel {
  std::string Key;
  std::shared_ptr<const filter::omit::Hit> Model;
};

// New instances on every call (a catalogue keeps its own).
std::vector<OmitModel> OmitModels();

}  // namespace tw::filter::p3
