#include "frontend/core/screens/route_table.h"

namespace tw::ui::screens {

using utils::ID;

std::string_view argKindName(ArgKind k) {
  switch (k) {
    case ArgKind::none: return "none";
    case ArgKind::game: return "game";
    case ArgKind::gameOrNone: return "game or none";
    case ArgKind::chartArguments: return "chart arguments";
    case ArgKind::hitArguments: return "hit arguments";
    case ArgKind::filterCode: return "filter code";
    case ArgKind::text: return "text";
    case ArgKind::codeMap: return "code map";
  }
  return "";
}

const std::vector<Route>& routeTable() {
  using K = ArgKind;
  static const std::vector<Route> table = {
      {"/", "HomeScreen", K::none, 1},
      {"/random_filter", "RandomFilterPage", K::game, 2},
      {"/ascii", "AsciiPage", K::none, 3},
      {"/SpecialSymbols", "SpecialSymbolsPage", K::none, 4},
      {"/Emoji", "EmojiPage", K::none, 5},
      {"/code_list", "LotteryCode", K::none, 6},
      {"/tools_bonus", "ToolsBonus", K::none, 7, ID::IdEmpty, -1},
      {"/tools_dlt_code_select", "DltCodeSelect", K::none, 8},
      {"/tools_ssq_code_select", "SsqCodeSelect", K::none, 9},
      {"/tools_qlc_code_select", "QlcCodeSelect", K::none, 10},
      {"/tools_x15_code_select", "X15CodeSelect", K::none, 11},
      {"/tools_qxc_code_select", "QxcCodeSelect", K::none, 12},
      {"/tools_pl5_code_select", "Pl5CodeSelect", K::none, 13},
      {"/tools_pl3_code_select", "Pl3CodeSelect", K::none, 14},
      {"/tools_kl8_code_select", "Kl8CodeSelect", K::none, 15},
      {"/tools_3d_code_select", "TdCodeSelect", K::none, 16},
      {"/tools_sfc_code_select", "SfcCodeSelect", K::none, 17},
      {"/tools_rx9_code_select", "Rx9CodeSelect", K::none, 18},
      {"/tools_bqc_code_select", "BqcCodeSelect", K::none, 19},
      {"/tools_jqc_code_select", "JqcCodeSelect", K::none, 20},
      {"/tools_dc_code_select", "DcCodeSelect", K::none, 21},
      {"/tools_dc_results", "DcResults", K::none, 22},
      {"/tools_jc_zq_results", "JcZqResults", K::none, 23},
      {"/tools_JcZq_code_select", "JcZqCodeSelect", K::none, 24},
      {"/settings", "Settings", K::none, 25},
      {"/fonts", "MyAppFonts", K::none, 26},
      {"/test", "MyStatelessWidget", K::none, 27},
      {"/code_split", "CodeSplit", K::none, 28},
      {"/lot_3d_hz_table", "Hz3D", K::none, 29},
      {"/Multiply", "Multiply", K::none, 30},
      {"/Media", "Media", K::none, 31},
      {"/tools_file_explorer", "FileExplorer", K::none, 32},
      {"/tools_SiteLinks", "SiteLinks", K::none, 33},
      {"/tools_HelpLinks", "HelpLinks", K::none, 34},
      {"/tools_AnalysisKl8", "AnalysisKl8", K::none, 35},
      {"/tools_AnalysisDlt", "AnalysisDlt", K::none, 36},
      {"/tools_AnalysisSsq", "AnalysisSsq", K::none, 37},
      {"/tools_AnalysisP5", "AnalysisP5", K::none, 38},
      {"/tools_AnalysisP3", "Analysis3D", K::none, 39, ID::IdP3},
      {"/tools_analysis_3d", "Analysis3D", K::none, 40, ID::Id3d},
      {"/tools_AnalysisQxc", "AnalysisQxc", K::none, 41},
      {"/tools_AnalysisQlc", "AnalysisQlc", K::none, 42},
      {"/tv", "TvHomePage", K::none, 43},
      {"/tools_captureScreen", "CaptureScreen", K::none, 44},
      {"/tools_splitImage", "SplitImageWidget", K::none, 45},
      {"/tools_Kl8Hot", "Kl8HotChart", K::none, 46},
      {"/tools_kl8Jn", "Kl8JnChart", K::none, 47},
      {"/tools_Follow", "FollowKl8", K::none, 48},
      {"/tools_HistoryHit", "Kl8HistoryHit", K::none, 49},
      {"/tools_HistoryHitDlt", "DltHistoryHit", K::none, 50},
      {"/tools_HistoryHitSsq", "SsqHistoryHit", K::none, 51},
      {"/tools_HistoryHitQxc", "QxcHistoryHit", K::none, 52},
      {"/tools_HistoryHitP5", "P5HistoryHit", K::none, 53},
      {"/expr", "Expr", K::none, 54},
      {"/tools_HmSkKl8", "HmSkKl8", K::none, 55},
      {"/tools_ToolsKl8FilterFsCode", "FsHitTestKl8", K::none, 56},
      {"/tools_ToolsKl8ShrinkCode", "FsShrinkKl8", K::none, 57},
      {"/tools_qrcode", "ToolsQrCode", K::none, 58},
      {"/random_media", "MediaKl8", K::none, 59, ID::IdKl8},
      {"/Media_qlc", "MediaQlc", K::none, 60, ID::IdQlc},
      {"/Media_15x5", "Media15X5", K::none, 61, ID::Id15x5},
      {"/Media_3d", "MediaP3", K::none, 62, ID::Id3d},
      {"/Media_p3", "MediaP3", K::none, 63, ID::IdP3},
      {"/Media_p5", "MediaP5", K::none, 64, ID::IdP5},
      {"/Media_qxc", "MediaQxc", K::none, 65, ID::IdQxc},
      {"/Media_dlt", "MediaDlt", K::none, 66, ID::IdDlt},
      {"/Media_ssq", "MediaSsq", K::none, 67, ID::IdSsq},
      {"/tools_ssq_bonus", "ToolsBonus", K::none, 68, ID::IdEmpty, 0},
      {"/tools_dlt_bonus", "ToolsBonus", K::none, 69, ID::IdEmpty, 1},
      {"/tools_qlc_bonus", "ToolsBonus", K::none, 70, ID::IdEmpty, 2},
      {"/tools_HistoryHit3d", "P3HistoryHit", K::none, 71, ID::Id3d},
      {"/tools_HistoryHitP3", "P3HistoryHit", K::none, 72, ID::IdP3},
      {"/charts_table", "ChartTablePage", K::chartArguments, 73},
      {"/charts_table_v2", "ChartTable", K::chartArguments, 74},
      {"/Rules", "RulesWidget", K::gameOrNone, 75},
      {"/tools_dltRowCol", "ChartHl", K::game, 76},
      {"/lot_code_his", "HisPage", K::game, 77},
      {"/operation_set", "OperationSet", K::game, 78},
      {"/code_dis", "CodeDis", K::game, 79},
      {"/charts", "LineChartHomePage", K::chartArguments, 80},
      {"/charts_bar", "MyChartHomePage", K::chartArguments, 81},
      {"/text_viewrer", "TextViewer", K::text, 82},
      {"/charts_omit", "ChartOmitPage", K::chartArguments, 83},
      {"/charts_omit_his", "ChartOmitHisPage", K::chartArguments, 84},
      {"/code_merge", "CodeMerge", K::game, 85},
      {"/code_permutation", "CodePermutation", K::game, 86},
      {"/code_style", "CodeStyle", K::text, 87},
      {"/tools_JcZq_code_bonus", "JcZqBonusOpt", K::text, 88},
      {"/filter", "FilterWidget", K::filterCode, 89},
      {"/stats_vertical", "StatsVertical", K::game, 90},
      {"/stats_hit", "StatsHit", K::hitArguments, 91},
      {"/stats_hit_dc", "StatsHitDc", K::hitArguments, 92},
      {"/stats_hit_jc_zq", "StatsHitJcZq", K::hitArguments, 93},
      {"/tools_split_fs", "SplitFs", K::codeMap, 94},
      {"/tools_comb_rx9", "CombR9", K::codeMap, 95},
      {"/tools_SplitFsDlt", "SplitFsDlt", K::codeMap, 96},
  };
  return table;
}

const Route* findRoute(std::string_view path) {
  for (const auto& r : routeTable()) {
    if (r.path == path) return &r;
  }
  return nullptr;
}

std::optional<ID> gameArgument(const json::value& v) {
  if (v.is_string()) {
    for (ID id : utils::allIDs()) {
      if (utils::memberName(id) == v.as_string()) return id;
    }
    return std::nullopt;
  }
  if (v.is_int64() && v.as_int64() >= 0 && v.as_int64() < utils::kIdCount) {
    return utils::idOfIndex(static_cast<int>(v.as_int64()));
  }
  return std::nullopt;
}

bool acceptsArgument(const Route& route, const std::optional<json::value>& argument) {
  bool given = argument.has_value() && !argument->is_null();
  switch (route.kind) {
    case ArgKind::none: return true;  // an argument nobody reads does no harm
    case ArgKind::gameOrNone: return !given || gameArgument(*argument).has_value();
    case ArgKind::game: return given && gameArgument(*argument).has_value();
    case ArgKind::text: return given && argument->is_string();
    case ArgKind::chartArguments:
    case ArgKind::hitArguments:
    case ArgKind::filterCode: return given && argument->is_object();
    case ArgKind::codeMap: {
      if (!given || !argument->is_object()) return false;
      const auto& o = argument->as_object();
      const auto* id = o.if_contains("id");
      const auto* code = o.if_contains("code");
      return id != nullptr && gameArgument(*id).has_value() &&
             (code == nullptr || code->is_null() || code->is_string());
    }
  }
  return false;
}

}  // namespace tw::ui::screens
