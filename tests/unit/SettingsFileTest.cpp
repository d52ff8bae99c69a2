#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/SettingsFolder.h"
#include "shell/IniText.h"
#include "shell/SettingsFile.h"

namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

const StoredSettings kDefaults{7, 8, "/default/globe"};
const StoredSettings kWritten{1, 0, "/opt/globe"};

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> EntriesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Root writes through permission bits; this thread drops to "nobody" for file access only, so a
// read-only directory refuses it the way it refuses an ordinary user.
class ScopedUnprivilegedFileAccess {
 public:
  ScopedUnprivilegedFileAccess() : wasRoot_(::geteuid() == 0) {
    if (wasRoot_) ::setfsuid(65534);
  }
  ~ScopedUnprivilegedFileAccess() {
    if (wasRoot_) ::setfsuid(0);
  }

 private:
  bool wasRoot_;
};

class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~ScopedWorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// Any write past `bytes` fails as it would on a full disk; root is held to this limit too.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary.isValid());
    // Lets the unprivileged file access reach the directories that the tests lock.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  fs::path MakeDirectory(const std::string& name) {
    fs::create_directory(root / name);
    return root / name;
  }

  QTemporaryDir temporary;
  fs::path root{temporary.path().toStdString()};
  fs::path ini{root / kSettingsFileName};
};

// --- numbers ---

TEST(SettingsIntegerText, ReadsHexAfterZeroXAndSignedDecimalOtherwise) {
  const std::vector<std::pair<std::string, int>> cases = {{"0x1", 1},
                                                          {"0X1f", 31},
                                                          {"0x00000010", 16},
                                                          {"0xFFFFFFFF", -1},
                                                          {"0x7fffffff", INT_MAX},
                                                          {"0", 0},
                                                          {"2", 2},
                                                          {"-5", -5},
                                                          {"+7", 7},
                                                          {"007", 7},
                                                          {"-0", 0},
                                                          {"2147483647", INT_MAX},
                                                          {"-2147483648", INT_MIN}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ini::ParseInteger(text), expected) << "text: " << text;
  }
}

TEST(SettingsIntegerText, RejectsEverythingThatIsNotAWholeNumber) {
  const std::vector<std::string> texts = {
      "",    "abc", "1x",  "0x",  "0X",         "0xZZ",        "0x1G",        "0x-1", "-",   "+",
      "--1", "+-1", "1.0", "1 2", "2147483648", "-2147483649", "0x100000000", "x1",   "1\0"s};
  for (const auto& text : texts) {
    EXPECT_EQ(ini::ParseInteger(text), std::nullopt) << "text: " << text;
  }
}

TEST(SettingsListIndex, OnlyZeroAndOneSelectAnEntry) {
  const std::vector<std::pair<int, int>> cases = {{0, 0},   {1, 1},        {-1, -1},     {2, -1},
                                                  {-5, -1}, {INT_MAX, -1}, {INT_MIN, -1}};
  for (const auto& [stored, index] : cases) {
    EXPECT_EQ(ListIndexFromStored(stored), index) << "stored: " << stored;
  }
}

// --- reading ---

TEST_F(SettingsFileTest, NoFileGivesTheDefaults) {
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults), kDefaults);
  EXPECT_FALSE(fs::exists(ini));
}

TEST_F(SettingsFileTest, ADirectoryInPlaceOfTheFileGivesTheDefaults) {
  fs::create_directory(ini);
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults), kDefaults);
}

struct ReadCase {
  const char* name;
  std::string content;
  StoredSettings expected;
};

