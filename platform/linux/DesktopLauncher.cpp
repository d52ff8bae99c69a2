#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "platform/Launcher.h"

namespace {
bool LooksLikeAddress(const QString& text) {
  return text.contains(QStringLiteral("://"));
}

class DesktopLauncher final : public ProgramLauncher {
 public:
  void Launch(const std::string& path) override {
    if (path.empty()) return;
    const QString text = QString::fromStdString(path);
    const QFileInfo file(text);
    if (!LooksLikeAddress(text) && file.isFile() && file.isExecutable()) {
      // No shell and no arguments: the path names exactly the program that starts.
      QProcess::startDetached(file.absoluteFilePath(), {});
      return;
    }
    const QUrl url =
        LooksLikeAddress(text) ? QUrl(text) : QUrl::fromLocalFile(file.absoluteFilePath());
    QDesktopServices::openUrl(url);
  }

  void OpenAddress(const std::string& address) override {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  }
};
}  // namespace

std::unique_ptr<ProgramLauncher> CreateDesktopLauncher() {
  return std::make_unique<DesktopLauncher>();
}

const char* DefaultLauncherPath() {
  return "/opt/google/earth/pro/google-earth-pro";
}
