#include <QCoreApplication>
#include <cstdlib>

#include "platform/KeyStrokes.h"
#include "platform/linux/UinputKeyStrokeSink.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
constexpr const char* kUinputPath = "/dev/uinput";

std::string NoBackendMessage(const std::string& uinputError, const std::string& xError) {
  return QCoreApplication::translate(
             "DesktopKeyStrokeSink",
             "キー入力を送れないため、リモコンを押しても何も入力されません。\n\n"
             "このプログラムは %1 を通してキーを入力しますが、%1 を使えません: %2。\n"
             "このプログラムのパッケージをインストールする("
             "そのudevルールで、ログイン中のユーザーが "
             "%1 を使えるようになります)か、\"sudo modprobe uinput\" でモジュールを読み込んでから、"
             "ログインし直してください。\n\n"
             "X11のセッションに入力することもできますが、見つかりません: %3。")
      .arg(QString::fromLatin1(kUinputPath), QString::fromStdString(uinputError),
           QString::fromStdString(xError))
      .toStdString();
}
}  // namespace

KeyStrokeSinkResult CreateDesktopKeyStrokeSink() {
  KeyStrokeSinkResult result;
  std::string uinputError;
  result.sink = UinputKeyStrokeSink::Open(kUinputPath, uinputError);
  if (result.sink) return result;

  std::string xError =
      QCoreApplication::translate("DesktopKeyStrokeSink", "Xのディスプレイが設定されていません")
          .toStdString();
  if (std::getenv("DISPLAY")) {
    result.sink = XTestKeyStrokeSink::Open("", xError);
    if (result.sink) return result;
  }
  result.error = NoBackendMessage(uinputError, xError);
  return result;
}