TEST_F(SettingsFileTest, ReadsEachKeyOrKeepsItsDefault) {
  const std::vector<ReadCase> cases = {
      {"all three", "[SET1]\nC1_00=0x1\nC1_01=2\nC2_01=/opt/x\n", {1, 2, "/opt/x"}},
      {"negative stays as stored", "[SET1]\nC1_00=-5\nC1_01=-1\n", {-5, -1, "/default/globe"}},
      {"not numbers", "[SET1]\nC1_00=abc\nC1_01=0xZZ\n", {7, 8, "/default/globe"}},
      {"empty numbers", "[SET1]\nC1_00=\nC1_01=0x\n", {7, 8, "/default/globe"}},
      {"trailing junk", "[SET1]\nC1_00=1x\nC1_01=1\n", {7, 1, "/default/globe"}},
      {"empty text is a value", "[SET1]\nC2_01=\n", {7, 8, ""}},
      {"one key missing", "[SET1]\nC1_00=1\nC2_01=/p\n", {1, 8, "/p"}},
      {"names ignore case", "[set1]\nc1_00=1\nC1_01=0\nc2_01=/lower\n", {1, 0, "/lower"}},
      {"blanks around names and values",
       "  [ SET1 ]  \n\t C1_00 =  1 \t\n C2_01 =  /a b  \n",
       {1, 8, "/a b"}},
      {"CRLF endings", "[SET1]\r\nC1_00=1\r\nC2_01=/crlf\r\n", {1, 8, "/crlf"}},
      {"last line without line break", "[SET1]\nC2_01=/end", {7, 8, "/end"}},
      {"only the first = separates", "[SET1]\nC2_01=a=b\n", {7, 8, "a=b"}},
      {"UTF-8 text", "[SET1]\nC2_01=/home/ユーザー/地球\n", {7, 8, "/home/ユーザー/地球"}},
      {"byte order mark", "\xEF\xBB\xBF[SET1]\nC1_00=1\n", {1, 8, "/default/globe"}},
      {"first key wins", "[SET1]\nC1_00=1\nC1_00=0\n", {1, 8, "/default/globe"}},
      {"first section wins", "[SET1]\nC1_00=1\n[SET1]\nC1_00=0\n", {1, 8, "/default/globe"}},
      {"keys of other sections do not count",
       "[OTHER]\nC1_00=1\nC2_01=/no\n[SET1]\nC1_01=1\n[NEXT]\nC1_00=0\n",
       {7, 1, "/default/globe"}},
      {"comments do not count", "[SET1]\n;C1_00=1\n#C2_01=/no\n", {7, 8, "/default/globe"}},
      {"a key without = is no entry", "[SET1]\nC2_01\n", {7, 8, "/default/globe"}},
      {"no section", "C1_00=1\nC2_01=/no\n", {7, 8, "/default/globe"}},
  };
  for (const auto& [name, content, expected] : cases) {
    WriteBytes(ini, content);
    EXPECT_EQ(ReadSettings(ini.string(), kDefaults), expected) << name;
  }
}

TEST_F(SettingsFileTest, AnyBytesReadWithoutHarmAndStillTakeAWrite) {
  std::mt19937 random(20240611);
  std::vector<std::string> contents = {
      "\0\0\0[SET1]\0C1_00=1\0"s,
      std::string(4 << 20, 'x'),
      "[SET1]\nC2_01=" + std::string(1 << 20, 'p'),
      "[",
      "=",
      "]\n[\n[]\n=\n==\n\r\r\r",
      "[SET1",
  };
  for (int i = 0; i < 20; ++i) {
    std::string bytes(random() % 4096, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random() % 256);
    contents.push_back(bytes);
  }
  for (size_t i = 0; i < contents.size(); ++i) {
    WriteBytes(ini, contents[i]);
    (void)ReadSettings(ini.string(), kDefaults);
    WriteSettings(ini.string(), kWritten);
    EXPECT_EQ(ReadSettings(ini.string(), kDefaults), kWritten) << "content #" << i;
  }
}

TEST_F(SettingsFileTest, ReconnectingIsOffOnlyForAStoredZero) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[SET1]\nC3_00=0\n", false}, {"[SET1]\nC3_00=0x0\n", false}, {"[SET1]\nC3_00=1\n", true},
      {"[SET1]\nC3_00=2\n", true},  {"[SET1]\nC3_00=-1\n", true},   {"[SET1]\nC3_00=off\n", true},
      {"[SET1]\nC3_00=\n", true},   {"[SET1]\nC1_00=1\n", true},    {"[OTHER]\nC3_00=0\n", true},
  };
  for (const auto& [content, on] : cases) {
    WriteBytes(ini, content);
    EXPECT_EQ(ReadSettings(ini.string(), kDefaults).autoReconnect, on) << content;
  }
  fs::remove(ini);
  WriteSettings(ini.string(), {1, 0, "/opt/globe", false});
  EXPECT_EQ(ReadBytes(ini), "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=0\n");
}

