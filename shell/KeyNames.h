#pragma once
// The key table as the user's layouts see it: which names it types, and every name the layout
// dialog offers in its list.
#include <string>
#include <string_view>
#include <vector>

// Whether the key table types `name`, a key or a combination of its own.
bool IsKeyName(std::string_view name);
// Every name of the key table, in its order.
std::vector<std::string> KeyNames();
