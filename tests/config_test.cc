// The `config` command group end to end: outputs, usage texts, the bytes
// and modes of the file it writes, and how the role mappings it holds
// gate every other command.
#include "cli/commands/config.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/commands/configfile.h"
#include "cli/commands/fd_write.h"
#include "cli/commands/replace/replace_file.h"
#include "cli/commands/root.h"
#include "product-sdk/json.h"
#include "support/cli_test.h"
#include "support/endpoint_passwords.h"
#include "support/process_run.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace fs = std::filesystem;

// The longer word texts live as files beside the group text.
std::string SetWorkspaceUsage() { return TestData("usage/config/set-workspace.txt"); }
std::string SetEndpointUsage() { return TestData("usage/config/set-endpoint.txt"); }
std::string SetAPIKeyUsage() { return TestData("usage/config/set-api-key.txt"); }
const std::string kSetRoleUsage = "Usage: dux-cli config set-role <workspace-id> <role-id>\n";
const std::string kUnsetRoleUsage = "Usage: dux-cli config unset-role <workspace-id>\n";
std::string ShowUsage() { return TestData("usage/config/show.txt"); }

const std::string kRoleInvalid = "Error: [ErrCurrentRoleInvalid] current role id must be a canonical positive int64\n";

int ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 07777;
}