// --- writing ---

TEST_F(SettingsFileTest, ANewFileHoldsTheSectionAndTheFourKeysInOrder) {
  WriteSettings(ini.string(), {-1, -1, "/opt/google/earth/pro/google-earth-pro"});
  EXPECT_EQ(ReadBytes(ini),
            "[SET1]\nC1_00=-1\nC1_01=-1\nC2_01=/opt/google/earth/pro/google-earth-pro\nC3_00=1\n");
}

struct WriteCase {
  const char* name;
  std::string before;
  std::string after;
};

TEST_F(SettingsFileTest, ChangesOnlyItsOwnLinesAndKeepsEveryOtherByte) {
  const std::vector<WriteCase> cases = {
      {"empty file", "", "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n"},
      {"keys replaced in place, other lines untouched",
       "; top\n[Other]\nC1_00=9\n\n[SET1]\n# note\nC2_01=/old\nC1_01=5\nC1_00=4\n  Extra = keep  \n"
       "\n; next\n[Tail]\nx=1",
       "; top\n[Other]\nC1_00=9\n\n[SET1]\n# note\nC2_01=/opt/globe\nC1_01=0\nC1_00=1\n"
       "  Extra = keep  \nC3_00=1\n\n; next\n[Tail]\nx=1"},
      {"missing keys follow the section's last key",
       "[SET1]\nExtra=1\nunknown line\n\n; about Tail\n[Tail]\n",
       "[SET1]\nExtra=1\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\nunknown line\n\n; about "
       "Tail\n[Tail]\n"},
      {"CRLF file stays CRLF", "[SET1]\r\nC1_00=0\r\n\r\n[B]\r\nk=v\r\n",
       "[SET1]\r\nC1_00=1\r\nC1_01=0\r\nC2_01=/opt/globe\r\nC3_00=1\r\n\r\n[B]\r\nk=v\r\n"},
      {"missing section after a last line without line break", "[A]\r\nk=v",
       "[A]\r\nk=v\r\n[SET1]\r\nC1_00=1\r\nC1_01=0\r\nC2_01=/opt/globe\r\nC3_00=1\r\n"},
      {"section header as the last line without line break", "[SET1]",
       "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n"},
      {"last key line without line break", "[SET1]\nC1_01=1",
       "[SET1]\nC1_01=0\nC1_00=1\nC2_01=/opt/globe\nC3_00=1\n"},
      {"names found whatever their case", "[set1]\nc1_00 = 5\n",
       "[set1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n"},
      {"only the first of duplicated sections and keys",
       "[SET1]\nC1_00=5\nC1_00=6\n[SET1]\nC1_00=7\n",
       "[SET1]\nC1_00=1\nC1_00=6\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n[SET1]\nC1_00=7\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[SET1]\nC1_00=0\n",
       "\xEF\xBB\xBF[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n"},
      {"odd bytes elsewhere kept", "[X]\nk=\0\xff\r\n"s,
       "[X]\nk=\0\xff\r\n[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n"s},
  };
  for (const auto& [name, before, after] : cases) {
    WriteBytes(ini, before);
    WriteSettings(ini.string(), kWritten);
    EXPECT_EQ(ReadBytes(ini), after) << name;
    EXPECT_EQ(ReadSettings(ini.string(), kDefaults), kWritten) << name;
  }
}

TEST_F(SettingsFileTest, ALineBreakOrEqualsSignInTheTextCannotCreateOtherKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a\nC1_00=0", "/a"},      {"/a\r\n[SET1]\r\nC1_01=1", "/a"},
      {"/a\rC1_01=1", "/a"},      {"\nC1_00=0", ""},
      {"/a\n[OTHER]\nk=v", "/a"}, {"C1_00=0", "C1_00=0"},
      {"[SET1]", "[SET1]"},       {"a=b=c", "a=b=c"},
  };
  for (const auto& [launcherPath, readBack] : cases) {
    WriteSettings(ini.string(), {1, 0, launcherPath});
    EXPECT_EQ(ReadSettings(ini.string(), kDefaults), (StoredSettings{1, 0, readBack}))
        << "text: " << launcherPath;
    EXPECT_EQ(ReadBytes(ini), "[SET1]\nC1_00=1\nC1_01=0\nC2_01=" + readBack + "\nC3_00=1\n")
        << "text: " << launcherPath;
  }
}

