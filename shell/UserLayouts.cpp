#include "shell/UserLayouts.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "shell/IniText.h"
#include "shell/KeyNames.h"

namespace {
constexpr std::array<std::string_view, kControlCount> kControlNames = {
    "CrossUp", "CrossDown", "CrossLeft", "CrossRight",  "A",        "B",        "Minus",     "Plus",
    "One",     "Two",       "Home",      "TiltForward", "TiltBack", "TiltLeft", "TiltRight",
};
constexpr std::string_view kNameKey = "Name";
constexpr std::string_view kSectionPrefix = "LAYOUT";
constexpr std::string_view kHold = "hold:";
constexpr std::string_view kTap = "tap:";
constexpr std::string_view kLaunch = "launch";
constexpr std::string_view kNone = "none";

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Section and key names are matched as the rest of the file matches them: without regard to case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

std::optional<Control> ControlNamed(std::string_view name) {
  for (size_t i = 0; i < kControlCount; ++i)
    if (SameName(kControlNames[i], name)) return static_cast<Control>(i);
  return std::nullopt;
}

std::optional<int> SectionNumber(std::string_view name) {
  if (name.size() <= kSectionPrefix.size() ||
      !SameName(name.substr(0, kSectionPrefix.size()), kSectionPrefix))
    return std::nullopt;
  const std::string_view digits = name.substr(kSectionPrefix.size());
  if (digits.front() == '0') return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

bool IsBuiltInName(std::string_view name) {
  return name == GoogleEarthLayout().name || name == MarbleLayout().name;
}

// A LAYOUT section of the file: its header's line and the line after its last entry.
struct SectionLines {
  std::string name;
  size_t header = 0;
  size_t end = 0;  // after the last entry; the comments and blanks after it lead into the next
};

std::vector<SectionLines> LayoutSections(const std::vector<ini::Line>& lines) {
  std::vector<SectionLines> sections;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != ini::Line::Kind::Section) continue;
    if (!sections.empty() && sections.back().end == 0) sections.back().end = i;
    if (!IsLayoutSection(lines[i].name)) continue;
    SectionLines section{lines[i].name, i, 0};
    size_t end = i + 1;
    for (size_t j = i + 1; j < lines.size() && lines[j].kind != ini::Line::Kind::Section; ++j)
      if (!lines[j].blank) end = j + 1;
    section.end = end;
    sections.push_back(std::move(section));
  }
  return sections;
}

struct SectionReading {
  std::optional<Layout> layout;
  size_t brokenLine = 0;  // where it stopped reading, when there is no layout
};

SectionReading ReadSection(const std::vector<ini::Line>& lines, const SectionLines& section) {
  Layout layout;
  std::optional<std::string> name;
  std::array<bool, kControlCount> seen{};
  for (size_t i = section.header + 1; i < section.end; ++i) {
    const ini::Line& line = lines[i];
    if (line.blank) continue;
    if (line.kind != ini::Line::Kind::Entry) return {std::nullopt, i};
    if (SameName(line.name, kNameKey)) {
      if (name || line.value.empty() || IsBuiltInName(line.value)) return {std::nullopt, i};
      name = line.value;
      continue;
    }
    const std::optional<Control> control = ControlNamed(line.name);
    if (!control || seen[static_cast<size_t>(*control)]) return {std::nullopt, i};
    seen[static_cast<size_t>(*control)] = true;
    const std::optional<Action> action = ParseActionText(line.value);
    if (!action) return {std::nullopt, i};
    layout.Of(*control) = *action;
  }
  if (!name) return {std::nullopt, section.header};
  layout.name = *name;
  return {std::move(layout), 0};
}

std::vector<std::string> SectionBody(const Layout& layout) {
  std::vector<std::string> body{std::string(kNameKey) + "=" + ini::QuotedValue(layout.name)};
  for (size_t i = 0; i < kControlCount; ++i)
    body.push_back(std::string(kControlNames[i]) + "=" + ActionText(layout.actions[i]));
  return body;
}

}  // namespace

std::string_view ControlName(Control control) {
  return kControlNames[static_cast<size_t>(control)];
}

std::string KeysText(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += (text.empty() ? "" : "+") + key;
  return text;
}

// One text of the key table: a key, or a combination written as the key table reads it.
std::optional<std::vector<std::string>> ParseKeysText(std::string_view text) {
  if (!IsKeyText(text)) return std::nullopt;
  return std::vector<std::string>{std::string(text)};
}

std::string ActionText(const Action& action) {
  switch (action.kind) {
    case Action::Kind::Held:
      return std::string(kHold) + KeysText(action.keys);
    case Action::Kind::Tap:
      return std::string(kTap) + KeysText(action.keys);
    case Action::Kind::Launch:
      return std::string(kLaunch);
    case Action::Kind::TwoChoice:  // no user layout has it; AsUserLayout turns it into a tap
    case Action::Kind::Nothing:
      break;
  }
  return std::string(kNone);
}