std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ConfigCommandTest : public CliTest {
 protected:
  // Whether a run can be made another user's where the test runs as root
  // (setpriv), as MakeHomeReadOnly needs; any other user needs none.
  static bool AnotherUserAvailable() {
    return geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") == 0;
  }

  // Has the home admit no new file (mode 0555) while the configuration in
  // it stays writable, so that a save goes in place and the file is its own
  // lock. The mode would not hold root back: as root, the home and the file
  // become another user's, and *user the wrapper that runs the program as
  // that user (empty otherwise). For ASSERT_NO_FATAL_FAILURE.
  void MakeHomeReadOnly(std::vector<std::string>* user) {
    user->clear();
    if (geteuid() == 0) {
      ASSERT_EQ(chown(home().c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown(ConfigPath().c_str(), 65534, 65534), 0);
      *user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    ASSERT_EQ(chmod(home().c_str(), 0555), 0);
  }

  // Makes the home anew for the row name, a run whose every flock the
  // no_locks preload refuses with errno number: old_text as the
  // configuration where it exists, with a second name (linked.json) where
  // asked, in a home that admits no new file where asked. *options runs the
  // program so. False where the row cannot be run: no other user to be
  // had (the reason added to *skipped), or a failure.
  bool HomeRefusingLocks(const std::string& name, const std::string& old_text, bool exists, bool second_name,
                         bool home_read_only, [[maybe_unused]] int number, DuxProcess::Options* options,
                         std::string* skipped) {
    if (home_read_only && !AnotherUserAvailable()) {
      *skipped += "\n" + name + ": setpriv is not available";
      return false;
    }
    fs::remove_all(home());
    fs::create_directory(home());
    if (exists) WriteConfig(old_text);
    if (second_name && link(ConfigPath().c_str(), (home() + "/linked.json").c_str()) != 0) {
      ADD_FAILURE() << "link: " << strerror(errno);
      return false;
    }
#ifdef DUX_NO_LOCKS
    options->environment = {"LD_PRELOAD=" DUX_NO_LOCKS, "DUX_FLOCK_ERRNO=" + std::to_string(number)};
#endif
    if (!home_read_only) return true;
    // An earlier row's fatal failure is that row's.
    const bool failed = HasFatalFailure();
    MakeHomeReadOnly(&options->wrapper);
    return failed || !HasFatalFailure();
  }
};

TEST_F(ConfigCommandTest, GroupTextAndUnknownWord) {
  EXPECT_EQ(cli::ConfigUsage(), TestData("usage/config.txt"));

  CliResult r = Run({"config"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, TestData("usage/config.txt"));

  r = Run({"config", "set-role", "ws1", "--help"});  // help after `config` shows the group's text
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, TestData("usage/config.txt"));

  r = Run({"config", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: unknown config subcommand: list (use set-workspace, set-endpoint, set-api-key, set-role, "
            "unset-role, or show)\n");
  // Words are matched exactly.
  EXPECT_EQ(Run({"config", "Show"}).status, 1);
  EXPECT_FALSE(fs::exists(ConfigPath()));
}

TEST_F(ConfigCommandTest, UsageTextsAndArgumentChecks) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      // A single-dash help reaches the word's own option set.
      {{"config", "set-workspace", "-help"}, 0, SetWorkspaceUsage()},
      {{"config", "set-endpoint", "-help"}, 0, SetEndpointUsage()},
      {{"config", "set-api-key", "-help"}, 0, SetAPIKeyUsage()},
      {{"config", "set-role", "-help"}, 0, kSetRoleUsage},
      {{"config", "unset-role", "-help"}, 0, kUnsetRoleUsage},
      {{"config", "show", "-help"}, 0, ShowUsage()},
      {{"config", "show", "--", "-help"}, 0, ""},  // after "--" it is a positional, which show ignores

      {{"config", "set-workspace"}, 1, SetWorkspaceUsage() + "Error: workspace-id is required\n"},
      {{"config", "set-endpoint"}, 1, SetEndpointUsage() + "Error: endpoint URL is required\n"},
      {{"config", "set-api-key"}, 1, SetAPIKeyUsage() + "Error: personal access token is required\n"},
      {{"config", "set-role"}, 1, kSetRoleUsage + "Error: workspace-id and role-id are required\n"},
      {{"config", "set-role", "ws1"}, 1, kSetRoleUsage + "Error: workspace-id and role-id are required\n"},
      {{"config", "set-role", "ws1", "12", "13"}, 1, kSetRoleUsage + "Error: workspace-id and role-id are required\n"},
      {{"config", "unset-role"}, 1, kUnsetRoleUsage + "Error: workspace-id is required\n"},
      {{"config", "unset-role", "a", "b"}, 1, kUnsetRoleUsage + "Error: workspace-id is required\n"},

      // Options: none are defined.
      {{"config", "set-role", "-5", "ws1"}, 2, "flag provided but not defined: -5\n" + kSetRoleUsage},
      {{"config", "show", "-o"}, 2, "flag provided but not defined: -o\n" + ShowUsage()},
      // Parsing stops at the first positional, so a negative role reaches the role check.
      {{"config", "set-role", "ws1", "-5"}, 1, kRoleInvalid},
      {{"config", "set-role", "ws1", "012"}, 1, kRoleInvalid},
      {{"config", "set-role", "", "12"}, 1, "Error: [ErrWorkspaceRequired] workspace id is required\n"},
      {{"config", "unset-role", "ws1"}, 1, "Error: workspace ws1 has no configured current role\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.args[1] != "show") {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(ConfigPath())) << "nothing may be written";
  }
}

TEST_F(ConfigCommandTest, SettersWriteTheFileAndShowReadsIt) {
  CliResult r = Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "No config file (~/.dux-cli.json). Use config set-endpoint / set-api-key / set-workspace.\n");
  EXPECT_EQ(r.err, "");

  r = Run({"config", "set-workspace", "ws-1", "ignored"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Workspace set to: ws-1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadConfig(), "{\n  \"workspace_id\": \"ws-1\"\n}");
  EXPECT_EQ(ModeOf(ConfigPath()), 0600);

  r = Run({"config", "show"});
  EXPECT_EQ(r.out, "Config file: " + ConfigPath() +
                       "\n"
                       "  endpoint:     (not set, use -endpoint or dux-cli config set-endpoint <url>)\n"
                       "  api_key:      (not set, use -api-key or dux-cli config set-api-key <key>)\n"
                       "  workspace_id: ws-1\n"
                       "  workspace_current_role_ids: (none)\n");

  // Values are stored as given: a trailing slash, blanks, and characters the
  // writer escapes.
  r = Run({"config", "set-endpoint", "https://h.example/newdux/?a=<1>&b "});
  EXPECT_EQ(r.out, "Endpoint set to: https://h.example/newdux/?a=<1>&b \n");
  r = Run({"config", "set-api-key", "kx_secret"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Personal access token set (saved to config).\n");
  EXPECT_EQ(r.out.find("kx_secret"), std::string::npos);
  EXPECT_EQ(Run({"config", "set-role", "ws-1", "12"}).out, "Current role for workspace ws-1 set to: 12\n");
  EXPECT_EQ(ReadConfig(),
            "{\n"
            "  \"endpoint\": \"https://h.example/newdux/?a=\\u003c1\\u003e\\u0026b \",\n"
            "  \"api_key\": \"kx_secret\",\n"
            "  \"workspace_id\": \"ws-1\",\n"
            "  \"workspace_current_role_ids\": {\n"
            "    \"ws-1\": \"12\"\n"
            "  }\n"
            "}");

  r = Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Config file: " + ConfigPath() +
                       "\n"
                       "  endpoint:     https://h.example/newdux/?a=<1>&b \n"
                       "  api_key:      ********\n"
                       "  workspace_id: ws-1\n"
                       "  workspace_current_role_ids:\n"
                       "    ws-1: 12\n");
  EXPECT_EQ(r.out.find("kx_secret"), std::string::npos);
}

// The endpoint is stored as given, while its confirmation and `show` (with
// -o as without) show a password in it as "xxxxx", all behind a "%3A" in
// the user among it; a user without a password or a "%3A" shows as given,
// and so do the host, port, path and query a request goes to. An endpoint
// no request can go to (a password holding what ends an authority before a
// port libcurl refuses or an escape the program's parser refuses, no
// scheme, another scheme, a host outside ASCII or too long, a NUL) shows all
// from the first ":" (or "%3A") to the last "@" as "xxxxx". One with a NUL,
// which no argument can hold, is written to the file and shown from there.
TEST_F(ConfigCommandTest, AnEndpointPasswordIsStoredButNeverShown) {
  std::vector<EndpointShown> cases = {
      {"https://user:s3cret@h.example/newdux", "https://user:xxxxx@h.example/newdux"},
      {"https://user:p%40ss%3Aw%2Fd@h.example/newdux?a=1", "https://user:xxxxx@h.example/newdux?a=1"},
      {"https://us%65r@h.example:8443/newdux", "https://us%65r@h.example:8443/newdux"},
      {"https://user:pa/ss@h.example/newdux", "https://user:xxxxx@h.example/newdux"},
      {"https://user:pa?ss@h.example/newdux?a=1", "https://user:xxxxx@h.example/newdux?a=1"},
      {"https://user:pa#ss@h.example/newdux", "https://user:xxxxx@h.example/newdux"},
      {"https://user:p%Zq/s@h.example/newdux", "https://user:xxxxx@h.example/newdux"},
      {"user:s3cret@h.example/newdux", "user:xxxxx@h.example/newdux"},
      {"user:pa/ss@h.example:8443/newdux", "user:xxxxx@h.example:8443/newdux"},
  };
  cases.insert(cases.end(), std::begin(kEndpointsReadWithAHost), std::end(kEndpointsReadWithAHost));
  cases.insert(cases.end(), std::begin(kEndpointsNoRequestGoesTo), std::end(kEndpointsNoRequestGoesTo));
  for (const EndpointShown& c : cases) {
    const std::string given(c.given), shown(c.shown);
    SCOPED_TRACE(given);
    if (given.find('\0') == std::string::npos) {
      CliResult r = Run({"config", "set-endpoint", given});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "Endpoint set to: " + shown + "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ReadConfig(), "{\n  \"endpoint\": \"" + given + "\"\n}");
    } else {
      std::string text = "{\"endpoint\": ";
      json::AppendQuoted(given, &text);
      WriteConfig(text + "}");
    }
    for (const std::vector<std::string>& show :
         {std::vector<std::string>{"config", "show"}, std::vector<std::string>{"-o", "config", "show"}}) {
      SCOPED_TRACE(show[0]);
      CliResult r = Run(show);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "Config file: " + ConfigPath() + "\n  endpoint:     " + shown +
                           "\n"
                           "  api_key:      (not set, use -api-key or dux-cli config set-api-key <key>)\n"
                           "  workspace_id: (not set, use: dux-cli config set-workspace <id>)\n"
                           "  workspace_current_role_ids: (none)\n");
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(ConfigCommandTest, SavingKeepsTheFileModeAndCreatesPrivateDirectories) {
  WriteConfig("{\"endpoint\": \"http://e\"}");
  ASSERT_EQ(chmod(ConfigPath().c_str(), 0640), 0);
  ASSERT_EQ(Run({"config", "set-workspace", "ws"}).status, 0);
  EXPECT_EQ(ModeOf(ConfigPath()), 0640);
  EXPECT_EQ(ReadConfig(), "{\n  \"endpoint\": \"http://e\",\n  \"workspace_id\": \"ws\"\n}");

  // The file lives directly in HOME: a HOME that does not exist yet is made,
  // with its missing parents, private to the user.
  mode_t old_mask = umask(022);
  std::string nested = home() + "/a/b";
  setenv("HOME", nested.c_str(), 1);
  CliResult r = Run({"config", "set-endpoint", "http://x"});
  umask(old_mask);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ModeOf(home() + "/a"), 0700);
  EXPECT_EQ(ModeOf(nested), 0700);
  EXPECT_EQ(ModeOf(nested + "/.dux-cli.json"), 0600);
  EXPECT_EQ(ReadFileOrEmpty(nested + "/.dux-cli.json"), "{\n  \"endpoint\": \"http://x\"\n}");
  EXPECT_EQ(DirEntries(nested), std::vector<std::string>{".dux-cli.json"});

  // An existing directory keeps its mode.
  ASSERT_EQ(chmod(nested.c_str(), 0755), 0);
  EXPECT_EQ(Run({"config", "set-endpoint", "http://y"}).status, 0);
  EXPECT_EQ(ModeOf(nested), 0755);
}

TEST_F(ConfigCommandTest, AFailedSaveLeavesTheOldFileIntact) {
  // A file-size limit makes the write of the new text fail part-way, for
  // root as well as for anyone else.
  const std::string old_text = "{\"endpoint\": \"http://old\", \"workspace_current_role_ids\": {\"ws\": \"1\"}}";
  WriteConfig(old_text);
  ASSERT_EQ(chmod(ConfigPath().c_str(), 0644), 0);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CliResult r = Run({"config", "set-workspace", "a-workspace-id-long-enough"});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: write " + ConfigPath() + ": file too large\n");
  EXPECT_EQ(ReadConfig(), old_text);
  EXPECT_EQ(ModeOf(ConfigPath()), 0644);
  EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"}) << "the temporary file is removed";

  // And the next save, unhindered, goes through.
  EXPECT_EQ(Run({"config", "set-workspace", "ws"}).status, 0);
  EXPECT_EQ(ModeOf(ConfigPath()), 0644);
  EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"});
}

// A full disk part-way through a copy in place (a file with a second name):
// the new text is written over the old without truncating first, and the
// old text is put back.
TEST(CopyInPlaceTest, AFailedWriteLeavesTheOldTextWhole) {
  const std::string old_text(100, 'o');
  struct Case {
    std::string name;
    std::string text;
    rlim_t limit;  // RLIM_INFINITY: none
    std::string err;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a longer text on a full disk", std::string(300, 'n'), 150, "file too large", old_text},
      {"a shorter text on a full disk", std::string(40, 's'), 150, "", std::string(40, 's')},
      {"a longer text with room", std::string(300, 'n'), RLIM_INFINITY, "", std::string(300, 'n')},
      {"an empty text", "", 150, "", ""},
  };
  char dir[] = "/tmp/dux-inplace-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/config.json";
  std::ofstream(path, std::ios::binary) << old_text;
  ASSERT_EQ(link(path.c_str(), (std::string(dir) + "/other").c_str()), 0);
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old_text;
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = c.limit;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    cli::FileReplacement file;
    Err e = file.Open(path, {});
    if (!e) e = file.Write(c.text);
    if (!e) e = file.Commit();
    file.Abandon();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(e == nullptr ? "" : e->Text(), c.err.empty() ? "" : "write " + path + ": " + c.err) << c.name;
    EXPECT_EQ(ReadFileOrEmpty(path), c.want) << c.name;
    EXPECT_EQ(DirEntries(dir), (std::vector<std::string>{"config.json", "other"})) << c.name;
  }
  fs::remove_all(dir);
}

// The whole way there: a home no file can be made in (so the save goes in
// place), a writable file and a full disk; and a lock that may not be taken.
// The runs are unprivileged, as the directory's mode would not hold root.
TEST_F(ConfigCommandTest, ASaveInPlaceOnAFullDiskChangesNothing) {
  if (!AnotherUserAvailable()) DUX_SKIP_WITHOUT_TOOL("setpriv is not available");
  // Long enough that the limit just past it leaves room for the error text
  // on standard error, which the limit holds to as well.
  const std::string endpoint = "http://old/" + std::string(200, 'p');
  const std::string old_text = "{\n  \"endpoint\": \"" + endpoint + "\",\n  \"api_key\": \"kx_old\"\n}";
  WriteConfig(old_text);
  std::vector<std::string> user;
  ASSERT_NO_FATAL_FAILURE(MakeHomeReadOnly(&user));

  DuxProcess::Options full;
  full.wrapper = {"prlimit", "--fsize=" + std::to_string(old_text.size() + 8)};
  full.wrapper.insert(full.wrapper.end(), user.begin(), user.end());
  CliResult r = DuxProcess({"config", "set-workspace", "a-workspace-id-that-does-not-fit"}, home(), full).Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: write " + ConfigPath() + ": file too large\n");
  EXPECT_EQ(ReadConfig(), old_text);
  EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"});

  DuxProcess::Options room;
  room.wrapper = user;
  r = DuxProcess({"config", "set-workspace", "ws"}, home(), room).Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadConfig(),
            "{\n  \"endpoint\": \"" + endpoint + "\",\n  \"api_key\": \"kx_old\",\n  \"workspace_id\": \"ws\"\n}");

  // Without a writable file the lock is a file of its own, which this home
  // does not let us make: that is the error, not another run.
  ASSERT_EQ(chmod(ConfigPath().c_str(), 0444), 0);
  r = DuxProcess({"config", "set-workspace", "other"}, home(), room).Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: open " + ConfigPath() + ".lock: permission denied\n");
  EXPECT_EQ(ReadConfig(),
            "{\n  \"endpoint\": \"" + endpoint + "\",\n  \"api_key\": \"kx_old\",\n  \"workspace_id\": \"ws\"\n}");
  ASSERT_EQ(chmod(home().c_str(), 0700), 0);
}

// A file system that keeps no locks (NFS without its lock service fails
// flock with ENOLCK, Lustre mounted without flock with ENOSYS; EOPNOTSUPP and
// EINVAL say the same) has every change go on without one, however the file
// is saved: under one name, under two (a hard link, so the save copies in
// place), as a first save, or in a home no file can be made in (the file
// then being its own lock). A run that cannot lock cannot tell who holds
// the lock file (a run on another host whose locks the file system keeps,
// it may be), so it leaves the file there, empty, whether it made it or
// found it; no temporary file is left.
TEST_F(ConfigCommandTest, AChangeGoesOnWhereTheFileSystemKeepsNoLocks) {
#ifndef DUX_NO_LOCKS
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    std::string name;
    bool exists;
    bool second_name;
    bool home_read_only;
    bool lock_file_there = false;
  };
  const std::vector<Case> cases = {
      {"one name", true, false, false},
      {"two names", true, true, false},
      {"no file yet", false, false, false},
      {"the file writable in a read-only home", true, false, true},
      {"a lock file there already", true, false, false, true},
  };
  const std::vector<std::pair<std::string, int>> errors = {
      {"ENOLCK", ENOLCK}, {"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}};
  const std::string old_text = "{\"api_key\": \"kx_old\"}";
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"config", "set-endpoint", "http://new/newdux"}, "Endpoint set to: http://new/newdux\n"},
      {{"config", "set-workspace", "ws"}, "Workspace set to: ws\n"},
  };
  std::string skipped;
  for (const auto& [error, number] : errors) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + ", flock failing with " + error);
      DuxProcess::Options options;
      if (!HomeRefusingLocks(c.name, old_text, c.exists, c.second_name, c.home_read_only, number, &options, &skipped)) {
        continue;
      }
      if (c.lock_file_there) WriteFile(".dux-cli.json.lock", "");
      for (const auto& [args, out] : runs) {
        const CliResult r = DuxProcess(args, home(), options).Wait();
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.err, "") << args[1];
        EXPECT_EQ(r.out, out) << args[1];
      }
      ASSERT_EQ(chmod(home().c_str(), 0700), 0);
      const std::string want = c.exists ? "{\n  \"endpoint\": \"http://new/newdux\",\n  \"api_key\": \"kx_old\",\n"
                                          "  \"workspace_id\": \"ws\"\n}"
                                        : "{\n  \"endpoint\": \"http://new/newdux\",\n  \"workspace_id\": \"ws\"\n}";
      EXPECT_EQ(ReadConfig(), want);
      std::vector<std::string> entries = {".dux-cli.json"};
      // The file that is its own lock needs no lock file.
      if (!c.home_read_only) {
        entries.push_back(".dux-cli.json.lock");
        EXPECT_EQ(ReadFileOrEmpty(ConfigPath() + ".lock"), "");
      }
      if (c.second_name) {
        entries.push_back("linked.json");
        EXPECT_EQ(ReadFileOrEmpty(home() + "/linked.json"), want);
      }
      EXPECT_EQ(DirEntries(home()), entries) << "the lock file alone is left, and no temporary file";
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run:" << skipped;
#endif
}