// A launcher path comes back as it was written, blanks at its ends and quotes included (the value
// in quotes, which Windows' profile functions take off too). One that did not change keeps its
// line as the file had it: blanks around it, quotes put by hand, bytes that are no UTF-8.
TEST_F(SettingsFileTest, TheLauncherPathComesBackAsWrittenAndAnUnchangedOneKeepsItsLine) {
  struct PathCase {
    const char* name;
    std::string before;
    std::string path;
    std::string after;
  };
  const std::string keys = "C1_00=1\nC1_01=0\n";
  const std::string longPath = "/" + std::string(40000, 'p');
  const std::vector<PathCase> cases = {
      {"blanks at both ends", "", " /opt/globe ",
       "[SET1]\n" + keys + "C2_01=\" /opt/globe \"\nC3_00=1\n"},
      {"a tab at its end", "", "/opt/globe\t",
       "[SET1]\n" + keys + "C2_01=\"/opt/globe\t\"\nC3_00=1\n"},
      {"quotes of its own around it", "", "'/opt/globe'",
       "[SET1]\n" + keys + "C2_01=\"'/opt/globe'\"\nC3_00=1\n"},
      {"a quote at one end only", "", "\"/opt/globe",
       "[SET1]\n" + keys + "C2_01=\"/opt/globe\nC3_00=1\n"},
      {"unchanged, blanks around it", "[SET1]\nC2_01 =  /a b  \n", "/a b",
       "[SET1]\nC2_01 =  /a b  \n" + keys + "C3_00=1\n"},
      {"unchanged, quoted by hand", "[SET1]\r\nC2_01=\"/opt/globe\"\r\n", "/opt/globe",
       "[SET1]\r\nC2_01=\"/opt/globe\"\r\nC1_00=1\r\nC1_01=0\r\nC3_00=1\r\n"},
      {"unchanged, Latin-1 bytes", "[SET1]\nC2_01=/home/jos\xE9/globe\n", "/home/jos\xE9/globe",
       "[SET1]\nC2_01=/home/jos\xE9/globe\n" + keys + "C3_00=1\n"},
      {"unchanged, very long", "[SET1]\nC2_01=" + longPath + "\n", longPath,
       "[SET1]\nC2_01=" + longPath + "\n" + keys + "C3_00=1\n"},
      {"changed", "[SET1]\nC2_01 =  /old  \n", "/new", "[SET1]\nC2_01=/new\n" + keys + "C3_00=1\n"},
  };
  for (const PathCase& c : cases) {
    if (c.before.empty())
      fs::remove(ini);
    else
      WriteBytes(ini, c.before);
    WriteSettings(ini.string(), {1, 0, c.path});
    EXPECT_TRUE(ReadBytes(ini) == c.after) << c.name << ":\n" << ReadBytes(ini).substr(0, 200);
    EXPECT_TRUE(ReadSettings(ini.string(), kDefaults).launcherPath == c.path)
        << c.name << ": read back as \""
        << ReadSettings(ini.string(), kDefaults).launcherPath.substr(0, 200) << "\"";
  }
}

