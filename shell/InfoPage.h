#pragma once
#include <string>

// The program's name as the information page wants it: the program file's name without its
// directory and without its last extension.
std::string InfoPageProgramName(const std::string& programFilePath);

// The information page's address for this program file, the name percent-encoded.
std::string InfoPageAddress(const std::string& base, const std::string& programFilePath);

// The help page installed with the program: beside it in a build, or in ../share/wiitarvo-qz
// when installed; empty when there is none.
std::string HelpPagePath(const std::string& programFilePath);
// The local help page as an address, with no query or fragment: GLib's "gio open", which
// xdg-open hands a file address to on GNOME, Cinnamon and MATE, would look for a file whose name
// goes on with them. The page shows the program's name itself.
std::string HelpPageAddress(const std::string& helpPagePath);
