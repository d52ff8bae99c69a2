#include "app/CommandLine.h"

#include <QtGlobal>

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine options;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h")
      options.help = true;
    else if (argument == "--version")
      options.version = true;
    else if (argument == "--tray")
      options.tray = true;
    else if (argument == "--pair")
      options.pair = true;
    else
      options.unknown.push_back(argument);
  }
  return options;
}

std::string UsageText(const std::string& programName, const TranslateText& translate) {
  static const char* const kUsage[] = {QT_TRANSLATE_NOOP(
      "CommandLine",
      "使い方: %1 [--tray | --pair]\n"
      "Wii リモコンを、地球儀のプログラムのためのキーボードにします。\n\n"
      "  --tray     通知領域で起動し、リモコンをつなぐか、リモコンを待ちます\n"
      "  --pair     Wii リモコンを登録します: 言われたら赤い SYNC ボタンを押してください\n"
      "  --help     この説明を表示して終了します\n"
      "  --version  版を表示して終了します\n\n"
      "Qt 自身のオプション (-platform、-style、-display、-session) は Qt が受け取ります。\n"
      "それ以外の引数は無視します。\n")};
  std::string text = translate("CommandLine", kUsage[0]);
  if (const std::size_t name = text.find("%1"); name != std::string::npos)
    text.replace(name, 2, programName);
  return text;
}
