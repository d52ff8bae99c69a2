#pragma once
// The key table as the user's layouts see it: which texts it types, and every name the layout
// dialog offers in its list.
#include <string>
#include <string_view>
#include <vector>

// Whether the key table types `text`: a key's name or a combination of names joined with "+".
bool IsKeyText(std::string_view text);
// The name in `text` that the key table cannot type, or, when each name can, the whole text;
// empty when the table types it.
std::string KeyTextProblem(std::string_view text);
// Every key's name, in the order the key table lists them.
std::vector<std::string> KeyListNames();
