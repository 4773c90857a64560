// The fixed-odds match bet's pass-type table (55 rows).
#pragma once

#include "backend/filter/utils/dc/pass.h"

namespace tw::filter::utils::jczq {

const dc::PassTable& Passes();

}  // namespace tw::filter::utils::jczq
