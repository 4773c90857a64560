#include "frontend/core/models/settings_model.h"

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "frontend/core/services/logger.h"
#include "frontend/core/services/settings_key.h"
#include "frontend/core/utils/date_format.h"
#include "frontend/core/utils/device_data.h"
#include "frontend/core/utils/func.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::models {

namespace fs = std::filesystem;
using utils::ID;

namespace {

constexpr const char* kAdjectives[] = {"精准", "睿智", "幸运", "专业", "金牌", "钻石", "白金", "至尊",
                                       "稳健", "激进", "理性", "资深", "首席", "高级", "特级", "王牌",
                                       "无敌", "常胜", "连红", "暴击", "精选", "内幕", "明灯", "指路"};
constexpr const char* kNouns[] = {"分析师", "预测师", "推荐师", "玩家", "彩民",   "高手",   "大神",
                                  "顾问",   "专家",   "导师",   "舵手", "领航员", "操盘手", "策略师",
                                  "猎人",   "狙击手", "探长",   "侦察兵", "向导", "参谋"};
constexpr const char* kStyles[] = {"", "工作室", "团队", "俱乐部", "联盟", "会社", "堂", "阁"};

const std::map<ID, std::vector<Argb>>& defaultBallColors() {
  static const std::map<ID, std::vector<Argb>> colors = {
      {ID::Id3d, {0xFF0B88FF, 0xFF3A6FDB, 0xFF274FBF}},
      {ID::IdP3, {0xFFE83F6F, 0xFFBF3F7F, 0xFF8C2D5A}},
      {ID::IdSsq, {0xFFFF2828, 0xFF1E90FF}},
      {ID::IdDlt, {0xFF2177D9, 0xFFF5C606}},
      {ID::IdQxc, {0xFF3F4888, 0xFFD98000}},
      {ID::IdQlc, {0xFFD08D07, 0xFFD33A0A}},
      {ID::IdP5, {0xFFC260A1}},
      {ID::IdKl8, {0xFFD50505}},
      {ID::Id15x5, {0xFFF44336}},
      {ID::IdZc, {0xFFF44336}},
      {ID::IdJqc, {0xFFF44336}},
      {ID::IdBqc, {0xFFF44336}},
  };
  return colors;
}

[[noreturn]] void wrongType(const char* key) {
  throw std::runtime_error(std::string("box \"001\": the value of \"") + key + "\" has the wrong type");
}

}  // namespace

std::uint64_t NicknameGenerator::seedOf(const std::string& deviceId) {
  std::uint64_t hash = 0;  // wraps like 64-bit two's complement
  for (unsigned char byte : deviceId) hash = hash * 31 + byte;
  auto signedHash = static_cast<std::int64_t>(hash);
  return signedHash < 0 ? static_cast<std::uint64_t>(0) - hash : hash;
}

std::string NicknameGenerator::generate(const std::string& deviceId) {
  std::uint64_t seed = deviceId.empty()
                           ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            std::chrono::system_clock::now().time_since_epoch())
                                                            .count())
                           : seedOf(deviceId);
  std::mt19937_64 gen(seed);
  std::string name = kAdjectives[gen() % std::size(kAdjectives)];
  name += kNouns[gen() % std::size(kNouns)];
  name += kStyles[gen() % std::size(kStyles)];
  double roll = static_cast<double>(gen() >> 11) * 0x1.0p-53;
  if (roll < 0.1) name += std::to_string(gen() % 1000);
  return name;
}

const std::vector<ID>& SettingsModel::followedGames() {
  static const std::vector<ID> games = {ID::IdDlt, ID::IdSsq,  ID::IdKl8,  ID::Id3d,  ID::IdP3,
                                        ID::IdP5,  ID::IdQxc,  ID::IdQlc,  ID::Id15x5, ID::IdZc14,
                                        ID::IdRx9, ID::IdBqc,  ID::IdJqc,  ID::IdDc,  ID::IdJcZq};
  return games;
}

SettingsModel::SettingsModel(services::RpcCaller* caller, async::Scheduler& scheduler, std::string documents)
    : box_("001", services::Storage("user", caller), scheduler), documents_(std::move(documents)) {}

