// End-to-end checks of the real service binaries: start-up output, folders,
// housekeeping routes, shutdown paths and exit codes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/process.h"

namespace {

using tw::testing::Http;
using tw::testing::PortOf;
using tw::testing::Process;
using tw::testing::TempDir;
namespace fs = std::filesystem;

// Each test starts a real executable in a temporary folder of its own and judges it from outside,
// by its printed lines, HTTP answers, files and exit code. The usual path passes settings with -c,
// asks for a free port through the environment and reads the chosen port from the first line
// printed. Tests that expect a failed start build the process directly, as no URL will come. No
// process is shared, so a test may shut its service down without touching the others.
const std::string kRelease = TALLYCORE_BIN;
const std::string kDev = TALLYCORE_DEV_BIN;
// Empty when the build is configured as a development build; the release version check is then
// skipped.
const std::string kVersion = TALLYCORE_VERSION;

// Puts all three folders below the test's own folder. The paths go into the JSON unescaped, so
// they must not contain quotes or backslashes.
std::string Settings(const TempDir& d) {
  return R"({"path.files":")" + (d / "F") + R"(","path.temp":")" + (d / "T") + R"(","path.external.files":")" +
         (d / "E") + R"("})";
}

// Port 0 lets the system pick a free port, so tests do not collide; the real number is known only
// from the URL the service prints.
std::map<std::string, std::string> Ephemeral() { return {{"TALLYCORE_TEST_LISTEN_PORT", "0"}}; }

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The process is declared after the folder and is therefore destroyed before it.
struct Served {
  TempDir dir;
  std::unique_ptr<Process> proc;
  int port = 0;
};

// Waits for the first line before returning, so a request made afterwards meets a service that has
// announced its address. Without a usable line the port stays 0, which callers must check before
// sending anything.
std::unique_ptr<Served> Serve(const std::string& exe) {
  auto s = std::make_unique<Served>();
  s->proc = std::make_unique<Process>(exe, std::vector<std::string>{"-c", Settings(s->dir)}, s->dir.path(), Ephemeral());
  auto line = s->proc->ReadLine();
  EXPECT_TRUE(line);
  s->port = line ? PortOf(*line) : 0;
  EXPECT_GT(s->port, 0) << (line ? *line : "<no line>");
  return s;
}