// NFSv4 grants an exclusive lock only on a descriptor open for writing,
// and refuses one open for reading alone as though it kept no locks: a
// change in a home no file can be made in, whose file is then its own
// lock, must ask for it through a descriptor open for writing, or it would
// go on without it, and two such changes at once could lose one.
TEST_F(ConfigCommandTest, AChangeInPlaceAsksForItsLockAsAWriter) {
#ifndef DUX_NO_LOCKS
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  WriteConfig("{\"api_key\": \"kx_old\"}");
  const std::string refusals = home() + "-refused";
  DuxProcess::Options options;
  options.environment = {"LD_PRELOAD=" DUX_NO_LOCKS, "DUX_FLOCK_WRITERS_ONLY=" + refusals};
  if (!AnotherUserAvailable()) DUX_SKIP_WITHOUT_TOOL("setpriv is not available");
  ASSERT_NO_FATAL_FAILURE(MakeHomeReadOnly(&options.wrapper));
  const CliResult r = DuxProcess({"config", "set-endpoint", "http://new/newdux"}, home(), options).Wait();
  ASSERT_EQ(chmod(home().c_str(), 0700), 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadConfig(), "{\n  \"endpoint\": \"http://new/newdux\",\n  \"api_key\": \"kx_old\"\n}");
  EXPECT_EQ(ReadFileOrEmpty(refusals), "") << "exclusive locks asked for through a descriptor open for reading";
  fs::remove(refusals);
#endif
}

