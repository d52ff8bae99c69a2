#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {
constexpr char kEntryName[] = "WiiTarvo_QZ.desktop";

// A desktop entry's Exec argument, quoted. Inside the quotes ", `, $ and \ take a backslash, and
// the file's own string escaping doubles every backslash once more; % starts a field code.
std::string QuotedArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '\\')
      quoted += "\\\\\\\\";
    else if (c == '"' || c == '`' || c == '$')
      quoted += std::string("\\\\") + c;
    else if (c == '%')
      quoted += "%%";
    else
      quoted += c;
  }
  return quoted + "\"";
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

void AutostartEntry::SetEnabled(bool enabled) const {
  const QString path = QString::fromStdString(FilePath());
  if (!enabled) {
    if (QFile::exists(path) && !QFile::remove(path))
      throw std::runtime_error(QCoreApplication::translate("Autostart", "%1 を削除できません")
                                   .arg(QString::fromStdString(FilePath()))
                                   .toStdString());
    return;
  }
  QDir().mkpath(QString::fromStdString(folder_));
  QSaveFile file(path);
  const std::string content = Content();
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(content.data(), static_cast<qint64>(content.size())) !=
          static_cast<qint64>(content.size()) ||
      !file.commit())
    throw std::runtime_error(QCoreApplication::translate("Autostart", "%1 に書き込めません")
                                 .arg(QString::fromStdString(FilePath()))
                                 .toStdString());
}