std::optional<Action> ParseActionText(std::string_view text) {
  if (text == kLaunch) return Action::Launch();
  if (text == kNone) return Action{};
  for (const auto& [prefix, kind] :
       {std::pair{kHold, Action::Kind::Held}, std::pair{kTap, Action::Kind::Tap}}) {
    if (!text.starts_with(prefix)) continue;
    auto keys = ParseKeysText(text.substr(prefix.size()));
    if (!keys) return std::nullopt;
    return Action{kind, std::move(*keys)};
  }
  return std::nullopt;
}

Layout AsUserLayout(const Layout& layout, int twoButtonChoice) {
  Layout user = layout;
  for (Action& action : user.actions) {
    if (action.kind != Action::Kind::TwoChoice) continue;
    if (twoButtonChoice == 0)
      action = Action::Tap({"CONTROL+L"});
    else if (twoButtonChoice == 1)
      action = Action::Tap({"CONTROL+M"});
    else
      action = Action{};
  }
  // Keys the way the file will read them back, so an unchanged copy compares equal.
  for (Action& action : user.actions)
    if (!action.keys.empty())
      if (auto keys = ParseKeysText(KeysText(action.keys))) action.keys = std::move(*keys);
  return user;
}

bool UserLayout::operator==(const UserLayout& other) const {
  return section == other.section && layout == other.layout;
}

bool IsLayoutSection(std::string_view name) {
  return SectionNumber(name).has_value();
}

UserLayoutsInFile ReadUserLayouts(std::string_view content) {
  const std::vector<ini::Line> lines = ini::Lines(content);
  UserLayoutsInFile found;
  for (const SectionLines& section : LayoutSections(lines)) {
    SectionReading reading = ReadSection(lines, section);
    // A second section of the same name would be read by nothing else; a second layout of the
    // same name could not be told apart in the list.
    const bool sectionTaken =
        std::any_of(found.layouts.begin(), found.layouts.end(),
                    [&](const UserLayout& l) { return SameName(l.section, section.name); }) ||
        std::any_of(found.broken.begin(), found.broken.end(),
                    [&](const BrokenSection& b) { return SameName(b.section, section.name); });
    const bool nameTaken =
        reading.layout &&
        std::any_of(found.layouts.begin(), found.layouts.end(),
                    [&](const UserLayout& l) { return l.layout.name == reading.layout->name; });
    if (reading.layout && (sectionTaken || nameTaken)) reading = {std::nullopt, section.header};
    if (reading.layout) {
      found.layouts.push_back({section.name, std::move(*reading.layout)});
    } else {
      found.broken.push_back(
          {section.name, static_cast<int>(reading.brokenLine) + 1, lines[reading.brokenLine].text});
    }
  }
  return found;
}

const UserLayout* FindUserLayout(const std::vector<UserLayout>& layouts, std::string_view value) {
  for (const UserLayout& layout : layouts)
    if (!layout.section.empty() && SameName(layout.section, value)) return &layout;
  return nullptr;
}

std::string WithUserLayouts(std::string_view content, std::vector<UserLayout>& layouts) {
  std::string result(content);
  const std::vector<ini::Line> lines = ini::Lines(content);
  const std::vector<SectionLines> sections = LayoutSections(lines);
  int highest = 0;
  for (const SectionLines& section : sections)
    highest = std::max(highest, *SectionNumber(section.name));
  for (const UserLayout& layout : layouts)
    if (const auto number = SectionNumber(layout.section)) highest = std::max(highest, *number);

  // From the end, so the line numbers of the sections still to do stay where they are. A section
  // is a layout's when it is the first of its name and reads; any other is kept as it is.
  const UserLayoutsInFile found = ReadUserLayouts(content);
  std::vector<bool> placed(layouts.size(), false);
  for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
    const bool first =
        std::none_of(sections.begin(), section.base() - 1,
                     [&](const SectionLines& s) { return SameName(s.name, section->name); });
    const UserLayout* inFile = FindUserLayout(found.layouts, section->name);
    if (!first || !inFile) continue;
    const auto mine = std::find_if(layouts.begin(), layouts.end(), [&](const UserLayout& l) {
      return SameName(l.section, section->name);
    });
    if (mine == layouts.end()) {
      result = ini::ReplacingLines(result, section->header, section->end, {});
      continue;
    }
    placed[static_cast<size_t>(mine - layouts.begin())] = true;
    if (mine->layout == inFile->layout) continue;
    result =
        ini::ReplacingLines(result, section->header + 1, section->end, SectionBody(mine->layout));
  }
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (placed[i]) continue;
    // A section the file holds already, which does not read (the file changed since it was
    // read), is not this layout's to take.
    const bool held = std::any_of(sections.begin(), sections.end(), [&](const SectionLines& s) {
      return SameName(s.name, layouts[i].section);
    });
    if (held || !IsLayoutSection(layouts[i].section))
      layouts[i].section = std::string(kSectionPrefix) + std::to_string(++highest);
    std::vector<std::string> section{"[" + layouts[i].section + "]"};
    for (std::string& line : SectionBody(layouts[i].layout)) section.push_back(std::move(line));
    const size_t end = ini::Lines(result).size();
    result = ini::ReplacingLines(result, end, end, section);
  }
  return result;
}