TEST_F(SettingsFileTest, KeepsTheFilesPermissions) {
  WriteBytes(ini, "[SET1]\n");
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteSettings(ini.string(), kWritten);
  EXPECT_EQ(fs::status(ini).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SettingsFileTest, LeavesNoTemporaryFileBehind) {
  WriteSettings(ini.string(), kWritten);
  WriteSettings(ini.string(), kDefaults);
  EXPECT_EQ(EntriesIn(root), std::vector<std::string>{kSettingsFileName});
}

// --- write failures ---

// The window shows the full path and the reason of the system's code; the failure keeps the call
// and the code for the log.
void ExpectWriteFailureNaming(const std::string& iniPath, const std::string& fullPath, int code,
                              const std::string& reason) {
  try {
    WriteSettings(iniPath, kWritten);
    ADD_FAILURE() << "no SystemFailure for " << iniPath;
  } catch (const SystemFailure& error) {
    EXPECT_EQ(ShownText(error), fullPath + " に書き込めません: " + reason) << error.what();
    EXPECT_EQ(error.error().object, fullPath);
    EXPECT_EQ(error.error().code, code) << error.what();
  }
}

TEST_F(SettingsFileTest, ADirectoryWithoutWritePermissionFailsAndLeavesTheOldFile) {
  const fs::path locked = MakeDirectory("locked");
  const fs::path lockedIni = locked / kSettingsFileName;
  const std::string old = "[SET1]\nC1_00=0\n; mine\n";
  WriteBytes(lockedIni, old);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  {
    ScopedUnprivilegedFileAccess unprivileged;
    ExpectWriteFailureNaming(lockedIni.string(), lockedIni.string(), EACCES, "権限がありません");
  }
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(ReadBytes(lockedIni), old);
  EXPECT_EQ(EntriesIn(locked), std::vector<std::string>{kSettingsFileName});
}

TEST_F(SettingsFileTest, PlacesNobodyCanWriteFailWithTheFullPath) {
  WriteBytes(root / "plain-file", "not a directory");
  const fs::path underAFile = root / "plain-file" / kSettingsFileName;
  ExpectWriteFailureNaming(underAFile.string(), underAFile.string(), ENOTDIR,
                           "(" + SystemErrorText(ENOTDIR) + ")");
  ExpectWriteFailureNaming("/proc/WiiTarvo_QZ.ini", "/proc/WiiTarvo_QZ.ini", ENOENT,
                           "見つかりません");
  EXPECT_EQ(ReadBytes(root / "plain-file"), "not a directory");
}

TEST_F(SettingsFileTest, ARelativePathFailsWithTheFullPath) {
  WriteBytes(root / "plain-file", "not a directory");
  ScopedWorkingDirectory inRoot(root);
  ExpectWriteFailureNaming("plain-file/WiiTarvo_QZ.ini",
                           (root / "plain-file" / kSettingsFileName).string(), ENOTDIR,
                           "(" + SystemErrorText(ENOTDIR) + ")");
}

TEST_F(SettingsFileTest, AFullDiskLeavesTheOldFileWhole) {
  const std::string old = "[SET1]\nC1_00=0\nC1_01=1\nC2_01=/old\n";
  WriteBytes(ini, old);
  {
    ScopedFileSizeLimit diskFullAfter(16);
    ExpectWriteFailureNaming(ini.string(), ini.string(), EFBIG, "(" + SystemErrorText(EFBIG) + ")");
  }
  EXPECT_EQ(ReadBytes(ini), old);
  EXPECT_EQ(EntriesIn(root), std::vector<std::string>{kSettingsFileName});
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNotOverwritten) {
  const std::string old = "[SET1]\nC1_00=0\n[Keep]\nthis=too\n";
  WriteBytes(ini, old);
  fs::permissions(ini, fs::perms::none);
  fs::permissions(root, fs::perms::all);  // only the file is closed, not its directory
  {
    ScopedUnprivilegedFileAccess unprivileged;
    ExpectWriteFailureNaming(ini.string(), ini.string(), EACCES, "権限がありません");
  }
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(ini), old);
}

// --- links ---