TEST(Service, ReleaseBuildStartsAnswersAndCreatesItsStores) {
  if (kVersion.empty()) GTEST_SKIP() << "configured as a development build";
  auto s = Serve(kRelease);
  ASSERT_GT(s->port, 0);
  auto status = Http(s->port, "GET", "/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  EXPECT_EQ(status->body, "ok\n");
  auto version = Http(s->port, "GET", "/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->body, kVersion);
  // The answer must not name the server software in a header.
  EXPECT_FALSE(version->headers.count("server"));
  EXPECT_EQ(Http(s->port, "GET", "/no/such/route")->status, 404);

  EXPECT_TRUE(fs::exists(s->dir / "T/~1"));
  EXPECT_TRUE(fs::is_directory(s->dir / "T/c001"));
  EXPECT_TRUE(fs::exists(s->dir / "F/~2"));
  EXPECT_TRUE(fs::is_directory(s->dir / "F/db"));
  EXPECT_TRUE(fs::is_directory(s->dir / "E"));
  // A release build logs errors only: "start" is not written.
  EXPECT_EQ(ReadFile(s->dir / "T/logs/app.log").find("start"), std::string::npos);

  // No second line follows the URL.
  EXPECT_FALSE(s->proc->ReadLine(std::chrono::milliseconds(200)));
}

TEST(Service, DevelopmentBuildAnswersFixedVersionAndLogsStart) {
  auto s = Serve(kDev);
  ASSERT_GT(s->port, 0);
  EXPECT_EQ(Http(s->port, "GET", "/version")->body, "2021-01-01");
  auto log = ReadFile(s->dir / "T/logs/app.log");
  // The development build logs at INFO level, so the start entry that is absent from the release
  // log must be present here.
  EXPECT_NE(log.find(R"("level":"INFO","msg":"start")"), std::string::npos) << log;
}

// Starts are counted and each shutdown takes one away: two starts, then 2 to 1 keeps the service
// running and 1 to 0 ends it.
TEST(Service, ShutsDownWhenTheLastClientLeaves) {
  auto s = Serve(kRelease);
  ASSERT_GT(s->port, 0);
  EXPECT_EQ(Http(s->port, "GET", "/_start")->status, 200);
  EXPECT_EQ(Http(s->port, "GET", "/_start")->status, 200);
  EXPECT_EQ(Http(s->port, "GET", "/_shutdown")->status, 200);
  // Leaves time for a mistaken exit to happen; the zero wait after it then only asks whether the
  // process has ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(s->proc->Wait(std::chrono::milliseconds(0)));
  EXPECT_EQ(Http(s->port, "GET", "/status")->body, "ok\n");
  // The final request still has to be answered before the process exits with 0.
  auto last = Http(s->port, "GET", "/_shutdown");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->status, 200);
  EXPECT_EQ(s->proc->Wait(std::chrono::seconds(10)), 0);
}

// A shutdown with no start before it ends the process at once. Both signals must lead to an
// ordinary exit with code 0, each tried on a fresh service.
TEST(Service, ShutdownWithoutStartAndSignalEndTheProcess) {
  {
    auto s = Serve(kRelease);
    ASSERT_GT(s->port, 0);
    EXPECT_EQ(Http(s->port, "GET", "/_shutdown")->status, 200);
    EXPECT_EQ(s->proc->Wait(std::chrono::seconds(10)), 0);
  }
  for (int sig : {SIGTERM, SIGINT}) {
    auto s = Serve(kRelease);
    ASSERT_GT(s->port, 0);
    s->proc->Signal(sig);
    EXPECT_EQ(s->proc->Wait(std::chrono::seconds(10)), 0) << "signal " << sig;
  }
}

// Unusable settings print "error" and exit with 0, whether the text is valid JSON without the
// expected keys, not JSON, not an object, or has a value of the wrong type. An unknown option
// exits with 2 and mentions -c on the error stream.
TEST(Service, BadCommandLines) {
  TempDir d;
  {
    Process p(kRelease, {"-c", R"({"a":1})"}, d.path(), Ephemeral());
    EXPECT_EQ(p.ReadLine(), "error");
    EXPECT_EQ(p.Wait(), 0);
  }
  for (const char* bad : {"not json", "[]", R"({"path.files":["x"]})"}) {
    Process p(kRelease, {"-c", bad}, d.path(), Ephemeral());
    EXPECT_EQ(p.ReadLine(), "error") << bad;
    EXPECT_EQ(p.Wait(), 0) << bad;
  }
  {
    Process p(kRelease, {"-x"}, d.path(), Ephemeral());
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(p.Stderr().find("-c"), std::string::npos);
  }
  // None of the refused starts may leave anything in the working folder.
  EXPECT_TRUE(fs::is_empty(d.path()));
}

TEST(Service, UnusableFoldersEndTheStartWithExitCode1) {
  TempDir d;
  // A folder cannot be created below a regular file, whatever rights the test runs with. The first
  // settings put the files folder there, the second the temporary folder.
  std::ofstream(d / "blocker") << "a file, not a folder";
  for (const std::string& settings :
       {R"({"path.files":")" + (d / "blocker/f") + R"(","path.temp":")" + (d / "T") + R"("})",
        R"({"path.files":")" + (d / "F") + R"(","path.temp":")" + (d / "blocker/t") + R"("})"}) {
    Process p(kRelease, {"-c", settings}, d.path(), Ephemeral());
    EXPECT_EQ(p.Wait(), 1) << settings;
  }
}

TEST(Service, TakenPortPrintsAnEmptyLineAndExits) {
  // Binds to port 0 and reads back the number the system chose, then hands that number to the
  // service. The socket stays open until the service has exited, or the port would be free again.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  TempDir d;
  Process p(kRelease, {"-c", Settings(d)}, d.path(), {{"TALLYCORE_TEST_LISTEN_PORT", std::to_string(ntohs(a.sin_port))}});
  // An empty line was really printed here; a missing line would be an empty optional and would not
  // compare equal.
  EXPECT_EQ(p.ReadLine(), "");
  auto code = p.Wait();
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  close(fd);
}

TEST(Service, ListensOnPort8886ByDefault) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Lets the probe bind even if connections from an earlier run still linger on the port, so the
  // test is not skipped for those.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8886);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  if (!free) GTEST_SKIP() << "tw-skip: port 8886 is in use here";
  TempDir d;
  // An empty variable counts as not set, which leaves the default port in force.
  Process p(kRelease, {"-c", Settings(d)}, d.path(), {{"TALLYCORE_TEST_LISTEN_PORT", ""}});
  EXPECT_EQ(p.ReadLine(), "http://127.0.0.1:8886");
  EXPECT_EQ(Http(8886, "GET", "/status")->body, "ok\n");
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
}

