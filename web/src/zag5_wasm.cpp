// What the WebAssembly module exports to web/lib/zag5.js: whole loads and saves in memory with
// RGBA pixels on the JavaScript side, the header and block directory as JSON with its texts
// in UTF-8, and the library's messages. Every buffer handed out is the caller's (z5w_free).
#include "codec/zag5.h"
#include "platform/codepage.h"

#include <emscripten.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The module's progress hook: rows done of all rows of the blocks the load decodes.
EM_JS(void, reportProgress, (double done, double total), {
  if (Module["onZag5Progress"]) Module["onZag5Progress"](done, total);
});

void appendText(std::string* json, const char* cp932, size_t length) {
  std::string utf8(length * 3 + 1, '\0');
  utf8.resize(Cp932ToUtf8(cp932, length, utf8.data(), utf8.size()));
  json->push_back('"');
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      json->push_back('\\');
      json->push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json->append(escaped);
    } else {
      json->push_back(static_cast<char>(c));
    }
  }
  json->push_back('"');
}

void appendField(std::string* json, const char* name, const char* cp932, size_t length) {
  json->append("\"").append(name).append("\":");
  appendText(json, cp932, length);
  json->push_back(',');
}

// A fixed-width header field, its space padding taken off as z5 info does.
template <size_t N>
void appendField(std::string* json, const char* name, const char (&field)[N]) {
  size_t length = strnlen(field, N - 1);
  while (length > 0 && field[length - 1] == ' ') --length;
  appendField(json, name, field, length);
}

void appendField(std::string* json, const char* name, uint64_t value) {
  json->append("\"").append(name).append("\":").append(std::to_string(value)).push_back(',');
}

void endObject(std::string* json) {
  if (json->back() == ',') json->pop_back();
  json->push_back('}');
}

std::string headerJson(const HeaderRecord& h) {
  std::string json = "{";
  appendField(&json, "magic", h.magic);
  appendField(&json, "artist", h.artist);
  appendField(&json, "subtitle", h.subtitle);
  appendField(&json, "title", h.title);
  appendField(&json, "saver", h.saver);
  appendField(&json, "number", h.number);
  appendField(&json, "timeStamp", h.timeStamp);
  appendField(&json, "depth", h.depth);
  appendField(&json, "aspectX", h.aspectX);
  appendField(&json, "aspectY", h.aspectY);
  appendField(&json, "width", h.width);
  appendField(&json, "height", h.height);
  appendField(&json, "headerOffset", h.headerOffset);
  appendField(&json, "directoryCut", h.directoryCut);
  if (h.comment) {
    const char* text = static_cast<const char*>(BlockLock(h.comment));
    appendField(&json, "comment", text, strnlen(text, BlockSize(h.comment)));
    BlockUnlock(h.comment);
  } else {
    appendField(&json, "comment", "", 0);
  }
  json.append("\"blocks\":[");
  for (int i = 0; i < h.blockCount; ++i) {
    const BlockEntry& b = h.blocks[i];
    json.push_back('{');
    appendField(&json, "position", b.position);
    appendField(&json, "blockType", b.blockType);
    appendField(&json, "length", b.length);
    appendField(&json, "blockFlag", b.blockFlag);
    appendField(&json, "blockWidth", b.blockWidth);
    appendField(&json, "blockHeight", b.blockHeight);
    appendField(&json, "blockX", b.blockX);
    appendField(&json, "blockY", b.blockY);
    appendField(&json, "blockValue", b.blockValue);
    endObject(&json);
    json.push_back(',');
  }
  if (json.back() == ',') json.pop_back();
  json.append("]}");
  return json;
}