// Two hosts share a home on NFS, one without its lock service: a run there
// (Y) cannot lock, while one here (X, the test) can. Y must never remove the
// lock file X holds: neither the one Y made, which X took while Y was
// asking for its lock, nor one made anew in its place while Y was about to
// remove the one it made. Else a fourth run (Z) would make another lock
// file and change the file beside X, and one of the two changes would be
// lost. Z waits for X instead, and its change lands on X's.
TEST_F(ConfigCommandTest, ALockFileIsRemovedOnlyByTheRunThatHoldsIt) {
#if !defined(DUX_LOCK_GATE) || !defined(DUX_NO_LOCKS) || !defined(DUX_STILL_CLOCK)
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  using namespace std::chrono_literals;
  struct Case {
    std::string name;
    std::string gate_at;  // where Y is held, at the lock file: its flock, or its removal
    bool made_anew;       // X's lock file is not Y's but one made after Y's was removed
  };
  const std::vector<Case> cases = {
      {"X takes the lock file Y made, while Y asks for its lock", "flock", false},
      {"X makes a lock file anew, while Y is about to remove its own", "unlink", true},
  };
  const std::string lock_path = ConfigPath() + ".lock";
  const std::string gate = home() + "-gate", reached = gate + ".reached", waiting = home() + "-waiting";
  auto touch = [](const std::string& path) { std::ofstream{path}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    fs::create_directory(home());
    WriteConfig("{\"api_key\": \"k0\"}");

    DuxProcess::Options y_options;
    y_options.environment = {"LD_PRELOAD=" DUX_LOCK_GATE ":" DUX_NO_LOCKS, "DUX_GATE=" + gate,
                             "DUX_GATE_AT=" + c.gate_at};
    DuxProcess y({"config", "set-endpoint", "http://eY/newdux"}, home(), y_options);
    // Held there, or ended without ever getting there; a watchdog for a hang.
    for (int i = 0; i < 15000 && !fs::exists(reached) && !y.Ends(10ms); ++i) {
    }
    cli::FileLock x;
    // As the run that held Y's lock file does when it lets go.
    if (c.made_anew) fs::remove(lock_path);
    ASSERT_EQ(x.Acquire(lock_path, cli::FileLock::Kind::kLockFile, 0ms), nullptr);
    touch(gate);
    const CliResult y_run = y.WaitFor(150s);
    EXPECT_EQ(y_run.status, 0) << y_run.err;
    EXPECT_EQ(y_run.err, "");
    EXPECT_EQ(y_run.out, "Endpoint set to: http://eY/newdux\n");
    EXPECT_TRUE(x.Holds(lock_path)) << "the lock file X holds is gone";

    // Z's clock stands still: however slowly X goes on, Z's wait never runs out.
    DuxProcess::Options z_options;
    z_options.environment = {"LD_PRELOAD=" DUX_LOCK_GATE ":" DUX_STILL_CLOCK, "DUX_GATE_HELD=" + waiting};
    DuxProcess z({"config", "set-workspace", "wZ"}, home(), z_options);
    // Waiting for X, or (a run that does not wait) ended.
    for (int i = 0; i < 15000 && !fs::exists(waiting) && !z.Ends(10ms); ++i) {
    }
    // X's change, made under its lock; then X lets go.
    WriteConfig(R"({"endpoint":"http://eX/newdux","api_key":"k0","workspace_id":"w0"})");
    x.Release();
    const CliResult z_run = z.WaitFor(150s);
    EXPECT_EQ(z_run.status, 0) << z_run.err;
    EXPECT_EQ(z_run.err, "");
    EXPECT_EQ(z_run.out, "Workspace set to: wZ\n");
    EXPECT_EQ(ReadConfig(),
              "{\n  \"endpoint\": \"http://eX/newdux\",\n  \"api_key\": \"k0\",\n  \"workspace_id\": \"wZ\"\n}");
    EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"});
    for (const std::string& path : {gate, reached, waiting}) fs::remove(path);
  }
#endif
}

// A lock refused for any other reason than a file system that keeps none
// (EIO, ENOMEM: a fault, where others may well hold their locks) ends a
// change with that error and changes nothing, whichever of its locks it
// is: the lock file's (which, not held, is left), the file's own where it
// is its own lock, the one its load takes (shared), the one its save in
// place (a second name) takes. A load outside a change says so as any
// failed load does.
TEST_F(ConfigCommandTest, ALockRefusedForAnotherReasonChangesNothing) {
#ifndef DUX_NO_LOCKS
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool exists;
    bool second_name;
    bool home_read_only;
    // The locks that go through before the one refused; every run first
    // loads the file (shared) where it exists.
    int after;
    std::string locked;  // the file of the lock refused, in the home
    std::string err;     // the error line, with "%s" for the lock's path and reason
    bool lock_file_left;
  };
  const std::string change = "Error: %s; nothing was changed\n";
  const std::vector<Case> cases = {
      {"the lock file's", {"config", "set-workspace", "ws"}, true, false, false, 1, ".dux-cli.json.lock", change, true},
      {"a first change's lock file",
       {"config", "set-workspace", "ws"},
       false,
       false,
       false,
       0,
       ".dux-cli.json.lock",
       change,
       true},
      {"the file's own, in a read-only home",
       {"config", "set-workspace", "ws"},
       true,
       false,
       true,
       1,
       ".dux-cli.json",
       change,
       false},
      {"the change's load", {"config", "set-role", "ws", "5"}, true, false, false, 2, ".dux-cli.json", change, false},
      {"the save in place", {"config", "set-workspace", "ws"}, true, true, false, 3, ".dux-cli.json", change, false},
      {"a load", {"config", "show"}, true, false, false, 0, ".dux-cli.json", "Error loading config: %s\n", false},
  };
  const std::vector<std::tuple<std::string, int, std::string>> errors = {{"ENOMEM", ENOMEM, "cannot allocate memory"},
                                                                         {"EIO", EIO, "input/output error"}};
  const std::string old_text = "{\"api_key\": \"kx_old\"}";
  std::string skipped;
  for (const auto& [error, number, reason] : errors) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + ", flock failing with " + error);
      DuxProcess::Options options;
      if (!HomeRefusingLocks(c.name, old_text, c.exists, c.second_name, c.home_read_only, number, &options, &skipped)) {
        continue;
      }
      options.environment.push_back("DUX_FLOCK_AFTER=" + std::to_string(c.after));
      const CliResult r = DuxProcess(c.args, home(), options).Wait();
      ASSERT_EQ(chmod(home().c_str(), 0700), 0);
      std::string err = c.err;
      err.replace(err.find("%s"), 2, "lock " + home() + "/" + c.locked + ": " + reason);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, err);
      std::vector<std::string> entries;
      if (c.exists) {
        entries.push_back(".dux-cli.json");
        EXPECT_EQ(ReadConfig(), old_text);
      }
      if (c.lock_file_left) entries.push_back(".dux-cli.json.lock");
      if (c.second_name) {
        entries.push_back("linked.json");
        EXPECT_EQ(ReadFileOrEmpty(home() + "/linked.json"), old_text);
      }
      EXPECT_EQ(DirEntries(home()), entries);
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run:" << skipped;
#endif
}

