#pragma once
// Where the settings file may live, and the folder work around replacing it. The program's own
// folder holds the file only when nobody but the running user could have put anything there, so
// that a copy unpacked into the user's own folder keeps its settings beside it while a program
// installed for everyone, or run with sudo, never writes beside itself.
#include <string>

inline constexpr char kSettingsFileName[] = "WiiTarvo_QZ.ini";

#include <optional>

// A folder as lstat sees it: a link to a folder is not a folder.
struct FolderFacts {
  bool isFolder = false;
  unsigned owner = 0;
  unsigned group = 0;
  bool groupWritable = false;
  bool othersWritable = false;
};

// Root never keeps its settings beside the program: a folder it can write is no sign that it
// belongs to the one who runs it. A folder that its group may write is the user's alone when the
// group is the user's private group: Debian and Ubuntu give each user one and make files with
// umask 002, so every folder the user makes is group-writable.
inline bool MayKeepSettingsIn(const FolderFacts& folder, unsigned effectiveUid,
                              std::optional<unsigned> privateGroup) {
  const bool groupIsTheUser = privateGroup && folder.group == *privateGroup;
  return effectiveUid != 0 && folder.isFolder && folder.owner == effectiveUid &&
         !folder.othersWritable && (!folder.groupWritable || groupIsTheUser);
}

// Facts of a folder that cannot be looked at say "not a folder".
FolderFacts LookAtFolder(const std::string& folder);

// The user's private group, by the rule pam_umask's "usergroups" option goes by: the user's
// primary group, named as the user, with no members listed besides the user. nullopt when the
// user has none, or when the user or the group cannot be looked up.
std::optional<unsigned> PrivateGroupOf(unsigned uid);

// Making a file is the only test that holds for read-only mounts and access-control lists alike.
bool CanCreateFilesIn(const std::string& folder);

// $XDG_CONFIG_HOME/WiiTarvo_QZ, or ~/.config/WiiTarvo_QZ.
std::string UserSettingsFolder();

// The settings file of the program at `programFilePath`: beside it when its folder passes
// MayKeepSettingsIn for the running user and takes a new file, else in UserSettingsFolder().
// Always absolute, so the working directory never matters.
std::string SettingsFilePathFor(const std::string& programFilePath);

// Makes `folder` and each missing folder above it, open to the user alone.
void MakePrivateFolders(const std::string& folder);

// Where `path` ends once every link on the way is followed, dangling or not: the file that a
// write through the path replaces. The path itself when it is no link.
std::string FinalTarget(const std::string& path);

// A rename lives in its folder; until the folder reaches the disk, a power cut can still bring
// back the old file.
void SyncFolder(const std::string& folder);
