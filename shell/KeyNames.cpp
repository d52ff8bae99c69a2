#include "shell/KeyNames.h"

#include "translate/KeyTable.h"

bool IsKeyText(std::string_view text) {
  return ParseKeyCombination(text).Ok();
}

std::string KeyTextProblem(std::string_view text) {
  const KeyCombinationParse parse = ParseKeyCombination(text);
  if (parse.Ok()) return {};
  return std::string(parse.part.empty() ? text : parse.part);
}

std::vector<std::string> KeyListNames() {
  std::vector<std::string> names;
  for (const KeyName& key : KeyNames()) names.emplace_back(key.name);
  return names;
}
