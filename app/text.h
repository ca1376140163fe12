// Texts between the viewer's windows (UTF-16), ZAG5 headers (code page 932) and the library's
// file names (UTF-8). No window handles here, so all of it runs in the native tests as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Header text of a file; bytes that are no character show as U+FFFD.
std::wstring Cp932ToWide(const char* bytes, size_t length);
std::wstring Cp932ToWide(const char* text);

// Typed text in code page 932, cut to at most `limit` bytes at a character boundary. False
// when a character has no code page 932 form; `badCodePoint` then names the first one.
bool WideToCp932(const std::wstring& text, size_t limit, std::string* out, uint32_t* badCodePoint);

// The longest start of `text` whose code page 932 form takes at most `limit` bytes; a character
// without such a form counts two bytes, so the field is never cut short later.
std::wstring CutToCp932Bytes(const std::wstring& text, size_t limit);

// File names. False (and empty) for UTF-16 that is not well formed.
bool WideToUtf8(const std::wstring& text, std::string* out);
std::wstring Utf8ToWide(const char* text);

// "X (U+XXXX)": the character and its code, for a message that names it.
std::wstring DescribeCharacter(uint32_t codePoint);

// Line ends as a multi-line edit field needs them: every lone CR or LF becomes CR LF.
std::wstring WithCrLf(const std::wstring& text);

// The file a save really writes, as the library names it (SavedFileName): `path` with its
// extension (from the last "." of the final part) replaced by ".Z5", or ".Z5" added when it
// has none; empty for a path that is not sound UTF-16.
std::wstring SavedFileNameOf(const std::wstring& path);

// A number typed into a dialog field: optional blanks, an optional sign and decimal digits.
// Text that is not a number reads as 0; a value beyond 64 bits saturates.
int64_t ParseFieldNumber(const std::wstring& text);

// The text of a library result from its message table (UTF-8), or one of ours for a code the
// tables do not hold.
std::wstring ResultText(const char* tableText, int code);
