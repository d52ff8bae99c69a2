#pragma once
// The user's own layouts in the settings file: one section each, [LAYOUT1], [LAYOUT2]..., with
// Name= and one line a control (A=hold:ADD, One=tap:CONTROL+SHIFT+F, Home=launch, Two=none).
// Everything else in the file keeps its bytes, and so does a section that does not read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "translate/Layout.h"

// The name of each control in a section, in the order of Control.
std::string_view ControlName(Control control);

// "hold:KEYS", "tap:KEYS", "launch" or "none"; the keys joined with "+".
std::string ActionText(const Action& action);
// The action a line's value names, or none when it names no action this program types: an
// unknown kind, no keys, or keys the key table does not read (see ParseKeyCombination). KEYS is
// one name of the key table or a combination of its names joined with "+".
std::optional<Action> ParseActionText(std::string_view text);
// The keys of an action as a user types them: "CONTROL+UP".
std::string KeysText(const std::vector<std::string>& keys);
// The keys KeysText wrote, as one combination, or none when the key table does not read them.
std::optional<std::vector<std::string>> ParseKeysText(std::string_view text);

// A layout of the user's as it can go into the file: hold, tap, launch or nothing for each
// control. The Two-button choice of the built-in layout becomes the tap of the key it names now
// (`twoButtonChoice` 0 the grid, 1 the overview map, anything else nothing).
Layout AsUserLayout(const Layout& layout, int twoButtonChoice);

struct UserLayout {
  std::string section;  // "LAYOUT2"; empty for a layout not yet in the file
  Layout layout;
  bool operator==(const UserLayout& other) const;
};

// A section that does not read: where and why, for the one message the user gets.
struct BrokenSection {
  std::string section;  // as the file spells it
  int line = 0;         // counted from 1 in the whole file
  std::string text;     // the line that does not read, as it stands
};

struct UserLayoutsInFile {
  std::vector<UserLayout> layouts;  // in the file's order
  std::vector<BrokenSection> broken;
};

// Whether `name` is a user layout's section name: LAYOUT and a number from 1, in any case.
bool IsLayoutSection(std::string_view name);
UserLayoutsInFile ReadUserLayouts(std::string_view content);

// The layout whose section `value` (C4_00) names, or null.
const UserLayout* FindUserLayout(const std::vector<UserLayout>& layouts, std::string_view value);

// `content` with `layouts` in it: a section that reads the same as its layout keeps its bytes, a
// changed one gets its lines anew, one that is no longer among them goes, and a layout without a
// section gets the next number after every LAYOUT section in the file or the list. Sections that
// do not read, and every other line, keep their bytes. `layouts` gets its new sections' names.
std::string WithUserLayouts(std::string_view content, std::vector<UserLayout>& layouts);