// Dotfile managers keep ~/.config's files as links. A write goes through the link to the file it
// names, dangling or not, and the link stays; a refused write would keep the program from
// closing at all.
TEST_F(SettingsFileTest, ALinkInPlaceOfTheFileIsWrittenThroughAndStays) {
  const fs::path elsewhere = MakeDirectory("elsewhere");
  const fs::path target = elsewhere / "target";
  struct LinkCase {
    const char* name;
    std::optional<std::string> targetBefore;  // nullopt: a dangling link
    fs::path linkText;
  };
  const std::vector<LinkCase> cases = {
      {"a link to a file", "[SET1]\nC1_00=0\n[Mine]\nk=v\n", target},
      {"a dangling link", std::nullopt, target},
      {"a relative link", "[SET1]\n", fs::path("elsewhere") / "target"},
  };
  for (const LinkCase& c : cases) {
    fs::remove(ini);
    fs::remove(target);
    if (c.targetBefore) WriteBytes(target, *c.targetBefore);
    fs::create_symlink(c.linkText, ini);
    WriteSettings(ini.string(), kWritten);
    EXPECT_TRUE(fs::is_symlink(ini)) << c.name;
    EXPECT_EQ(fs::read_symlink(ini), c.linkText) << c.name;
    EXPECT_EQ(ReadSettings(target.string(), kDefaults), kWritten) << c.name;
    if (c.targetBefore && c.targetBefore->find("[Mine]") != std::string::npos) {
      EXPECT_THAT(ReadBytes(target), ::testing::HasSubstr("[Mine]\nk=v\n")) << c.name;
    }
    EXPECT_EQ(EntriesIn(elsewhere), std::vector<std::string>{"target"}) << c.name;
  }
}

// --- where the file lives ---

constexpr uid_t kNobody = 65534;

// The settings path that a process running as `uid` picks for `program`, worked out in a child
// that has become that user, so that the rule meets real folders as that user meets them.
std::string SettingsFilePathAs(uid_t uid, const fs::path& program) {
  const passwd* user = ::getpwuid(uid);
  const gid_t gid = user ? user->pw_gid : uid;
  int ends[2];
  if (::pipe(ends) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (uid != ::geteuid() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(1);
    }
    const std::string path = SettingsFilePathFor(program.string());
    const auto size = static_cast<ssize_t>(path.size());
    ::_exit(::write(ends[1], path.data(), path.size()) == size ? 0 : 1);
  }
  ::close(ends[1]);
  std::string path;
  char buffer[256];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) path.append(buffer, got);
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : "<the child failed>";
}

class SettingsPlaceTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "giving folders to another user needs root";
  }

  fs::path FolderOf(uid_t owner, fs::perms mode, const std::string& name,
                    std::optional<gid_t> group = std::nullopt) {
    const fs::path folder = MakeDirectory(name);
    EXPECT_EQ(::chown(folder.c_str(), owner, group.value_or(owner)), 0);
    fs::permissions(folder, mode);
    return folder;
  }

  fs::path configHome{root / "config-home"};
  ScopedEnvironment useConfigHome{"XDG_CONFIG_HOME", configHome.string()};
  std::string inConfigFolder{(configHome / "WiiTarvo_QZ" / kSettingsFileName).string()};
};

struct FolderCase {
  const char* name;
  uid_t owner;
  fs::perms mode;
  bool reachedThroughALink;
  bool besideProgram;
  std::optional<gid_t> group = std::nullopt;  // the owner's number when not given
};

