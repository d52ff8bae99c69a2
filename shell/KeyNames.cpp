#include "shell/KeyNames.h"

#include "translate/KeyTable.h"

bool IsKeyName(std::string_view name) {
  return FindKeyTableRow(name) != nullptr;
}

std::vector<std::string> KeyNames() {
  std::vector<std::string> names;
  for (const KeyTableRow& row : kKeyTable) names.emplace_back(row.name);
  return names;
}