SettingsModel::Values SettingsModel::read() const {
  Values v;
  json::value active = box_.get("lot.active");
  if (active.is_string()) {
    std::string text(active.as_string());
    if (!text.empty()) {
      json::value parsed;
      try {
        parsed = utils::parseJson(text);
      } catch (const std::exception&) {
        wrongType("lot.active");
      }
      if (!parsed.is_object()) wrongType("lot.active");
      for (const auto& kv : parsed.as_object()) {
        if (!kv.value().is_bool()) continue;
        try {
          v.lotActive[std::stoi(std::string(kv.key()))] = kv.value().as_bool();
        } catch (const std::exception&) {
          // A key that is no game index switches nothing.
        }
      }
    }
  } else if (!active.is_null()) {
    wrongType("lot.active");
  }
  json::value user = box_.get("user");
  if (user.is_string()) v.user = std::string(user.as_string());
  else if (!user.is_null()) wrongType("user");

  // Switches of the wrong type keep their defaults.
  auto flag = [&](const char* key, bool& field) {
    if (auto b = box_.getBool(key)) field = *b;
  };
  flag("filter.file.content", v.saveFileContent);
  flag("filter.file.add.count", v.addFileCount);
  flag("filter.file.add.user.name", v.addUserName);
  flag("filter.file.add.issue", v.addIssue);
  flag("filter.file.add.lot.name", v.addLotName);
  flag("filter.file.add.time", v.addTime);
  flag("filter.file.save.dlg", v.showSaveFileDlg);
  flag("filter.file.bet.new.file", v.betNewFile);
  flag("filter.file.bet.button", v.showBetButton);

  json::value shares = box_.get("filter.file.share.types");
  if (shares.is_object()) {
    for (const auto& kv : shares.as_object()) {
      if (!kv.value().is_string()) wrongType("filter.file.share.types");
      try {
        v.shareTypes[std::stoi(std::string(kv.key()))] = std::string(kv.value().as_string());
      } catch (const std::invalid_argument&) {
        wrongType("filter.file.share.types");
      }
    }
  } else if (!shares.is_null()) {
    wrongType("filter.file.share.types");
  }

  json::value colors = box_.get("c_b");
  if (colors.is_object()) {
    for (const auto& kv : colors.as_object()) {
      if (!utils::isInteger(kv.value())) wrongType("c_b");
      v.colors[std::string(kv.key())] = static_cast<Argb>(kv.value().to_number<std::int64_t>());
    }
  } else if (!colors.is_null()) {
    wrongType("c_b");
  }

  json::value frame = box_.get("df_v1");
  if (utils::isInteger(frame)) v.deviceFrame = frame.to_number<std::int64_t>();
  else if (!frame.is_null()) wrongType("df_v1");
  return v;
}

async::Task<void> SettingsModel::init() {
  initStarted_ = true;
  co_await box_.init();
  v_ = read();
  if (v_.user.empty()) generateUser();
  initialised_ = true;
  notifyListeners();
}

void SettingsModel::generateUser() {
  json::value id = box_.get("app_unique_device_id");
  std::string deviceId = id.is_string() ? std::string(id.as_string()) : "";
  if (deviceId.empty()) {
    deviceId = utils::uuid();
    box_.put("app_unique_device_id", json::value(deviceId));
  }
  v_.user = NicknameGenerator::generate(deviceId);
  box_.put("user", json::value(v_.user));
}

std::vector<ID> SettingsModel::active() const {
  std::vector<ID> games;
  for (ID g : followedGames()) {
    if (isChecked(g)) games.push_back(g);
  }
  return games;
}

bool SettingsModel::isChecked(ID game) const {
  auto it = v_.lotActive.find(utils::index(game));
  return it == v_.lotActive.end() || it->second;
}

void SettingsModel::onChangeChecked(ID game, bool on) {
  v_.lotActive[utils::index(game)] = on;
  bool any = false;
  for (const auto& [k, value] : v_.lotActive) any = any || value;
  // The discover page always has a game to show.
  if (!any) v_.lotActive[utils::index(ID::IdKl8)] = true;
  notifyListeners();
  json::object map;
  for (const auto& [k, value] : v_.lotActive) map[std::to_string(k)] = value;
  box_.put("lot.active", json::value(utils::toJson(map)));
}

std::string SettingsModel::user() {
  if (!initStarted_) init().detach();
  if (v_.user.empty()) generateUser();
  return v_.user;
}

void SettingsModel::setUser(std::string name) {
  v_.user = std::move(name);
  box_.put("user", json::value(v_.user));
  notifyListeners();
}

std::string SettingsModel::documents() const {
  return documents_.empty() ? utils::DeviceData::instance().getDocumentsDirectory() : documents_;
}

std::string SettingsModel::newPathName(const std::string& folder) const {
  fs::path dir = fs::path(documents()) / folder / utils::formatDateMM().format(now());
  fs::create_directories(dir);
  return dir.string();
}

std::string SettingsModel::timeStamp(std::chrono::system_clock::time_point t) const {
  return utils::DateFormat("yyyyMMddHHmmss").format(t);
}

std::string SettingsModel::newFilterFileNamePrefix(ID game, const std::string& text, std::int64_t issue) {
  std::vector<std::string> parts;
  if (v_.addLotName) parts.emplace_back(utils::displayName(game));
  if (v_.addIssue) parts.push_back(issue != 0 ? std::to_string(issue) : curIssue(game));
  if (v_.addUserName) parts.push_back(user());
  if (!text.empty()) parts.push_back(text);
  if (v_.addTime || text.empty()) parts.push_back(timeStamp(now()));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += "_";
    out += parts[i];
  }
  return out;
}

