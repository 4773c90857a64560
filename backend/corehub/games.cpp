#include "backend/corehub/games.h"

#include <mutex>

#include "backend/filter/dlt/filter.h"
#include "backend/filter/f3/register.h"
#include "backend/filter/kl8/filter.h"
#include "backend/filter/p3/register.h"
#include "backend/filter/p5/register.h"
#include "backend/filter/qlc/filter.h"
#include "backend/filter/qxc/register.h"
#include "backend/filter/ssq/filter.h"
#include "backend/filter/swxw/filter.h"
#include "backend/filter/utils/dlt/dlt.h"
#include "backend/filter/utils/kl8/kl8.h"
#include "backend/filter/utils/p3/p3.h"
#include "backend/filter/utils/p5/p5.h"
#include "backend/filter/utils/qlc/qlc.h"
#include "backend/filter/utils/qxc/code.h"
#include "backend/filter/utils/ssq/ssq.h"
#include "backend/filter/utils/swxw/swxw.h"
#include "backend/filter/utils/wholeset.h"

namespace tw::corehub {

void RegisterGames() {
  static std::once_flag once;
  std::call_once(once, [] {
    filter::utils::RegisterEngineModules();
    filter::utils::ssq::RegisterCodec();
    filter::utils::dlt::RegisterCodec();
    filter::utils::p3::RegisterCodec();
    filter::utils::p5::RegisterCodec();
    filter::utils::qlc::RegisterCodec();
    filter::utils::swxw::RegisterCodec();
    filter::utils::kl8::RegisterCodec();
    filter::utils::qxc::RegisterCodec();
    // The five-digit table before the seven-position one: its "s.dw" and
    // "s.qj" count only its own twelve rows before them.
    filter::p5::Register();
    // The seven-position table registers the rows that other games share
    // ("hz.g", "zd", "zx", "jhjj", "hzw"), so it comes before the ball
    // games' tables: their weight-0 rows count these.
    filter::qxc::Register();
    filter::ssq::Register();
    filter::dlt::Register();
    filter::qlc::Register();
    filter::swxw::Register();
    filter::kl8::Register();
    // The three-digit tables: "p3" with the rows both games share, then
    // "3d"'s own rows.
    filter::p3::Register();
    filter::f3::Register();
  });
}

}  // namespace tw::corehub