TEST_F(SettingsPlaceTest, BesideTheProgramOnlyInAFolderThatTheUserAloneCanWrite) {
  using fs::perms;
  const perms rwxr_xr_x = perms::owner_all | perms::group_read | perms::group_exec |
                          perms::others_read | perms::others_exec;
  const std::vector<FolderCase> cases = {
      {"the user's own folder", kNobody, rwxr_xr_x, false, true},
      {"the user's own private folder", kNobody, perms::owner_all, false, true},
      {"someone else's folder", 0, rwxr_xr_x, false, false},
      {"someone else's folder that anyone can write", 0, perms::all, false, false},
      {"the user's folder that root's group can write", kNobody, rwxr_xr_x | perms::group_write,
       false, false, 0},
      {"the user's folder that others can write", kNobody, rwxr_xr_x | perms::others_write, false,
       false},
      {"the user's folder without write permission", kNobody, rwxr_xr_x & ~perms::owner_write,
       false, false},
      {"a link to the user's own folder", kNobody, rwxr_xr_x, true, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const FolderCase& c = cases[i];
    const fs::path folder = FolderOf(c.owner, c.mode, "bin" + std::to_string(i), c.group);
    fs::path programFolder = folder;
    if (c.reachedThroughALink) {
      programFolder = root / ("link" + std::to_string(i));
      fs::create_directory_symlink(folder, programFolder);
      ASSERT_EQ(::lchown(programFolder.c_str(), kNobody, kNobody), 0);
    }
    const std::string expected =
        c.besideProgram ? (programFolder / kSettingsFileName).string() : inConfigFolder;
    EXPECT_EQ(SettingsFilePathAs(kNobody, programFolder / "WiiTarvo_QZ"), expected) << c.name;
    EXPECT_TRUE(fs::is_empty(folder)) << c.name << ": the probe file was left behind";
  }
}

// A user of this machine whose primary group is a private group, as every user that Debian's and
// Ubuntu's adduser makes has; root aside.
struct PrivateGroupUser {
  uid_t uid;
  gid_t gid;
  std::string name;
};

std::optional<PrivateGroupUser> UserWithAPrivateGroup() {
  std::vector<PrivateGroupUser> users;
  ::setpwent();
  while (const passwd* user = ::getpwent())
    if (user->pw_uid != 0) users.push_back({user->pw_uid, user->pw_gid, user->pw_name});
  ::endpwent();
  for (const PrivateGroupUser& user : users)
    if (PrivateGroupOf(user.uid) == user.gid) return user;
  return std::nullopt;
}

TEST(SettingsPrivateGroup, IsTheUsersOwnNamedGroupWithNobodyElseInIt) {
  EXPECT_EQ(PrivateGroupOf(0), std::optional<unsigned>(0)) << "root's group is root's alone";
  const group* nobodysGroup = ::getgrgid(kNobody);
  if (nobodysGroup && std::string(nobodysGroup->gr_name) != "nobody") {
    EXPECT_EQ(PrivateGroupOf(kNobody), std::nullopt)
        << "nobody's group is " << nobodysGroup->gr_name;
  }
  EXPECT_EQ(PrivateGroupOf(4000000000u), std::nullopt) << "no such user";
}

// Debian and Ubuntu make a user's files with umask 002, so each folder the user makes can be
// written by the user's private group, which holds the user alone.
TEST_F(SettingsPlaceTest, AFolderThatOnlyTheUsersPrivateGroupMayWriteIsTheUsers) {
  const std::optional<PrivateGroupUser> user = UserWithAPrivateGroup();
  if (!user) GTEST_SKIP() << "no user with a private group on this machine";
  using fs::perms;
  const perms rwxrwxr_x =
      perms::owner_all | perms::group_all | perms::others_read | perms::others_exec;
  struct GroupCase {
    const char* name;
    gid_t group;
    perms mode;
    bool besideProgram;
  };
  const std::vector<GroupCase> cases = {
      {"the private group may write", user->gid, rwxrwxr_x, true},
      {"the private group and others may write", user->gid, perms::all, false},
      {"another group may write", kNobody, rwxrwxr_x, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const GroupCase& c = cases[i];
    const fs::path folder = FolderOf(user->uid, c.mode, "bin" + std::to_string(i), c.group);
    const std::string expected =
        c.besideProgram ? (folder / kSettingsFileName).string() : inConfigFolder;
    EXPECT_EQ(SettingsFilePathAs(user->uid, folder / "WiiTarvo_QZ"), expected)
        << c.name << " (user " << user->name << ")";
  }
}

// A program installed for everyone lives in a folder that root owns; run with sudo it must not
// write beside itself, and root's own folder is no exception.
TEST_F(SettingsPlaceTest, RootKeepsItsSettingsInItsConfigFolder) {
  const fs::path folder = FolderOf(0, fs::perms::owner_all, "bin");
  EXPECT_EQ(SettingsFilePathAs(0, folder / "WiiTarvo_QZ"), inConfigFolder);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SettingsPlaceTest, TheWorkingDirectoryDoesNotMoveTheFile) {
  const fs::perms open = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
  const fs::path programFolder = FolderOf(kNobody, open, "bin");
  const fs::path elsewhere = FolderOf(kNobody, open, "elsewhere");
  const std::string expected = (programFolder / kSettingsFileName).string();
  {
    ScopedWorkingDirectory there(programFolder);
    EXPECT_EQ(SettingsFilePathAs(kNobody, "WiiTarvo_QZ"), expected);
  }
  ScopedWorkingDirectory there(elsewhere);
  EXPECT_EQ(SettingsFilePathAs(kNobody, "../bin/WiiTarvo_QZ"), expected);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(SettingsFileTest, TheConfigFolderFollowsXdgConfigHomeWhenItIsAbsolute) {
  ScopedEnvironment home("HOME", (root / "home").string());
  const std::string underHome = (root / "home" / ".config" / "WiiTarvo_QZ").string();
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {(root / "xdg").string(), (root / "xdg" / "WiiTarvo_QZ").string()},
      {"relative/config", underHome},
      {"", underHome},
      {std::nullopt, underHome},
  };
  for (const auto& [configHome, expected] : cases) {
    ScopedEnvironment set("XDG_CONFIG_HOME", configHome.value_or(""));
    if (!configHome) ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserSettingsFolder(), expected) << configHome.value_or("<unset>");
  }
}

TEST_F(SettingsFileTest, MissingFoldersAreMadeForTheUserAlone) {
  const fs::path configHome = root / "config-home";
  const fs::path folder = configHome / "WiiTarvo_QZ";
  const mode_t previousMask = ::umask(0);  // would leave a folder open to all
  WriteSettings((folder / kSettingsFileName).string(), kWritten);
  ::umask(previousMask);
  EXPECT_EQ(fs::status(configHome).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(ReadSettings((folder / kSettingsFileName).string(), kDefaults), kWritten);
}

}  // namespace

namespace {
// The layout the keys follow: C4_00, after the four keys of old. A file without it keeps none,
// so a file carried over stays as it was until the user picks a layout.
TEST_F(SettingsFileTest, TheLayoutComesBackAsWrittenAfterTheFourKeys) {
  StoredSettings marble = kWritten;
  marble.layout = "Marble";
  WriteSettings(ini.string(), marble);
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults), marble);
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults).layout, "Marble");
  const std::string bytes = ReadBytes(ini);
  EXPECT_NE(bytes.find("C3_00=1\nC4_00=Marble\n"), std::string::npos) << bytes;

  marble.layout = "GoogleEarth";
  WriteSettings(ini.string(), marble);
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults).layout, "GoogleEarth");
  EXPECT_EQ(ReadBytes(ini).find("Marble"), std::string::npos);
}

