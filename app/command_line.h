// The command-line token the viewer shows at start-up. Free of window handles.
#pragma once
#include <cstddef>
#include <string>

// The first token that does not begin with '-' or '/', tokens being split at blanks and tabs;
// empty when there is none.
std::u16string FirstCommandToken(const char16_t* commandLine);
// The UTF-8 form of a token in at most capacity - 1 bytes, cut before a character that would
// not fit whole, and terminated.
void StoreCommandToken(const std::u16string& token, char* out, size_t capacity);
