// Conversions between UTF-8 and code page 932, the encoding of every text in a ZAG5 header.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kConversionFailed = SIZE_MAX;

// C linkage, so that ZAG5.DLL exports these under their plain names.
extern "C" {
// Converts UTF-8 to code page 932 into `out` (at most `capacity` bytes, no terminator).
// A character the code page cannot hold (or a malformed byte) becomes `replacement`; with
// replacement 0 the conversion stops, stores the character in `badCodePoint` and fails.
// Output that does not fit is cut at a character boundary. Returns the bytes written.
size_t Utf8ToCp932(const char* text, size_t length, char* out, size_t capacity, char replacement,
                   uint32_t* badCodePoint);

// Converts code page 932 to UTF-8 (at most `capacity` bytes, no terminator); bytes that are
// not a character become U+FFFD. Returns the bytes written.
size_t Cp932ToUtf8(const char* bytes, size_t length, char* out, size_t capacity);

// One UTF-8 sequence: false for a malformed or cut one, which then uses 1 byte.
bool DecodeUtf8(const unsigned char* p, size_t available, uint32_t* codePoint, size_t* used);
// A code point as UTF-8 into `out`; returns its length (1 to 4).
size_t EncodeUtf8(uint32_t codePoint, unsigned char out[4]);

// One character each way; false when it has no counterpart. `cp932` receives 1 or 2 bytes.
bool CodePointToCp932(uint32_t codePoint, uint8_t cp932[2], size_t* bytes);
bool Cp932ToCodePoint(const uint8_t* bytes, size_t available, uint32_t* codePoint, size_t* used);
}

// True for the bytes that start a two-byte character: 0x81 to 0x9F and 0xE0 to 0xFC.
bool IsCp932LeadByte(uint8_t byte);

// The platform side of the two above, for characters beyond ASCII: `bytes` holds one character
// as IsCp932LeadByte frames it (`length` 1 or 2).
bool CodePointToCp932Char(uint32_t codePoint, uint8_t cp932[2], size_t* bytes);
bool Cp932CharToCodePoint(const uint8_t* bytes, size_t length, uint32_t* codePoint);