// A run of the whole command line in a child process of the test, which
// `prepare` sets up first (a resource limit, another user, a mount
// namespace) and may refuse with the reason the test is to be skipped for.
struct ChildRun {
  std::string skip;
  int signal = 0;  // the signal that ended the child, if one did
  CliResult result;
};

ChildRun RunInChild(const std::vector<std::string>& args, const std::function<std::string()>& prepare) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) {
    run.skip = "no pipe";
    return run;
  }
  pid_t pid = fork();
  if (pid < 0) {
    run.skip = "no child process";
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (pid == 0) {
    close(fds[0]);
    std::string report = prepare();
    if (report.empty()) {
      std::ostringstream out, err;
      int status = cli::Run(args, out, err);
      // The status, then the two texts, each after its length.
      report = "R" + std::to_string(status) + "\n" + std::to_string(out.str().size()) + "\n" + out.str() +
               std::to_string(err.str().size()) + "\n" + err.str();
    } else {
      report = "S" + report;
    }
    _exit(cli::writeFully(fds[1], report) == 0 ? 0 : 1);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (report.starts_with("S")) {
    run.skip = report.substr(1);
  } else if (report.starts_with("R")) {
    std::istringstream in(report.substr(1));
    size_t size = 0;
    in >> run.result.status >> size;
    in.get();
    run.result.out.resize(size);
    in.read(run.result.out.data(), static_cast<std::streamsize>(size));
    in >> size;
    in.get();
    run.result.err.resize(size);
    in.read(run.result.err.data(), static_cast<std::streamsize>(size));
  }
  return run;
}

// The child's file-size limit, with SIGXFSZ at its default (which ends the
// run) or ignored (a write past the limit fails, as on a full disk).
std::function<std::string()> FileSizeLimit(rlim_t bytes, bool ignore_signal) {
  return [bytes, ignore_signal] {
    signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no file-size limit");
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("the file-size limit cannot be set");
    return std::string();
  };
}

std::string Errno(const char* what) { return std::string(what) + ": " + strerror(errno); }

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file-size limit the new text does not fit: the save fails with that
// error and the old file kept whole, nothing left beside it, and the run
// ends as any failed one does, whether SIGXFSZ is ignored or not. A second
// name of the file (a hard link) makes the save one in place.
TEST_F(ConfigCommandTest, ASaveBeyondTheFileSizeLimitChangesNothing) {
  const std::string old_text =
      "{\n  \"endpoint\": \"http://old/" + std::string(100, 'p') + "\",\n  \"api_key\": \"kx\"\n}";
  struct Case {
    std::string name;
    bool in_place;
    bool ignore_signal;
    rlim_t limit;
  };
  const rlim_t between = old_text.size() + 8;  // the new text is longer
  const rlim_t below = old_text.size() / 2;
  const std::vector<Case> cases = {
      {"by rename", false, false, between},
      {"by rename, SIGXFSZ ignored", false, true, between},
      {"in place, limit between the old and new sizes", true, false, between},
      {"in place, limit between the old and new sizes, SIGXFSZ ignored", true, true, between},
      {"in place, limit below the old size", true, false, below},
      {"in place, limit below the old size, SIGXFSZ ignored", true, true, below},
  };
  const std::string link = home() + "/linked.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    fs::create_directory(home());
    WriteConfig(old_text);
    if (c.in_place) {
      ASSERT_EQ(::link(ConfigPath().c_str(), link.c_str()), 0);
    }
    const ino_t inode = InodeOf(ConfigPath());

    ChildRun run = RunInChild({"config", "set-workspace", "a-workspace-id"}, FileSizeLimit(c.limit, c.ignore_signal));
    ASSERT_EQ(run.skip, "");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "Error: write " + ConfigPath() + ": file too large\n");
    EXPECT_EQ(ReadConfig(), old_text);
    EXPECT_EQ(InodeOf(ConfigPath()), inode);
    std::vector<std::string> want = {".dux-cli.json"};
    if (c.in_place) {
      want.push_back("linked.json");
      EXPECT_EQ(InodeOf(link), inode);
    }
    EXPECT_EQ(DirEntries(home()), want) << "no temporary or lock file is left";
  }
}

