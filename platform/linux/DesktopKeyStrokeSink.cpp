#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/KeyStrokes.h"
#include "platform/SystemError.h"
#include "platform/linux/UinputKeyStrokeSink.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
constexpr const char* kUinputPath = "/dev/uinput";

QString NoBackendMessage(const SystemError& uinputError, const QString& xError) {
  return QCoreApplication::translate(
             "DesktopKeyStrokeSink",
             "キー入力を送れないため、リモコンを押しても何も入力されません。\n\n"
             "このプログラムは %1 を通してキーを入力しますが、%1 を使えません: %2。\n"
             "このプログラムのパッケージをインストールする("
             "そのudevルールで、ログイン中のユーザーが "
             "%1 を使えるようになります)か、\"sudo modprobe uinput\" でモジュールを読み込んでから、"
             "ログインし直してください。\n\n"
             "X11のセッションに入力することもできますが、見つかりません: %3。")
      .arg(QString::fromLatin1(kUinputPath), UserReason(uinputError), xError);
}
}  // namespace

KeyStrokeSinkResult CreateDesktopKeyStrokeSink() {
  auto uinput = UinputKeyStrokeSink::Open(kUinputPath);
  if (uinput.value) return {std::move(uinput.value), {}};

  QString xError =
      QCoreApplication::translate("DesktopKeyStrokeSink", "Xのディスプレイが設定されていません");
  if (std::getenv("DISPLAY")) {
    auto xtest = XTestKeyStrokeSink::Open("");
    if (xtest.value) return {std::move(xtest.value), {}};
    std::fprintf(stderr, "WiiTarvo_QZ: %s\n", xtest.error->Describe().c_str());
    xError = UserReason(*xtest.error);
  }
  // The user reads the reasons; the calls and the paths go to standard error for a bug report.
  std::fprintf(stderr, "WiiTarvo_QZ: %s\n", uinput.error->Describe().c_str());
  return {nullptr, NoBackendMessage(*uinput.error, xError).toStdString()};
}