// A C string the caller frees, or null.
char* handOut(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The load's progress in rows over all blocks it decodes, at most about 256 reports a load.
struct LoadProgress {
  std::vector<uint32_t> rowsBefore;   // rows of the decoded blocks before each block
  uint32_t totalRows = 0;
  uint32_t step = 1;
  uint32_t lastReported = 0;
};
// The callback has no argument of its own to carry it; the module runs one load at a time.
LoadProgress* gProgress = nullptr;

bool decodedKind(const char* type) { return !std::strcmp(type, "Z5SS") || !std::strcmp(type, "Z5SF"); }

void onLoadProgress(uint16_t block, uint16_t, uint16_t row, uint16_t) {
  LoadProgress* p = gProgress;
  if (!p || block < 1 || block > p->rowsBefore.size()) return;
  uint32_t done = p->rowsBefore[block - 1] + row;
  if (done >= p->lastReported + p->step || done >= p->totalRows) {
    p->lastReported = done;
    reportProgress(done, p->totalRows);
  }
}

// A save's progress: rows of all passes (Z5SS takes two), at most about 256 reports a save.
uint32_t gSaveStep = 1;
uint32_t gSaveReported = 0;

void onSaveProgress(uint16_t pass, uint16_t passes, uint16_t row, uint16_t rows) {
  uint32_t done = (pass - 1u) * rows + row, total = uint32_t(passes) * rows;
  if (done >= gSaveReported + gSaveStep || done >= total) {
    gSaveReported = done;
    reportProgress(done, total);
  }
}

// A channel laid onto black with its alpha, rounded, as z5 encode flattens a PNG's pixels.
PixelWord flatten(uint32_t value, uint32_t alpha) { return (value * alpha * 255 + 65025 / 2) / 65025; }

size_t textBytes(const char* utf8, char* out, size_t capacity, const char* field, std::string* error) {
  size_t length = std::strlen(utf8);
  uint32_t bad = 0;
  // No character takes more bytes in code page 932 than in UTF-8, so nothing is cut here.
  std::string encoded(length + 1, '\0');
  size_t n = Utf8ToCp932(utf8, length, encoded.data(), encoded.size(), 0, &bad);
  if (n == kConversionFailed) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", bad);
    *error = std::string("the ") + field + " holds " + code + ", which code page 932 has not";
    return kConversionFailed;
  }
  if (n > capacity) {
    *error = std::string("the ") + field + " is longer than its " + std::to_string(capacity) +
             " bytes in code page 932";
    return kConversionFailed;
  }
  std::memcpy(out, encoded.data(), n);
  out[n] = 0;
  return n;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* z5w_malloc(size_t bytes) { return std::malloc(bytes); }
EMSCRIPTEN_KEEPALIVE void z5w_free(void* p) { std::free(p); }
EMSCRIPTEN_KEEPALIVE const char* z5w_load_message(int code) { return LoadMessage(code); }
// Heap bytes in use, for the fuzz replay's check that every call gives back what it took.
EMSCRIPTEN_KEEPALIVE size_t z5w_heap_in_use() { return static_cast<size_t>(mallinfo().uordblks); }
EMSCRIPTEN_KEEPALIVE const char* z5w_save_message(int code) { return SaveMessage(code); }

// out[0]: the header as JSON (the caller's). Bytes with no ZAG5 header give kResultOpenFailed,
// as a load of them does.
EMSCRIPTEN_KEEPALIVE int z5w_read_header(const uint8_t* bytes, size_t length, uint32_t* out) {
  out[0] = 0;
  MemoryHandle record = ReadHeaderRecordFromMemory(bytes, length);
  if (!record) return kResultOpenFailed;
  const HeaderRecord* h = static_cast<const HeaderRecord*>(BlockLock(record));
  char* json = handOut(headerJson(*h));
  BlockUnlock(record);
  FreeHeaderRecord(record);
  if (!json) return kResultNoMemory;
  out[0] = reinterpret_cast<uintptr_t>(json);
  return kResultOk;
}

// A whole load with `memoryLimit` bytes for its picture. On kResultOk: out[0] width, out[1]
// height, out[2] the RGBA pixels top row first, out[3] the header as JSON (both the caller's).
EMSCRIPTEN_KEEPALIVE int z5w_decode(const uint8_t* bytes, size_t length, double memoryLimit, uint32_t* out) {
  std::memset(out, 0, 4 * sizeof *out);
  SetPictureMemoryLimit(static_cast<uint64_t>(memoryLimit));

  LoadProgress progress;
  std::string json;
  if (MemoryHandle record = ReadHeaderRecordFromMemory(bytes, length)) {
    const HeaderRecord* h = static_cast<const HeaderRecord*>(BlockLock(record));
    json = headerJson(*h);
    for (int i = 0; i < h->blockCount; ++i) {
      progress.rowsBefore.push_back(progress.totalRows);
      if (decodedKind(h->blocks[i].blockType)) progress.totalRows += h->blocks[i].blockHeight;
    }
    BlockUnlock(record);
    FreeHeaderRecord(record);
  }
  progress.step = progress.totalRows / 256 + 1;
  gProgress = &progress;
  LoadInfo info;
  int16_t result = LoadPictureFromMemory(bytes, length, &info, kFlagSynchronous, onLoadProgress);
  gProgress = nullptr;
  FreeGlobalBlock(info.comment);
  if (result != kResultOk) {
    FreeGlobalBlock(info.picture);
    return result;
  }

  DibInfo dib;
  GetDibInfo(info.picture, &dib);
  size_t pixels = static_cast<size_t>(dib.width) * static_cast<size_t>(dib.height);
  uint8_t* rgba = static_cast<uint8_t*>(std::malloc(pixels * 4 + 1));
  char* header = handOut(json);
  if (!rgba || !header) {
    std::free(rgba);
    std::free(header);
    FreeGlobalBlock(info.picture);
    return kResultNoMemory;
  }
  const uint8_t* base = static_cast<const uint8_t*>(BlockLock(info.picture));
  for (int32_t y = 0; y < dib.height; ++y) {
    // Rows are stored bottom-up, blue first.
    const uint8_t* row = base + dib.bitsOffset + static_cast<size_t>(dib.height - 1 - y) * dib.bytesPerRow;
    uint8_t* to = rgba + static_cast<size_t>(y) * dib.width * 4;
    for (int32_t x = 0; x < dib.width; ++x, row += 3, to += 4) {
      to[0] = row[2];
      to[1] = row[1];
      to[2] = row[0];
      to[3] = 255;
    }
  }
  BlockUnlock(info.picture);
  FreeGlobalBlock(info.picture);
  out[0] = static_cast<uint32_t>(dib.width);
  out[1] = static_cast<uint32_t>(dib.height);
  out[2] = reinterpret_cast<uintptr_t>(rgba);
  out[3] = reinterpret_cast<uintptr_t>(header);
  return kResultOk;
}

// A whole save of RGBA pixels (not premultiplied; flattened onto black) with UTF-8 texts. On kResultOk: out[0] the file
// image (the caller's), out[1] its length. A text the header cannot hold gives
// kResultBadArguments with out[2] a message saying why (the caller's).
EMSCRIPTEN_KEEPALIVE int z5w_encode(const uint8_t* rgba, uint32_t width, uint32_t height, const char* blockType,
                                    uint32_t depth, uint32_t number, uint32_t aspectX, uint32_t aspectY,
                                    const char* artist, const char* title, const char* subtitle,
                                    const char* comment, uint32_t* out) {
  std::memset(out, 0, 3 * sizeof *out);
  SaveInfo info;
  std::memset(&info, 0, sizeof info);
  std::string error;
  char subtitleBytes[9];
  size_t commentLength = std::strlen(comment);
  char* commentBytes = static_cast<char*>(std::malloc(commentLength + 1));
  if (!commentBytes) return kResultNoMemory;
  if (textBytes(artist, info.artist, sizeof info.artist - 1, "artist", &error) == kConversionFailed ||
      textBytes(title, info.title, sizeof info.title - 1, "title", &error) == kConversionFailed ||
      textBytes(subtitle, subtitleBytes, sizeof subtitleBytes - 1, "subtitle", &error) == kConversionFailed ||
      textBytes(comment, commentBytes, commentLength, "comment", &error) == kConversionFailed ||
      width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF || number > 0xFFFF || aspectX > 0xFFFF ||
      aspectY > 0xFFFF) {
    std::free(commentBytes);
    if (error.empty()) error = "the width, height, number and aspect are numbers from 0 to 65535, the size at least 1";
    out[2] = reinterpret_cast<uintptr_t>(handOut(error));
    return kResultBadArguments;
  }
  MemoryHandle picture = CreateDib(width, height, 24);
  PixelWord* row = static_cast<PixelWord*>(std::malloc(static_cast<size_t>(width) * sizeof(PixelWord)));
  if (!picture || !row) {
    std::free(commentBytes);
    std::free(row);
    FreeGlobalBlock(picture);
    return kResultNoMemory;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = rgba + static_cast<size_t>(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, from += 4)
      row[x] = flatten(from[0], from[3]) << 16 | flatten(from[1], from[3]) << 8 | flatten(from[2], from[3]);
    SetDibRow(picture, 0, y, row, width);
  }
  std::free(row);

  info.picture = picture;
  info.number = static_cast<uint16_t>(number);
  info.depth = static_cast<uint16_t>(depth);
  info.aspectX = static_cast<uint16_t>(aspectX);
  info.aspectY = static_cast<uint16_t>(aspectY);
  info.comment = commentBytes[0] ? commentBytes : nullptr;
  std::snprintf(info.blockType, sizeof info.blockType, "%s", blockType);
  info.blockX = 0;
  info.blockY = 0;
  MemoryHandle image = nullptr;
  size_t length = 0;
  gSaveStep = 2 * height / 256 + 1;
  gSaveReported = 0;
  int16_t result = SavePictureToMemory(subtitleBytes, &info, kFlagSynchronous, onSaveProgress, &image, &length);
  std::free(commentBytes);
  FreeGlobalBlock(picture);
  if (result != kResultOk) return result;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(length ? length : 1));
  if (!bytes) {
    FreeGlobalBlock(image);
    return kResultNoMemory;
  }
  std::memcpy(bytes, BlockLock(image), length);
  BlockUnlock(image);
  FreeGlobalBlock(image);
  out[0] = reinterpret_cast<uintptr_t>(bytes);
  out[1] = static_cast<uint32_t>(length);
  return kResultOk;
}
}