// Where a new file cannot take the old one's place as its equal, the save
// writes into the old one: its owner, mode, other names and extended
// attributes stay as they were.
TEST_F(ConfigCommandTest, ASaveKeepsTheFileAsItWas) {
  const std::string old_text = "{\"endpoint\": \"http://e\"}";
  const std::string new_text = "{\n  \"endpoint\": \"http://e\",\n  \"workspace_id\": \"ws\"\n}";
  const bool root = geteuid() == 0;
  constexpr uid_t kOther = 65534;  // owns the file
  constexpr gid_t kGroup = 65534;
  constexpr uid_t kMember = 54321;  // of that group only, owns the home
  struct Case {
    std::string name;
    bool needs_root;
    std::function<void()> setup;
    std::function<std::string()> in_child;
    std::vector<std::string> entries;
  };
  auto none = [] { return std::string(); };
  const std::vector<Case> cases = {
      {"a second name (hard link) sees the change",
       false,
       [&] { ASSERT_EQ(link(ConfigPath().c_str(), (home() + "/linked.json").c_str()), 0); },
       none,
       {".dux-cli.json", "linked.json"}},
      {"another user's group-writable file, saved by a member of the group",
       true,
       [&] {
         ASSERT_EQ(chown(home().c_str(), kMember, kGroup), 0);
         ASSERT_EQ(chown(ConfigPath().c_str(), kOther, kGroup), 0);
         ASSERT_EQ(chmod(ConfigPath().c_str(), 0660), 0);
       },
       [] {
         if (setgroups(0, nullptr) != 0) return Errno("setgroups");
         if (setresgid(kGroup, kGroup, kGroup) != 0) return Errno("setresgid");
         if (setresuid(kMember, kMember, kMember) != 0) return Errno("setresuid");
         return std::string();
       },
       {".dux-cli.json"}},
      {"another user's file, saved by root",
       true,
       [&] {
         ASSERT_EQ(chown(ConfigPath().c_str(), kOther, kGroup), 0);
         ASSERT_EQ(chmod(ConfigPath().c_str(), 0604), 0);
       },
       none,
       {".dux-cli.json"}},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) {
      skipped += "\n" + c.name + ": making a file of another user needs root";
      continue;
    }
    fs::remove_all(home());
    fs::create_directory(home());
    WriteConfig(old_text);
    c.setup();
    struct stat before, after;
    ASSERT_EQ(stat(ConfigPath().c_str(), &before), 0);

    ChildRun run = RunInChild({"config", "set-workspace", "ws"}, c.in_child);
    ASSERT_EQ(run.skip, "");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "Workspace set to: ws\n");
    EXPECT_EQ(ReadConfig(), new_text);
    ASSERT_EQ(stat(ConfigPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    for (const std::string& name : c.entries) EXPECT_EQ(ReadFileOrEmpty(home() + "/" + name), new_text) << name;
    EXPECT_EQ(DirEntries(home()), c.entries);
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run:" << skipped;
}

// Every extended attribute of a file, name to value.
std::map<std::string, std::string> Attributes(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  ssize_t n = listxattr(path.c_str(), names.data(), names.size());
  names.resize(n < 0 ? 0 : static_cast<size_t>(n));
  for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    std::string name = names.c_str() + at;
    std::string value(65536, '\0');
    ssize_t m = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(m < 0 ? 0 : static_cast<size_t>(m));
    attributes[name] = value;
  }
  return attributes;
}

