#include "backend/cfg/build.h"

#ifndef TW_VERSION
#define TW_VERSION ""
#endif
#ifndef TW_APP_ID
#define TW_APP_ID ""
#endif
#ifndef TW_SERVER_URL
#define TW_SERVER_URL ""
#endif
#ifndef TW_SERVER_CANDIDATES
#define TW_SERVER_CANDIDATES ""
#endif
#ifndef TW_HOME_PAGE
#define TW_HOME_PAGE ""
#endif

namespace tw::cfg {

const std::string& Version() {
  static const std::string v = TW_VERSION;
  return v;
}

bool ListenAllInterfaces() {
#ifdef TW_DEV_LISTEN_ALL
  return !IsRelease();
#else
  return false;
#endif
}

const std::string& AppId() {
  static const std::string v = TW_APP_ID;
  return v;
}

const std::string& DefaultServerUrl() {
  static const std::string v = TW_SERVER_URL;
  return v;
}

const std::vector<std::string>& ServerCandidates() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> out;
    std::string all = TW_SERVER_CANDIDATES, cur;
    for (char c : all + ";") {
      if (c == ';' || c == ',') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    return out;
  }();
  return v;
}

const std::string& HomePage() {
  static const std::string v = TW_HOME_PAGE;
  return v;
}

}  // namespace tw::cfg