TEST(Service, WithoutSettings) {
  TempDir home;
  {
    // A release build with no front end beside it does nothing.
    Process p(kRelease, {}, home.path(), {{"HOME", home.path()}});
    EXPECT_FALSE(p.ReadLine(std::chrono::seconds(5)));
    EXPECT_EQ(p.Wait(), 0);
  }
  {
    // A development build invents folders below the home folder.
    auto env = Ephemeral();
    env["HOME"] = home.path();
    Process p(kDev, {}, home.path(), env);
    // The development build prints this line before its URL, so the port is in the second line.
    EXPECT_EQ(p.ReadLine(), "🚧🚧🚧🚧🚧🚧");
    auto url = p.ReadLine();
    ASSERT_TRUE(url);
    int port = PortOf(*url);
    ASSERT_GT(port, 0) << *url;
    EXPECT_EQ(Http(port, "GET", "/status")->body, "ok\n");
    auto share = home / ".local/share/tallywise";
    EXPECT_TRUE(fs::exists(share + "/~2"));
    EXPECT_TRUE(fs::exists(share + "/tmp/~1"));
    EXPECT_TRUE(fs::is_directory(share + "/internal"));
    EXPECT_TRUE(fs::is_directory(share + "/files"));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
  }
}

TEST(Service, StartsTheFrontEndBesideIt) {
  TempDir d;
  auto marker = d / "started";
  {
    std::ofstream sh(d / "tallywise");
    // The script leaves a file behind, proving that it was run and not merely named in the output.
    // The block closes the stream before the start, so the script is complete and no longer open
    // for writing.
    sh << "#!/bin/sh\necho ran > '" << marker << "'\n";
  }
  // A newly written file is not executable until this is set.
  fs::permissions(d / "tallywise", fs::perms::owner_all);
  Process p(kRelease, {}, d.path(), {{"PATH", "/usr/bin:/bin"}});
  // The path is relative because the process runs in the folder that holds the script; the
  // trailing space belongs to the expected output.
  EXPECT_EQ(p.ReadLine(), "./tallywise ");
  EXPECT_EQ(p.Wait(std::chrono::seconds(20)), 0);
  EXPECT_TRUE(fs::exists(marker));
}

TEST(Service, RenamesTheOldDataFolder) {
  TempDir d;
  auto old_dir = d / "com.example.velvetapp";
  fs::create_directories(old_dir);
  std::ofstream(old_dir + "/keep") << "x";
  // The temporary folder lies inside the old data folder, so its path has to follow the rename
  // too.
  std::string settings = R"({"path.files":")" + old_dir + R"(","path.temp":")" + old_dir + R"(/tmp"})";
  Process p(kRelease, {"-c", settings}, d.path(), Ephemeral());
  auto line = p.ReadLine();
  ASSERT_TRUE(line);
  ASSERT_GT(PortOf(*line), 0);
  EXPECT_FALSE(fs::exists(old_dir));
  auto new_dir = d / TALLYCORE_APP_ID;
  // The kept file shows that the old folder was moved with its contents and not replaced by a new
  // one; the other two files show that both stores were opened under the new name.
  EXPECT_TRUE(fs::exists(new_dir + "/keep"));
  EXPECT_TRUE(fs::exists(new_dir + "/~2"));
  EXPECT_TRUE(fs::exists(new_dir + "/tmp/~1"));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
}

}  // namespace
