#include "shell/SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <filesystem>

#include "platform/SettingsFolder.h"
#include "shell/IniText.h"

namespace fs = std::filesystem;

namespace {

QString QtPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  QFile file(QtPath(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes.toStdString();
}

// The errno that the failed step left, read at once; Qt keeps its own text besides, for the
// rare step that leaves none.
SystemError FileError(const char* call, const std::string& path, int code, const QString& text) {
  return SystemError{call, path, code, {}, code != 0 ? std::string() : text.toStdString()};
}

int IntegerOr(std::string_view content, std::string_view key, int fallback) {
  const auto text = ini::FindValue(content, kSettingsSection, key);
  if (!text) return fallback;
  return ini::ParseInteger(*text).value_or(fallback);
}

// What is already in the file must come along; a file that is there but cannot be read is not
// overwritten, since that would lose whatever else it holds.
std::string ExistingContent(const std::string& fullPath) {
  std::error_code error;
  if (!fs::exists(fullPath, error) && !error) return {};
  errno = 0;
  auto content = ReadWholeFile(fullPath);
  if (!content)
    throw SettingsWriteFailure(fullPath, FileError("read", fullPath, errno, "cannot be read"));
  return *content;
}

// A settings file kept as a link (as dotfile managers keep them) is written where the link
// points, and the link stays; the rename then happens in the target's folder, so that is the
// folder to sync.
void ReplaceFileContent(const std::string& fullPath, const std::string& content) {
  MakePrivateFolders(fs::path(fullPath).parent_path().string());
  // QSaveFile writes a temporary file beside the target, syncs it and renames it over the old
  // one; it never falls back to writing the target in place. Unbuffered, because through Qt's
  // write buffer a disk that fills up part way shows no error and the cut-off file is committed.
  QSaveFile file(QtPath(fullPath));
  const auto fail = [&](const char* call) {
    const int code = errno;
    return SettingsWriteFailure(fullPath, FileError(call, fullPath, code, file.errorString()));
  };
  errno = 0;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw fail("QSaveFile::open");
  const auto size = static_cast<qint64>(content.size());
  if (file.write(content.data(), size) != size) {
    const SystemFailure failure = fail("write");
    file.cancelWriting();
    throw failure;
  }
  if (!file.commit()) throw fail("QSaveFile::commit");
  SyncFolder(fs::path(FinalTarget(fullPath)).parent_path().string());
}

// The path goes in as it is, byte for byte, whatever its encoding.
std::string CannotWriteMessage(const std::string& fullPath) {
  const QString text = QCoreApplication::translate("SettingsFile", "%1 に書き込めません");
  const qsizetype slot = text.indexOf(QStringLiteral("%1"));
  if (slot < 0) return text.toStdString();
  return text.left(slot).toStdString() + fullPath + text.mid(slot + 2).toStdString();
}
}  // namespace

SystemFailure SettingsWriteFailure(const std::string& fullPath, SystemError error) {
  return SystemFailure(std::move(error), CannotWriteMessage(fullPath));
}

StoredSettings ReadSettings(const std::string& iniPath, const StoredSettings& defaults) {
  const auto content = ReadWholeFile(iniPath);
  if (!content) return defaults;
  StoredSettings settings;
  settings.motionSensor = IntegerOr(*content, kMotionSensorKey, defaults.motionSensor);
  settings.twoButton = IntegerOr(*content, kTwoButtonKey, defaults.twoButton);
  settings.launcherPath =
      ini::FindValue(*content, kSettingsSection, kLauncherPathKey).value_or(defaults.launcherPath);
  settings.autoReconnect = IntegerOr(*content, kAutoReconnectKey, 1) != 0;
  settings.layout =
      ini::FindValue(*content, kSettingsSection, kLayoutKey).value_or(defaults.layout);
  return settings;
}

void WriteSettings(const std::string& iniPath, const StoredSettings& values) {
  const std::string fullPath = fs::absolute(iniPath).lexically_normal().string();
  std::string content = ExistingContent(fullPath);
  content = ini::WithValue(content, kSettingsSection, kMotionSensorKey,
                           std::to_string(values.motionSensor));
  content =
      ini::WithValue(content, kSettingsSection, kTwoButtonKey, std::to_string(values.twoButton));
  // A path that reads as it is keeps its line as it is: blanks around it, quotes put by hand.
  if (ini::FindValue(content, kSettingsSection, kLauncherPathKey) != values.launcherPath)
    content = ini::WithValue(content, kSettingsSection, kLauncherPathKey, values.launcherPath);
  content = ini::WithValue(content, kSettingsSection, kAutoReconnectKey,
                           values.autoReconnect ? "1" : "0");
  // A value this version does not know goes back as it came, for the version that wrote it.
  if (!values.layout.empty() &&
      ini::FindValue(content, kSettingsSection, kLayoutKey) != values.layout)
    content = ini::WithValue(content, kSettingsSection, kLayoutKey, values.layout);
  ReplaceFileContent(fullPath, content);
}

int ListIndexFromStored(int stored) {
  return (stored == 0 || stored == 1) ? stored : -1;
}
