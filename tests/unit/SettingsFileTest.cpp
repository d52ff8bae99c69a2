#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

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

void ExpectWriteFailureNaming(const std::string& iniPath, const std::string& fullPath) {
  try {
    WriteSettings(iniPath, kWritten);
    ADD_FAILURE() << "no SettingsWriteError for " << iniPath;
  } catch (const SettingsWriteError& error) {
    EXPECT_EQ(std::string(error.what()), fullPath + " に書き込めません");
    EXPECT_EQ(error.path(), fullPath);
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
    ExpectWriteFailureNaming(lockedIni.string(), lockedIni.string());
  }
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(ReadBytes(lockedIni), old);
  EXPECT_EQ(EntriesIn(locked), std::vector<std::string>{kSettingsFileName});
}

TEST_F(SettingsFileTest, PlacesNobodyCanWriteFailWithTheFullPath) {
  WriteBytes(root / "plain-file", "not a directory");
  const fs::path underAFile = root / "plain-file" / kSettingsFileName;
  ExpectWriteFailureNaming(underAFile.string(), underAFile.string());
  ExpectWriteFailureNaming("/proc/WiiTarvo_QZ.ini", "/proc/WiiTarvo_QZ.ini");
  EXPECT_EQ(ReadBytes(root / "plain-file"), "not a directory");
}

TEST_F(SettingsFileTest, ARelativePathFailsWithTheFullPath) {
  WriteBytes(root / "plain-file", "not a directory");
  ScopedWorkingDirectory inRoot(root);
  ExpectWriteFailureNaming("plain-file/WiiTarvo_QZ.ini",
                           (root / "plain-file" / kSettingsFileName).string());
}

TEST_F(SettingsFileTest, AFullDiskLeavesTheOldFileWhole) {
  const std::string old = "[SET1]\nC1_00=0\nC1_01=1\nC2_01=/old\n";
  WriteBytes(ini, old);
  {
    ScopedFileSizeLimit diskFullAfter(16);
    ExpectWriteFailureNaming(ini.string(), ini.string());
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
    ExpectWriteFailureNaming(ini.string(), ini.string());
  }
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(ini), old);
}

// --- where the file lives ---

TEST_F(SettingsFileTest, LivesBesideAProgramWhoseDirectoryIsWritable) {
  const fs::path programDirectory = MakeDirectory("bin");
  const fs::path program = programDirectory / "WiiTarvo_QZ";
  EXPECT_EQ(SettingsFilePath(program.string()), (programDirectory / kSettingsFileName).string());
  EXPECT_TRUE(fs::is_empty(programDirectory));
}

TEST_F(SettingsFileTest, LivesInTheUserConfigDirectoryWhenTheProgramsDirectoryIsNotWritable) {
  const fs::path config = MakeDirectory("config");
  fs::permissions(config, fs::perms::all);
  ScopedEnvironment configHome("XDG_CONFIG_HOME", config.string());
  const std::string expected = (config / "WiiTarvo_QZ" / kSettingsFileName).string();

  EXPECT_EQ(SettingsFilePath("/proc/self/WiiTarvo_QZ"), expected);

  const fs::path locked = MakeDirectory("locked-bin");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  ScopedUnprivilegedFileAccess unprivileged;
  const std::string path = SettingsFilePath((locked / "WiiTarvo_QZ").string());
  EXPECT_EQ(path, expected);
  // The configuration directory may not exist yet; writing makes it, reading finds it there.
  WriteSettings(path, kWritten);
  EXPECT_EQ(ReadSettings(path, kDefaults), kWritten);
}

TEST_F(SettingsFileTest, TheWorkingDirectoryDoesNotMoveTheFile) {
  const fs::path programDirectory = MakeDirectory("bin");
  const fs::path elsewhere = MakeDirectory("elsewhere");
  const fs::path program = programDirectory / "WiiTarvo_QZ";
  std::string pathFromProgramDirectory;
  {
    ScopedWorkingDirectory there(programDirectory);
    pathFromProgramDirectory = SettingsFilePath(program.string());
    WriteSettings(pathFromProgramDirectory, kWritten);
  }
  ScopedWorkingDirectory there(elsewhere);
  EXPECT_EQ(SettingsFilePath(program.string()), pathFromProgramDirectory);
  EXPECT_EQ(ReadSettings(SettingsFilePath(program.string()), kDefaults), kWritten);
  WriteSettings(SettingsFilePath(program.string()), {0, 1, "/next"});
  EXPECT_EQ(ReadSettings(pathFromProgramDirectory, kDefaults), (StoredSettings{0, 1, "/next"}));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
