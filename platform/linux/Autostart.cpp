#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <stdexcept>

#include "platform/SystemError.h"

namespace {
constexpr char kEntryName[] = "WiiTarvo_QZ.desktop";

// A desktop entry's Exec argument, quoted. Inside the quotes ", `, $ and \ take a backslash, and
// the file's own string escaping doubles every backslash once more. Paths that no entry can
// carry are refused before: see WritableInExec.
std::string QuotedArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '\\')
      quoted += "\\\\\\\\";
    else if (c == '"' || c == '`' || c == '$')
      quoted += std::string("\\\\") + c;
    else
      quoted += c;
  }
  return quoted + "\"";
}

// A line break or another control character would end or break the entry's line; "%" would have
// to be written "%%", which desktop-file-validate accepts but GLib's launcher (GNOME, Cinnamon,
// MATE) refuses to load.
bool WritableInExec(const std::string& path) {
  for (const char c : path) {
    if (c == '%' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}
}  // namespace

std::string UserAutostartFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("autostart"))
      .toStdString();
}

std::string AutostartEntry::FilePath() const {
  return QDir(QString::fromStdString(folder_)).filePath(kEntryName).toStdString();
}

bool AutostartEntry::Enabled() const {
  return QFile::exists(QString::fromStdString(FilePath()));
}

std::string AutostartEntry::Content() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Wii-Tarvo: Orbhold\n"
         "Exec=" +
         QuotedArgument(program_) +
         " --tray\n"
         "Icon=wiitarvo-qz\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// The errno the failed step left, read at once; Qt's own words for the rare step that leaves none.
static SystemFailure FileFailure(const char* call, const std::string& path, int code,
                                 const QString& text, const QString& sentence) {
  return SystemFailure(
      SystemError{call, path, code, {}, code != 0 ? std::string() : text.toStdString()},
      sentence.arg(QString::fromStdString(path)).toStdString());
}

void AutostartEntry::SetEnabled(bool enabled) const {
  const QString path = QString::fromStdString(FilePath());
  if (!enabled) {
    QFile entry(path);
    errno = 0;
    if (entry.exists() && !entry.remove()) {
      const int code = errno;
      throw FileFailure("remove", FilePath(), code, entry.errorString(),
                        QCoreApplication::translate("Autostart", "%1 を削除できません"));
    }
    return;
  }
  if (!WritableInExec(program_))
    throw std::runtime_error(
        QCoreApplication::translate("Autostart",
                                    "ログイン時に起動できません: プログラムのパス %1 に「%」か"
                                    "改行などの制御文字が含まれています")
            .arg(QString::fromStdString(program_))
            .toStdString());
  QDir().mkpath(QString::fromStdString(folder_));
  QSaveFile file(path);
  const std::string content = Content();
  const auto fail = [&](const char* call) {
    const int code = errno;
    return FileFailure(call, FilePath(), code, file.errorString(),
                       QCoreApplication::translate("Autostart", "%1 に書き込めません"));
  };
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) throw fail("QSaveFile::open");
  if (file.write(content.data(), static_cast<qint64>(content.size())) !=
      static_cast<qint64>(content.size()))
    throw fail("write");
  if (!file.commit()) throw fail("QSaveFile::commit");
}