std::string SettingsModel::newFilterFileName(ID game, std::int64_t lines, const std::string& text,
                                             const std::string& ext, std::int64_t issue) {
  std::string name = newFilterFileNamePrefix(game, text, issue);
  if (v_.addFileCount) {
    name.push_back('_');
    name.append(std::to_string(lines));
    name.append("行");
  }
  name.append(ext);
  return name;
}

std::string SettingsModel::newFilterPathName(ID game, std::int64_t lines, const std::string& text,
                                             std::int64_t issue) {
  return (fs::path(newPathName("过滤结果")) / newFilterFileName(game, lines, text, ".txt", issue)).string();
}

std::string SettingsModel::saveFile(const std::string& fileName, const std::string& text) {
  // Encode first: a text GBK cannot hold writes nothing and moves nothing.
  GError* err = nullptr;
  gsize written = 0;
  gchar* gbk = g_convert(text.data(), static_cast<gssize>(text.size()), "GBK", "UTF-8", nullptr, &written, &err);
  if (gbk == nullptr) {
    std::string why = err != nullptr ? err->message : "unknown error";
    g_clear_error(&err);
    throw std::runtime_error("文本含有GBK编码无法保存的字符，文件未保存: " + why);
  }
  std::string bytes(gbk, written);
  g_free(gbk);

  fs::path path = fs::path(newPathName("tallywise媒体")) / fileName;
  if (fs::exists(path)) {
    auto mtime = fs::last_write_time(path);
    auto sys = std::chrono::system_clock::now() + (mtime - fs::file_time_type::clock::now());
    std::string stem = (path.parent_path() / path.stem()).string();
    std::string ext = path.extension().string();
    fs::path aside = stem + "(" + timeStamp(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys)) +
                     ")" + ext;
    // Never over another kept copy of the same second.
    for (int n = 2; fs::exists(aside); ++n) {
      aside = stem + "(" + timeStamp(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys)) + "-" +
              std::to_string(n) + ")" + ext;
    }
    fs::rename(path, aside);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

std::string SettingsModel::getShareType(ID game) const {
  auto it = v_.shareTypes.find(utils::index(game));
  return it == v_.shareTypes.end() ? "" : it->second;
}

void SettingsModel::changeShareType(ID game, std::optional<std::string> type) {
  v_.shareTypes[utils::index(game)] = type.value_or("");
  json::object map;
  for (const auto& [k, value] : v_.shareTypes) map[std::to_string(k)] = value;
  box_.put("filter.file.share.types", map);
  notifyListeners();
}

void SettingsModel::setSwitch(const char* key, bool& field, bool value) {
  field = value;
  box_.put(key, json::value(value));
  notifyListeners();
}

std::string SettingsModel::curIssue(ID game) const {
  json::value v = box_.get(services::SettingsKey::issue(game));
  if (v.is_string()) return std::string(v.as_string());
  return utils::DateFormat("yyyy").format(now()) + "001";
}

void SettingsModel::changeIssue(ID game, const std::string& issue) {
  box_.put(services::SettingsKey::issue(game), json::value(issue));
}

Argb SettingsModel::getColor(const std::string& key, std::optional<Argb> defaultValue) const {
  auto it = v_.colors.find(key);
  if (it != v_.colors.end()) return it->second;
  return defaultValue.value_or(kDeepOrange);
}

Argb SettingsModel::getBallColor(ID game, int group) const {
  auto it = v_.colors.find(services::SettingsKey::BallColor(game, group));
  if (it != v_.colors.end()) return it->second;
  const auto& defaults = defaultBallColors();
  if (auto d = defaults.find(game); d != defaults.end() && group >= 0 && group < static_cast<int>(d->second.size())) {
    return d->second[group];
  }
  return utils::chartColor(group);
}

void SettingsModel::putBallColor(ID game, int group, Argb color) {
  updateColor(services::SettingsKey::BallColor(game, group), color);
}

void SettingsModel::storeColors() {
  json::object map;
  for (const auto& [k, value] : v_.colors) map[k] = static_cast<std::int64_t>(value);
  box_.put("c_b", map);
}

void SettingsModel::updateColor(const std::string& key, Argb color) {
  v_.colors[key] = color;
  storeColors();
  notifyListeners();
}

void SettingsModel::resetBallColor() {
  v_.colors.clear();
  storeColors();
  notifyListeners();
}

void SettingsModel::changeDeviceFrame(std::int64_t frame) {
  v_.deviceFrame = frame;
  notifyListeners();
  box_.put("df_v1", json::value(frame));
}

json::object SettingsModel::probeState() const {
  json::array games;
  for (ID g : active()) games.emplace_back(std::string(utils::memberName(g)));
  return json::object{{"active", games}, {"user", v_.user}, {"deviceFrame", v_.deviceFrame}};
}

}  // namespace tw::ui::models
