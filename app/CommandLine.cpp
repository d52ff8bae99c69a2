#include "app/CommandLine.h"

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

std::string UsageText(const std::string& programName) {
  return "Usage: " + programName +
         " [--tray | --pair]\n"
         "Turns a Wii Remote into a keyboard for a virtual globe.\n\n"
         "  --tray     start in the notification area with the remote linked, or waiting for it\n"
         "  --pair     pair a Wii Remote: press its red SYNC button when asked\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n\n"
         "Qt's own options (-platform, -style, -display, -session) are taken as Qt takes them;\n"
         "any other argument is ignored.\n";
}
