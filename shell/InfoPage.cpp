#include "shell/InfoPage.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
constexpr const char* kDirectorySeparators = "/\\:";
}

std::string InfoPageProgramName(const std::string& programFilePath) {
  const size_t directoryEnd = programFilePath.find_last_of(kDirectorySeparators);
  std::string name = directoryEnd == std::string::npos ? programFilePath
                                                       : programFilePath.substr(directoryEnd + 1);
  const size_t lastMark = name.find_last_of(std::string(".") + kDirectorySeparators);
  if (lastMark != std::string::npos && name[lastMark] == '.') name.erase(lastMark);
  return name;
}

std::string InfoPageAddress(const std::string& base, const std::string& programFilePath) {
  const QByteArray name = QByteArray::fromStdString(InfoPageProgramName(programFilePath));
  return base + "info.php?pf=w&sn=" + name.toPercentEncoding().toStdString();
}

std::string HelpPagePath(const std::string& programFilePath) {
  const QDir programFolder = QFileInfo(QString::fromStdString(programFilePath)).absoluteDir();
  for (const QString& candidate :
       {programFolder.filePath(QStringLiteral("help.html")),
        programFolder.filePath(QStringLiteral("../share/wiitarvo-qz/help.html"))}) {
    if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate).toStdString();
  }
  return {};
}

std::string HelpPageAddress(const std::string& helpPagePath) {
  return QUrl::fromLocalFile(QString::fromStdString(helpPagePath))
      .toString(QUrl::FullyEncoded)
      .toStdString();
}