// A POSIX ACL as the kernel takes it in an extended attribute: version 2,
// then (tag, permissions, id) entries in tag order.
std::string PosixACL(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
  std::string acl;
  auto put = [&acl](auto v) { acl.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(uint32_t{2});
  for (const auto& [tag, perm, id] : entries) {
    put(tag);
    put(perm);
    put(id);
  }
  return acl;
}

TEST_F(ConfigCommandTest, ASaveKeepsExtendedAttributesAndACLs) {
  constexpr uint32_t kNoID = 0xffffffff;
  // Owner rw, user 65534 r, group none, mask r, others none.
  const std::string acl =
      PosixACL({{0x01, 6, kNoID}, {0x02, 4, 65534}, {0x04, 0, kNoID}, {0x10, 4, kNoID}, {0x20, 0, kNoID}});
  const std::string default_acl =
      PosixACL({{0x01, 7, kNoID}, {0x02, 4, 65534}, {0x04, 0, kNoID}, {0x10, 4, kNoID}, {0x20, 0, kNoID}});
  struct Case {
    std::string name;
    std::string path;  // "": the configuration
    std::string attribute;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"a user attribute is kept", "", "user.dux-test", "kept"},
      {"an access ACL is kept", "", "system.posix_acl_access", acl},
      {"a directory's default ACL adds none", home(), "system.posix_acl_default", default_acl},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    fs::create_directory(home());
    WriteConfig("{\"endpoint\": \"http://e\"}");
    const std::string on = c.path.empty() ? ConfigPath() : c.path;
    if (setxattr(on.c_str(), c.attribute.c_str(), c.value.data(), c.value.size(), 0) != 0) {
      skipped += "\n" + c.name + ": " + Errno("setxattr");
      continue;
    }
    const std::map<std::string, std::string> before = Attributes(ConfigPath());
    const int mode = ModeOf(ConfigPath());
    CliResult r = Run({"config", "set-workspace", "ws"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadConfig(), "{\n  \"endpoint\": \"http://e\",\n  \"workspace_id\": \"ws\"\n}");
    EXPECT_EQ(Attributes(ConfigPath()), before);
    EXPECT_EQ(ModeOf(ConfigPath()), mode);
    EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"});
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run:" << skipped;
}

// An inode flag (chattr +d) stays set.
TEST_F(ConfigCommandTest, ASaveKeepsInodeFlags) {
  WriteConfig("{\"endpoint\": \"http://e\"}");
  auto flags = [this] {
    int fd = open(ConfigPath().c_str(), O_RDONLY | O_CLOEXEC);
    int value = 0;
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) value = -1;
    if (fd >= 0) close(fd);
    return value;
  };
  {
    int fd = open(ConfigPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int value = 0;
    bool set = ioctl(fd, FS_IOC_GETFLAGS, &value) == 0;
    value |= FS_NODUMP_FL;
    set = set && ioctl(fd, FS_IOC_SETFLAGS, &value) == 0;
    const std::string why = set ? "" : Errno("chattr +d");
    close(fd);
    if (!set) GTEST_SKIP() << "no inode flags here: " << why;
  }
  const int before = flags();
  ASSERT_EQ(Run({"config", "set-workspace", "ws"}).status, 0);
  EXPECT_EQ(ReadConfig(), "{\n  \"endpoint\": \"http://e\",\n  \"workspace_id\": \"ws\"\n}");
  EXPECT_EQ(flags(), before);
  EXPECT_NE(flags() & FS_NODUMP_FL, 0);
  EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"});
}

// A container mounts the file on its own: it cannot be renamed over, so it
// is written into.
TEST_F(ConfigCommandTest, AFileMountedOnItsOwnIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  char dir[] = "/tmp/dux-mounted-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string mounted = std::string(dir) + "/config.json";
  std::ofstream(mounted, std::ios::binary) << "{\"api_key\": \"kx\"}";
  ASSERT_EQ(chmod(mounted.c_str(), 0640), 0);
  WriteConfig("{}");  // what the mount covers

  ChildRun run = RunInChild({"config", "set-workspace", "ws"}, [&] {
    if (unshare(CLONE_NEWNS) != 0) return Errno("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Errno("mount --make-rprivate /");
    if (mount(mounted.c_str(), ConfigPath().c_str(), nullptr, MS_BIND, nullptr) != 0) return Errno("mount --bind");
    return std::string();
  });
  const std::string written = ReadFileOrEmpty(mounted);
  const int mode = ModeOf(mounted);
  fs::remove_all(dir);
  if (!run.skip.empty()) GTEST_SKIP() << "no single-file bind mount here: " << run.skip;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.out, "Workspace set to: ws\n");
  EXPECT_EQ(written, "{\n  \"api_key\": \"kx\",\n  \"workspace_id\": \"ws\"\n}");
  EXPECT_EQ(mode, 0640);
  EXPECT_EQ(ReadConfig(), "{}");
  EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"});
}

// Loads while saves in place go on: every load gets one whole text or the
// other, never a failure on one half-written.
TEST_F(ConfigCommandTest, ALoadNeverSeesASaveInPlaceHalfDone) {
  cli::Config short_config, long_config;
  short_config.WorkspaceID = "short";
  long_config.Endpoint = "http://" + std::string(size_t{256} << 10, 'l');
  long_config.WorkspaceID = "long";
  WriteConfig("{\"workspace_id\": \"long\"}");
  // A second name: every save is a copy in place.
  ASSERT_EQ(link(ConfigPath().c_str(), (home() + "/other").c_str()), 0);
  std::atomic<bool> done{false};
  Err save_error;
  int saves = 0;
  std::thread saver([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (; std::chrono::steady_clock::now() < until && !save_error; ++saves) {
      save_error = cli::SaveConfig(saves % 2 == 0 ? &short_config : &long_config);
    }
    done = true;
  });
  int loads = 0, failures = 0;
  std::string first_failure;
  while (!done) {
    std::optional<cli::Config> cfg;
    Err err = cli::LoadConfig(&cfg);
    ++loads;
    if (err == nullptr && cfg && (cfg->WorkspaceID == "short" || cfg->WorkspaceID == "long")) continue;
    if (failures++ == 0) first_failure = err ? err->Text() : "a load without the workspace";
  }
  saver.join();
  EXPECT_EQ(Text(save_error), "<nil>");
  EXPECT_EQ(failures, 0) << "of " << loads << " loads during " << saves << " saves; the first: " << first_failure;
}

TEST_F(ConfigCommandTest, SavingThroughASymlinkKeepsTheLink) {
  std::string target = WriteFile("real.json", "{\"endpoint\": \"http://old\"}");
  fs::create_symlink("real.json", ConfigPath());
  ASSERT_EQ(Run({"config", "set-workspace", "ws"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(ConfigPath()));
  EXPECT_EQ(ReadFileOrEmpty(target), "{\n  \"endpoint\": \"http://old\",\n  \"workspace_id\": \"ws\"\n}");
}

TEST_F(ConfigCommandTest, KnownMembersComeBackUnchangedAndUnknownOnesAreDropped) {
  struct Case {
    std::string name;
    std::string before;
    std::vector<std::string> args;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", {"config", "unset-role", "x"}, ""},  // unchanged: nothing to unset
      {"array container",
       "{\"workspace_current_role_ids\": [1, 2]}",
       {"config", "set-workspace", "ws"},
       "{\n  \"workspace_id\": \"ws\",\n  \"workspace_current_role_ids\": [\n    1,\n    2\n  ]\n}"},
      {"null container",
       "{\"workspace_current_role_ids\": null}",
       {"config", "set-workspace", "ws"},
       "{\n  \"workspace_id\": \"ws\",\n  \"workspace_current_role_ids\": null\n}"},
      {"string container",
       "{\"workspace_current_role_ids\":\"x<y\"}",
       {"config", "set-endpoint", "http://e"},
       "{\n  \"endpoint\": \"http://e\",\n  \"workspace_current_role_ids\": \"x\\u003cy\"\n}"},
      {"unknown member",
       "{\"extra\": 1, \"api_key\": \"k\"}",
       {"config", "set-workspace", "ws"},
       "{\n  \"api_key\": \"k\",\n  \"workspace_id\": \"ws\"\n}"},
      {"sorted mappings, values as read",
       "{\"workspace_current_role_ids\": {\"b\": \"2\", \"a\": 3, \"c\": {\"x\" : [ true ]}}}",
       {"config", "set-workspace", "ws"},
       "{\n  \"workspace_id\": \"ws\",\n  \"workspace_current_role_ids\": {\n    \"a\": 3,\n    \"b\": \"2\",\n"
       "    \"c\": {\n      \"x\": [\n        true\n      ]\n    }\n  }\n}"},
      {"case-insensitive names, last duplicate wins",
       "{\"ENDPOINT\": \"a\", \"Endpoint\": \"b\", \"endpoint\": null}",
       {"config", "set-workspace", "ws"},
       "{\n  \"endpoint\": \"b\",\n  \"workspace_id\": \"ws\"\n}"},
      {"raw values keep their spelling",
       "{\"workspace_current_role_ids\": {\"w3\": 1.50, \"w4\": \"\\u00e9\\/\", \"<k>\": [ ], \"ws\": { }}}",
       {"config", "set-workspace", "ws"},
       "{\n  \"workspace_id\": \"ws\",\n  \"workspace_current_role_ids\": {\n    \"\\u003ck\\u003e\": [],\n"
       "    \"w3\": 1.50,\n    \"w4\": \"\\u00e9\\/\",\n    \"ws\": {}\n  }\n}"},
      {"empty array container is kept",
       "{\"workspace_current_role_ids\": []}",
       {"config", "set-workspace", "ws"},
       "{\n  \"workspace_id\": \"ws\",\n  \"workspace_current_role_ids\": []\n}"},
      {"empty mapping object is left out",
       "{\"workspace_current_role_ids\": {}}",
       {"config", "set-workspace", "ws"},
       "{\n  \"workspace_id\": \"ws\"\n}"},
      {"only null", "null", {"config", "set-api-key", "k"}, "{\n  \"api_key\": \"k\"\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.before);
    CliResult r = Run(c.args);
    if (c.after.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(ReadConfig(), c.before);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadConfig(), c.after);
    }
  }
  // A record with nothing in it is saved as {}.
  WriteConfig("{\"workspace_current_role_ids\": {\"ws\": \"1\"}}");
  EXPECT_EQ(Run({"config", "unset-role", "ws"}).out, "Current role for workspace ws removed.\n");
  EXPECT_EQ(ReadConfig(), "{}");
}

TEST_F(ConfigCommandTest, SetRoleAndUnsetRole) {
  // set-role replaces a malformed container by a mapping of its own.
  WriteConfig("{\"workspace_id\": \"w\", \"workspace_current_role_ids\": [\"ws0\", \"1\"]}");
  CliResult r = Run({"config", "set-role", "ws1", "12"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Current role for workspace ws1 set to: 12\n");
  EXPECT_EQ(ReadConfig(),
            "{\n  \"workspace_id\": \"w\",\n  \"workspace_current_role_ids\": {\n    \"ws1\": \"12\"\n  }\n}");

  // An invalid role is refused before the file is touched.
  r = Run({"config", "set-role", "ws1", "9223372036854775808"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kRoleInvalid);
  EXPECT_EQ(Run({"config", "set-role", "ws2", "9223372036854775807"}).status, 0);
  EXPECT_EQ(Run({"config", "set-role", "ws1", "13"}).status, 0);  // replaces
  const std::string two =
      "{\n  \"workspace_id\": \"w\",\n  \"workspace_current_role_ids\": {\n    \"ws1\": \"13\",\n"
      "    \"ws2\": \"9223372036854775807\"\n  }\n}";
  EXPECT_EQ(ReadConfig(), two);

  r = Run({"config", "unset-role", "ws9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: workspace ws9 has no configured current role\n");
  EXPECT_EQ(ReadConfig(), two);

  r = Run({"config", "unset-role", "ws2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Current role for workspace ws2 removed.\n");
  r = Run({"config", "unset-role", "ws1"});
  EXPECT_EQ(r.out, "Current role for workspace ws1 removed.\n");
  EXPECT_EQ(ReadConfig(), "{\n  \"workspace_id\": \"w\"\n}");  // the last one gone, the member goes
  EXPECT_EQ(Run({"config", "unset-role", "ws1"}).err, "Error: workspace ws1 has no configured current role\n");

  // A malformed container is removed whatever workspace is named.
  WriteConfig("{\"workspace_current_role_ids\": 7, \"api_key\": \"k\"}");
  r = Run({"config", "unset-role", "anything"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Malformed workspace current role mappings removed.\n");
  EXPECT_EQ(ReadConfig(), "{\n  \"api_key\": \"k\"\n}");
}

TEST_F(ConfigCommandTest, ShowListsRoleIssuesWithoutRevealingInvalidValues) {
  WriteConfig("{\"workspace_current_role_ids\": {\"ws3\": 5, \"ws2\": \"+7\", \"ws1\": \"12\"}}");
  CliResult r = Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Config file: " + ConfigPath() +
                       "\n"
                       "  endpoint:     (not set, use -endpoint or dux-cli config set-endpoint <url>)\n"
                       "  api_key:      (not set, use -api-key or dux-cli config set-api-key <key>)\n"
                       "  workspace_id: (not set, use: dux-cli config set-workspace <id>)\n"
                       "  workspace_current_role_ids:\n"
                       "    ws1: 12\n"
                       "    ws2: <redacted> [invalid: role ID must not include a sign]\n"
                       "    ws3: <redacted> [invalid: role ID must be a JSON string containing a canonical positive "
                       "int64 decimal]\n");
  EXPECT_EQ(Run({"config", "show", "extra", "words"}).out, r.out) << "positional arguments are ignored";

  WriteConfig("{\"workspace_current_role_ids\": [1, 2]}");
  r = Run({"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  workspace_id: (not set, use: dux-cli config set-workspace <id>)\n"
                       "  workspace_current_role_ids: (invalid: must be a JSON object containing workspace-to-Role "
                       "mappings)\n"
                       "    fix: dux-cli config set-role <workspace-id> <valid-role-id> or dux-cli config unset-role "
                       "<workspace-id>\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("<workspace-id>\n"));
}

TEST_F(ConfigCommandTest, InvalidMappingsStopServiceCommandsButNotConfig) {
  WriteConfig("{\"workspace_current_role_ids\": {\"ws-b\": \"7\", \"ws-a\": \"0x1F\", \"\": \"5\"}}");
  const std::string role_error = "Error: invalid current role configuration in " + ConfigPath() +
                                 ":\n"
                                 "  workspace \"\", role \"5\": workspace ID must not be empty\n"
                                 "    fix: dux-cli config set-role \"\" <valid-role-id> or dux-cli config unset-role "
                                 "\"\"\n"
                                 "  workspace \"ws-a\", role \"<redacted>\": role ID must not have leading zeros\n"
                                 "    fix: dux-cli config set-role \"ws-a\" <valid-role-id> or dux-cli config "
                                 "unset-role \"ws-a\"\n"
                                 "No request was sent.\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"workspace", "list"}, {"no-such-group"}, {"catalog", "list"}}) {
    SCOPED_TRACE(args[0]);
    CliResult r = RunAPI(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, role_error);
  }
  // Even without credentials, the role error comes first.
  EXPECT_EQ(Run({"workspace", "list"}).err, role_error);
  EXPECT_TRUE(server.requests().empty());

  // The config group still runs and repairs the file.
  EXPECT_EQ(Run({"config", "show"}).status, 0);
  EXPECT_EQ(Run({"config", "unset-role", ""}).status, 0);
  EXPECT_EQ(Run({"config", "set-role", "ws-a", "31"}).status, 0);
  EXPECT_EQ(ReadConfig(), "{\n  \"workspace_current_role_ids\": {\n    \"ws-a\": \"31\",\n    \"ws-b\": \"7\"\n  }\n}");
  CliResult r = Run({"no-such-group"});
  EXPECT_EQ(r.err, "Error: api-key is required (use -api-key or set in ~/.dux-cli.json)\n");

  // A malformed container gives only the container lines.
  WriteConfig("{\"workspace_current_role_ids\": \"ws-a=3\"}");
  r = RunAPI({"workspace", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: invalid current role configuration in " + ConfigPath() +
                       ":\n"
                       "  workspace_current_role_ids: must be a JSON object containing workspace-to-Role mappings\n"
                       "    fix: dux-cli config set-role <workspace-id> <valid-role-id> or dux-cli config unset-role "
                       "<workspace-id>\n"
                       "No request was sent.\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ConfigCommandTest, UnreadableOrInvalidFilesStopEveryCommand) {
  struct Case {
    std::string name;
    std::string content;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{endpoint", "invalid character 'e' looking for beginning of object key string"},
      {"empty file", "", "unexpected end of JSON input"},
      {"trailing data", "{} {}", "invalid character '{' after top-level value"},
      {"not an object", "[1]", "json: cannot unmarshal array into config of type object"},
      {"text member not a string", "{\"endpoint\": 5}",
       "json: cannot unmarshal number into config field endpoint of type string"},
      {"case-insensitive member not a string", "{\"Workspace_ID\": true}",
       "json: cannot unmarshal bool into config field workspace_id of type string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.content);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"config", "show"}, {"config", "set-role", "ws", "1"}, {"workspace", "list"}}) {
      CliResult r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error loading config: " + c.message + "\n");
    }
    EXPECT_EQ(ReadConfig(), c.content);
  }

  fs::remove(ConfigPath());
  fs::create_directory(ConfigPath());
  CliResult r = Run({"config", "show"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error loading config: read " + ConfigPath() + ": is a directory\n");
}

// The path of a load error comes from HOME: a control character in it is
// escaped as in every other error, so it cannot drive the terminal.
TEST_F(ConfigCommandTest, LoadErrorEscapesControlCharacters) {
  const std::string home = fs::path(ConfigPath()).parent_path().string() + "/a\x1b[2Jb";
  fs::create_directories(home + "/.dux-cli.json");
  setenv("HOME", home.c_str(), 1);
  CliResult r = Run({"workspace", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error loading config: read " + fs::path(ConfigPath()).parent_path().string() +
                       "/a\\x1b[2Jb/.dux-cli.json: is a directory\n");
}

}  // namespace
}  // namespace dux::testing