TEST_F(SettingsFileTest, AFileWithoutTheLayoutReadsAsNoneAndGetsNoneWritten) {
  WriteBytes(ini, "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n; after\n");
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults).layout, "");
  WriteSettings(ini.string(), {1, 0, "/opt/globe", true, ""});
  EXPECT_EQ(ReadBytes(ini), "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n; after\n");
}

TEST_F(SettingsFileTest, ALayoutValueKeepsItsLineWhileItReadsTheSame) {
  const std::vector<WriteCase> cases = {
      {"unknown value", "[SET1]\nC4_00 =  World Wind  \n[B]\nk=v\n",
       "[SET1]\nC4_00 =  World Wind  \nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n[B]\nk=v\n"},
      {"known value, odd case of the key", "[SET1]\r\nc4_00=Marble\r\n",
       "[SET1]\r\nc4_00=Marble\r\nC1_00=1\r\nC1_01=0\r\nC2_01=/opt/globe\r\nC3_00=1\r\n"},
  };
  for (const WriteCase& c : cases) {
    WriteBytes(ini, c.before);
    StoredSettings read = ReadSettings(ini.string(), kDefaults);
    read.motionSensor = 1;
    read.twoButton = 0;
    read.launcherPath = "/opt/globe";
    WriteSettings(ini.string(), read);
    EXPECT_EQ(ReadBytes(ini), c.after) << c.name;
  }
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults).layout, "Marble");
  WriteBytes(ini, "[SET1]\nC4_00 =  World Wind  \n");
  EXPECT_EQ(ReadSettings(ini.string(), kDefaults).layout, "World Wind");
}
}  // namespace
