#include "platform/SettingsFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr char kProgramFolderName[] = "WiiTarvo_QZ";

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::geteuid())) return entry->pw_dir;
  return "/";
}

// The base directory rules let a relative XDG_CONFIG_HOME count for nothing.
fs::path ConfigHome() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && fs::path(configHome).is_absolute()) return configHome;
  return fs::path(HomeFolder()) / ".config";
}
}  // namespace

FolderFacts LookAtFolder(const std::string& folder) {
  struct stat info = {};
  if (::lstat(folder.c_str(), &info) != 0) return {};
  return {S_ISDIR(info.st_mode), info.st_uid, info.st_gid, (info.st_mode & S_IWGRP) != 0,
          (info.st_mode & S_IWOTH) != 0};
}

std::optional<unsigned> PrivateGroupOf(unsigned uid) {
  std::vector<char> buffer(16384);
  passwd user{};
  passwd* foundUser = nullptr;
  if (::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &foundUser) != 0 || !foundUser)
    return std::nullopt;
  const std::string userName = user.pw_name;
  const gid_t primary = user.pw_gid;
  std::vector<char> groupBuffer(65536);
  group entry{};
  group* foundGroup = nullptr;
  if (::getgrgid_r(primary, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
      !foundGroup || userName != entry.gr_name)
    return std::nullopt;
  for (char** member = entry.gr_mem; member && *member; ++member) {
    if (userName != *member) return std::nullopt;
  }
  return primary;
}

bool CanCreateFilesIn(const std::string& folder) {
  // mkostemp creates with O_EXCL, so a link planted under the probe's name is never followed.
  std::string probe = (fs::path(folder) / ".WiiTarvo_QZ-probe-XXXXXX").string();
  const int descriptor = ::mkostemp(probe.data(), O_CLOEXEC);
  if (descriptor < 0) return false;
  ::unlink(probe.c_str());
  ::close(descriptor);
  return true;
}

std::string UserSettingsFolder() {
  return (ConfigHome() / kProgramFolderName).lexically_normal().string();
}

std::string SettingsFilePathFor(const std::string& programFilePath) {
  const std::string programFolder =
      fs::absolute(programFilePath).lexically_normal().parent_path().string();
  const bool besideProgram =
      MayKeepSettingsIn(LookAtFolder(programFolder), ::geteuid(), PrivateGroupOf(::geteuid())) &&
      CanCreateFilesIn(programFolder);
  const fs::path folder = besideProgram ? programFolder : UserSettingsFolder();
  return (folder / kSettingsFileName).string();
}

void MakePrivateFolders(const std::string& folder) {
  fs::path partial;
  for (const fs::path& part : fs::path(folder)) {
    partial /= part;
    ::mkdir(partial.c_str(), 0700);  // an existing folder is left as it is
  }
}

std::string FinalTarget(const std::string& path) {
  fs::path current = path;
  std::error_code error;
  for (int depth = 0; depth < 40 && fs::is_symlink(current, error); ++depth) {
    const fs::path target = fs::read_symlink(current, error);
    if (error) break;
    current = (target.is_absolute() ? target : current.parent_path() / target).lexically_normal();
  }
  return current.string();
}

void SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}
