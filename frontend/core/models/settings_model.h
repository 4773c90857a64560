// The app-wide settings: followed games, nickname, how filter result files
// are named and saved, per-game issues, share formats, number colours and the
// device-frame choice, all kept in box "001" ("user.001").
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/async/task.h"
#include "frontend/core/models/base_model.h"
#include "frontend/core/services/storage.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::models {

namespace json = boost::json;

using Argb = std::uint32_t;

// The default nickname of a device identifier: adjective, noun, style and,
// about one time in ten, a number; the same identifier gives the same name.
struct NicknameGenerator {
  static std::uint64_t seedOf(const std::string& deviceId);
  static std::string generate(const std::string& deviceId);
};

class SettingsModel : public BaseModel {
 public:
  static constexpr Argb kDeepOrange = 0xFFFF5722;
  // The fixed list of followed games, in order.
  static const std::vector<utils::ID>& followedGames();

  // caller: the process-wide provider when none is given; documents: the
  // folder of saved files ("path.documents" when empty).
  explicit SettingsModel(services::RpcCaller* caller = nullptr, async::Scheduler& scheduler = async::mainScheduler(),
                         std::string documents = {});

  // Reads the box; a failure (or a stored value of the wrong type) is raised
  // with every value left at its default.
  async::Task<void> init();
  bool initialised() const { return initialised_; }

  std::vector<utils::ID> active() const;
  void onChangeChecked(utils::ID game, bool on);
  bool isChecked(utils::ID game) const;

  std::string user();
  void setUser(std::string name);

  // "path.documents"/folder/yyyy-MM, created when missing.
  std::string newPathName(const std::string& folder) const;
  std::string newFilterFileNamePrefix(utils::ID game, const std::string& text, std::int64_t issue = 0);
  std::string newFilterFileName(utils::ID game, std::int64_t lines, const std::string& text,
                                const std::string& ext = ".txt", std::int64_t issue = 0);
  std::string newFilterPathName(utils::ID game, std::int64_t lines, const std::string& text, std::int64_t issue = 0);
  // Writes the text in GBK below "tallywise媒体" and returns the path. An
  // existing file of that name is first renamed aside with its time stamp.
  // Raises std::runtime_error for text that GBK cannot hold (nothing is
  // written) and for file system failures.
  std::string saveFile(const std::string& fileName, const std::string& text);

  std::string getShareType(utils::ID game) const;
  void changeShareType(utils::ID game, std::optional<std::string> type);

  bool saveFileContent() const { return v_.saveFileContent; }
  bool addFileCount() const { return v_.addFileCount; }
  bool addUserName() const { return v_.addUserName; }
  bool addIssue() const { return v_.addIssue; }
  bool addLotName() const { return v_.addLotName; }
  bool addTime() const { return v_.addTime; }
  bool showSaveFileDlg() const { return v_.showSaveFileDlg; }
  bool betNewFile() const { return v_.betNewFile; }
  bool showBetButton() const { return v_.showBetButton; }
  void changeSaveFileContent(bool v) { setSwitch("filter.file.content", v_.saveFileContent, v); }
  void changeAddFileCount(bool v) { setSwitch("filter.file.add.count", v_.addFileCount, v); }
  void changeAddUserName(bool v) { setSwitch("filter.file.add.user.name", v_.addUserName, v); }
  void changeAddIssue(bool v) { setSwitch("filter.file.add.issue", v_.addIssue, v); }
  void changeAddLotName(bool v) { setSwitch("filter.file.add.lot.name", v_.addLotName, v); }
  void changeAddTime(bool v) { setSwitch("filter.file.add.time", v_.addTime, v); }
  void changeShowSaveFileDlg(bool v) { setSwitch("filter.file.save.dlg", v_.showSaveFileDlg, v); }
  void changeBetNewFile(bool v) { setSwitch("filter.file.bet.new.file", v_.betNewFile, v); }
  void changeShowBetButton(bool v) { setSwitch("filter.file.bet.button", v_.showBetButton, v); }

  std::string curIssue(utils::ID game) const;
  void changeIssue(utils::ID game, const std::string& issue);

  Argb getColor(const std::string& key, std::optional<Argb> defaultValue = std::nullopt) const;
  Argb getBallColor(utils::ID game, int group) const;
  void putBallColor(utils::ID game, int group, Argb color);
  void updateColor(const std::string& key, Argb color);
  void resetBallColor();

  std::int64_t deviceFrame() const { return v_.deviceFrame; }
  void changeDeviceFrame(std::int64_t frame);

  // The folder last chosen for a filter result (memory only).
  std::string lastFolder;

  // A small picture of the model for the screen check's probe.
  json::object probeState() const;
  services::Box& box() { return box_; }

  // The clock of the time stamps in file names (tests set it).
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

 private:
  struct Values {
    std::map<int, bool> lotActive;
    std::string user;
    bool saveFileContent = true, addFileCount = true, addUserName = true, addIssue = true, addLotName = true,
         addTime = true, showSaveFileDlg = false, betNewFile = false, showBetButton = false;
    std::map<int, std::string> shareTypes;
    std::map<std::string, Argb> colors;
    std::int64_t deviceFrame = 0;
  };
  Values read() const;
  void setSwitch(const char* key, bool& field, bool value);
  void storeColors();
  void generateUser();
  std::string documents() const;
  std::string timeStamp(std::chrono::system_clock::time_point t) const;

  services::Box box_;
  std::string documents_;
  Values v_;
  bool initialised_ = false;
  bool initStarted_ = false;
};

}  // namespace tw::ui::models
