// z5 info: the header fields and block directory of each file, as text or as JSON.
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/file_problems.h"
#include "cli/json_writer.h"
#include "cli/text_encoding.h"
#include "cli/time_text.h"
#include "codec/zag5.h"

#include <cstdio>
#include <cstring>

namespace {
// Two digits for each byte, zeros included. The unsigned cast keeps a byte such as 0x83 from
// becoming a negative index where char is signed.
std::string hexOf(const char* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

// The comment block of a record: its text without the 0 byte, or nothing.
std::string commentBytes(const HeaderRecord* r) {
  if (!r->comment) return std::string();
  const char* text = static_cast<const char*>(BlockLock(r->comment));
  // The block's size bounds the search, so a comment without a 0 byte ends with its block. The
  // bytes are copied before the unlock, after which `text` must not be used.
  std::string bytes(text, strnlen(text, BlockSize(r->comment)));
  BlockUnlock(r->comment);
  return bytes;
}

// One character for each byte, so a type stays four wide in the block table; typeText in the
// problem messages writes longer escapes instead.
std::string typeName(const BlockEntry& b) {
  std::string type;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(b.blockType[i]);
    type.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return type;
}

// A field of `label` with the text after it; later lines of the text line up under the first.
// Texts come from the file, so control characters, which could drive the terminal, are
// shown as escapes.
std::string field(const char* label, const std::string& text) {
  char start[32];
  // Two spaces and a label padded to 14 make 16 columns, the indent used for later lines below.
  // The longest label, "pixel aspect:", takes 13; one over 14 would break the alignment.
  std::snprintf(start, sizeof start, "  %-14s", label);
  std::string out = start;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F are control characters too, written in UTF-8 as C2 and a byte below A0. The
    // test relies on valid UTF-8, so header texts have to pass through SanitizeUtf8 first.
    bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (c == '\n') {
      out += "\n" + std::string(16, ' ');
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Drops the CR of a CR LF pair and lets the LF make the break; a CR on its own is escaped as
      // \x0D.
      continue;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F || c1) {
      char escaped[8];
      // The increment uses up the second byte of the pair, so C2 85 comes out as the single escape
      // \x85.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c1 ? static_cast<unsigned char>(text[++i]) : c);
      out += escaped;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\n";
}

std::string textReport(const std::string& path, const HeaderRecord* r, const std::string& problem) {
  std::string out = path + "\n";
  // The fixed fields are read at their full size less the ending 0 and trimmed; the comment
  // further down goes by its real length, untrimmed.
  out += field("artist:", SanitizeUtf8(DecodeHeaderText(r->artist, sizeof(LoadInfo::artist) - 1, true)));
  out += field("subtitle:", SanitizeUtf8(DecodeHeaderText(r->subtitle, sizeof(LoadInfo::subtitle) - 1, true)));
  out += field("title:", SanitizeUtf8(DecodeHeaderText(r->title, sizeof(LoadInfo::title) - 1, true)));
  out += field("saver:", SanitizeUtf8(DecodeHeaderText(r->saver, sizeof(LoadInfo::saver) - 1, true)));
  out += field("number:", std::to_string(r->number));
  out += field("time stamp:", IsoTimeText(r->timeStamp) + " (" + std::to_string(r->timeStamp) + ")");
  out += field("depth:", std::to_string(r->depth) + " bits");
  out += field("pixel aspect:", std::to_string(r->aspectX) + ":" + std::to_string(r->aspectY));
  out += field("size:", std::to_string(r->width) + " x " + std::to_string(r->height));
  out += field("header at:", "byte " + std::to_string(r->headerOffset));
  // The flag bit and the palette block are separate: with the bit set but no block, the report
  // just says "present".
  if (r->headerFlags & 1) {
    std::string palette = "present";
    if (r->palette) {
      const uint8_t* p = static_cast<const uint8_t*>(BlockLock(r->palette));
      uint16_t count;
      // The count sits at the odd offset 1, after the kind byte, where reading it through a
      // uint16_t pointer could be misaligned.
      std::memcpy(&count, p + 1, sizeof count);
      palette = std::to_string(count) + " entries, kind " + std::to_string(p[0]);
      BlockUnlock(r->palette);
    }
    out += field("palette:", palette);
  }
  std::string comment = commentBytes(r);
  out += field("comment:", comment.empty() ? "(none)" : SanitizeUtf8(DecodeHeaderText(comment.data(), comment.size(), false)));
  out += field("blocks:", std::to_string(r->blockCount));
  if (r->blockCount > 0) {
    // A row takes 82 characters with its line break when its numbers fit their columns, well
    // inside the buffer. The heading and the rows repeat the same widths and have to change
    // together.
    char line[160];
    std::snprintf(line, sizeof line, "    %-4s %-5s %10s %10s %6s %6s %6s %6s %5s %10s\n", "no.", "type", "position",
                  "length", "width", "height", "x", "y", "flag", "value");
    out += line;
    for (int i = 0; i < r->blockCount; ++i) {
      const BlockEntry& b = r->blocks[i];
      std::snprintf(line, sizeof line, "    %-4d %-5s %10u %10u %6u %6u %6u %6u %5u %10u\n", i + 1, typeName(b).c_str(),
                    unsigned(b.position), unsigned(b.length), b.blockWidth, b.blockHeight, b.blockX, b.blockY,
                    b.blockFlag, unsigned(b.blockValue));
      out += line;
    }
  }
  if (!problem.empty()) out += field("problem:", problem);
  return out;
}

// Writes two keys, such as title and titleHex. Trimming touches only the decoded text; the hex
// covers all `length` bytes, so padding and bytes that decode badly can still be seen.
void jsonText(JsonWriter& w, const char* name, const char* bytes, size_t length, bool trim) {
  JsonKey(w, name);
  JsonString(w, DecodeHeaderText(bytes, length, trim));
  JsonKey(w, std::string(name) + "Hex");
  JsonString(w, hexOf(bytes, length));
}

void jsonNumber(JsonWriter& w, const char* name, int64_t value) {
  JsonKey(w, name);
  JsonNumber(w, value);
}

void jsonReport(JsonWriter& w, const std::string& path, const HeaderRecord* r, const std::string& problem) {
  JsonBeginObject(w);
  JsonKey(w, "file");
  JsonString(w, path);
  jsonText(w, "artist", r->artist, sizeof(LoadInfo::artist) - 1, true);
  jsonText(w, "subtitle", r->subtitle, sizeof(LoadInfo::subtitle) - 1, true);
  jsonText(w, "title", r->title, sizeof(LoadInfo::title) - 1, true);
  jsonText(w, "saver", r->saver, sizeof(LoadInfo::saver) - 1, true);
  jsonNumber(w, "number", r->number);
  jsonNumber(w, "timeStamp", r->timeStamp);
  jsonNumber(w, "depth", r->depth);
  jsonNumber(w, "aspectX", r->aspectX);
  jsonNumber(w, "aspectY", r->aspectY);
  jsonNumber(w, "width", r->width);
  jsonNumber(w, "height", r->height);
  // A file without a comment keeps both comment keys, filled from zero bytes.
  std::string comment = commentBytes(r);
  jsonText(w, "comment", comment.data(), comment.size(), false);
  jsonNumber(w, "headerOffset", r->headerOffset);
  JsonKey(w, "blocks");
  JsonBeginArray(w);
  for (int i = 0; i < r->blockCount; ++i) {
    const BlockEntry& b = r->blocks[i];
    JsonBeginObject(w);
    JsonKey(w, "type");
    // The type need not end in a 0, so the length is capped at four; an earlier 0 ends it sooner.
    JsonString(w, std::string(b.blockType, strnlen(b.blockType, 4)));
    jsonNumber(w, "position", b.position);
    jsonNumber(w, "length", b.length);
    jsonNumber(w, "width", b.blockWidth);
    jsonNumber(w, "height", b.blockHeight);
    jsonNumber(w, "x", b.blockX);
    jsonNumber(w, "y", b.blockY);
    jsonNumber(w, "flag", b.blockFlag);
    jsonNumber(w, "value", b.blockValue);
    JsonEndObject(w);
  }
  JsonEndArray(w);
  // The key is there only for a damaged file, so a reader of the JSON can test for its presence.
  if (!problem.empty()) {
    JsonKey(w, "problem");
    JsonString(w, problem);
  }
  JsonEndObject(w);
}

void jsonFailure(JsonWriter& w, const std::string& path, const std::string& error) {
  JsonBeginObject(w);
  JsonKey(w, "file");
  JsonString(w, path);
  JsonKey(w, "error");
  JsonString(w, error);
  JsonEndObject(w);
}
}

// Text reports are printed file by file, while JSON is gathered and printed once after the array
// is closed. Errors go through PrintError in both modes, and one bad file does not stop the rest.
int RunInfo(const Options& options) {
  JsonWriter json;
  if (options.json) JsonBeginArray(json);
  bool anyFailed = false;
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    const std::string& path = options.inputs[i];
    MemoryHandle handle = ReadHeaderRecord(path.c_str());
    if (!handle) {
      // A load of this file would end with result 5.
      std::string error = ExplainNoHeader(path) + " (result 5)";
      PrintError(path + ": " + error + "\n");
      if (options.json) jsonFailure(json, path, error);
      anyFailed = true;
      continue;
    }
    const HeaderRecord* record = static_cast<const HeaderRecord*>(BlockLock(handle));
    // The record pointer is used only between BlockLock and BlockUnlock, so the damage check and
    // the report both come before the release.
    std::string problem = FindDamage(record, path);
    if (options.json)
      jsonReport(json, path, record, problem);
    else
      PrintOut((i > 0 ? "\n" : "") + textReport(path, record, problem));
    BlockUnlock(handle);
    FreeHeaderRecord(handle);
    // A damaged file is reported in full and still counts as failed, making the exit status 1.
    if (!problem.empty()) {
      PrintError(path + ": " + problem + "\n");
      anyFailed = true;
    }
  }
  if (options.json) {
    JsonEndArray(json);
    PrintOut(json.out);
  }
  return anyFailed ? 1 : 0;
}
