// Texts between the command line (UTF-8), ZAG5 headers (Shift-JIS) and PNG (Latin-1 or UTF-8).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The Shift-JIS form of a UTF-8 text for a header field of `limit` bytes (0: no limit).
// False with a plain-English `error` for malformed UTF-8, a character Shift-JIS cannot hold,
// or a text longer than the field.
bool EncodeHeaderText(const std::string& utf8, size_t limit, std::string* cp932, std::string* error);
// The UTF-8 form of Shift-JIS bytes; trailing spaces (the field padding) removed when asked.
std::string DecodeHeaderText(const char* bytes, size_t length, bool trimPadding);

// True when the text is well-formed UTF-8; otherwise `badOffset` is where it goes wrong.
bool IsValidUtf8(const std::string& text, size_t* badOffset);
// Malformed sequences replaced by U+FFFD.
std::string SanitizeUtf8(const std::string& text);
// "'x' (U+0078)", or only the number for a character that does not print.
std::string DescribeCodePoint(uint32_t codePoint);

bool Utf8ToLatin1(const std::string& utf8, std::string* latin1);
std::string Latin1ToUtf8(const std::string& latin1);
