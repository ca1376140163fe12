/*
 * Turns result codes and damaged files into sentences, mostly by looking at the file a second
 * time. For a failed load, codes 5 and 7 reopen the file to find a closer reason; for a failed
 * save, code 5 asks for the recorded file step instead. FindDamage serves files whose header could
 * be read and compares the block directory with the file's real length. The helpers open and close
 * the file on each call, so a file that changes in between can give a reason that no longer fits
 * the first failure.
 */
#include "cli/file_problems.h"

#include "cli/os.h"
#include "cli/output_file.h"
#include "platform/files.h"

#include <cstring>

namespace {
// Where the format puts things: the header at 0 or after a 128-byte prefix, entries of a type
// and a length, and the 18-byte block header after the entry of a type in capitals.
constexpr uint32_t kPrefixSize = 128;
constexpr uint32_t kBlockEntrySize = 8;
// Counted from the start of the entry: its 8 bytes plus the 18 of the header.
constexpr uint32_t kBlockHeaderSize = 26;

// The bytes 00 00 01 1A give 282. The casts come before the shifts because a plain int could not
// hold a high first byte moved up by 24 bits.
uint32_t readBigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string withResult(const std::string& text, int result) {
  return text + " (result " + std::to_string(result) + ")";
}

// Up to `bytes` bytes from `offset`; fewer at the end of the file.
size_t readAt(const std::string& path, uint64_t offset, uint8_t* buffer, size_t bytes) {
  FileHandle file = FileOpenRead(path.c_str());
  if (!file) return 0;
  size_t got = FileSeek(file, offset) ? FileRead(file, buffer, bytes) : 0;
  FileClose(file);
  return got;
}

// A file that cannot be opened counts as 0 bytes long, so FindDamage treats it like an empty one.
uint64_t fileLength(const std::string& path) {
  FileHandle file = FileOpenRead(path.c_str());
  if (!file) return 0;
  uint64_t length = FileLength(file);
  FileClose(file);
  return length;
}

// Reads exactly four bytes and needs no ending 0. A byte outside printable ASCII becomes an
// escape, so 0x8A shows as \x8A.
std::string typeText(const char* type) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(type[i]);
    if (c >= 0x20 && c < 0x7F) {
      text.push_back(static_cast<char>(c));
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text.push_back(kHex[c >> 4]);
      text.push_back(kHex[c & 15]);
    }
  }
  return text;
}

bool isType(const BlockEntry& b, const char* type) { return std::memcmp(b.blockType, type, 4) == 0; }

// Reads the header again and names the first cause found: the depth goes before the blocks, and
// the loop stops at the first block that explains the failure.
std::string unsupportedDetail(const std::string& path) {
  MemoryHandle handle = ReadHeaderRecord(path.c_str());
  if (!handle) return "unsupported format";
  const HeaderRecord* r = static_cast<const HeaderRecord*>(BlockLock(handle));
  std::string detail;
  if (r->depth != 15 && r->depth != 24) {
    detail = "colour depth " + std::to_string(r->depth) + " is not supported (only 15 and 24)";
  } else {
    for (int i = 0; i < r->blockCount && detail.empty(); ++i) {
      const BlockEntry& b = r->blocks[i];
      bool coded = isType(b, "Z5SF") || isType(b, "Z5SS");
      if (isType(b, "Z5BI") || isType(b, "Z5BM"))
        detail = "block " + std::to_string(i + 1) + " is of type " + typeText(b.blockType) + ", which cannot be decoded";
      else if (coded && b.blockWidth > r->width)
        detail = "block " + std::to_string(i + 1) + " is wider than the picture";
    }
  }
  BlockUnlock(handle);
  FreeHeaderRecord(handle);
  return detail.empty() ? "unsupported format" : detail;
}
}

bool CanOpen(const std::string& path, std::string* reason) {
  if (IsDirectory(path)) {
    *reason = "is a directory";
    return false;
  }
  if (!FileExists(path.c_str())) {
    *reason = "no such file";
    return false;
  }
  FileHandle file = FileOpenRead(path.c_str());
  if (!file) {
    *reason = "cannot be opened (" + LastSystemError() + ")";
    return false;
  }
  FileClose(file);
  return true;
}

std::string ExplainNoHeader(const std::string& path) {
  std::string reason;
  if (!CanOpen(path, &reason)) return reason;
  uint8_t start[kPrefixSize + 4] = {};
  size_t got = readAt(path, 0, start, sizeof start);
  bool magicAt0 = got >= 4 && std::memcmp(start, "Z5DT", 4) == 0;
  // The second place needs all 132 bytes, the prefix and the four letters after it; the first
  // needs only 4.
  bool magicAt128 = got >= sizeof start && std::memcmp(start + kPrefixSize, "Z5DT", 4) == 0;
  if (magicAt0 || magicAt128) return "the file is truncated: it ends inside its header or comment";
  return "not a ZAG5 file";
}

std::string FindDamage(const HeaderRecord* r, const std::string& path) {
  uint64_t length = fileLength(path);
  for (int i = 0; i < r->blockCount; ++i) {
    const BlockEntry& b = r->blocks[i];
    // Added in 64 bits: a position of 4,000,000,000 and a length of 500,000,000 would wrap in 32
    // bits and seem to fit.
    uint64_t end = uint64_t(b.position) + b.length;
    if (end > length)
      return "the file is truncated: block " + std::to_string(i + 1) + " (" + typeText(b.blockType) + ") ends at byte " +
             std::to_string(end) + ", but the file has " + std::to_string(length) + " bytes";
  }
  // Where the directory stopped: an end entry, or an entry the reader could not take.
  const BlockEntry& last = r->blocks[r->blockCount];
  // The record must hold one entry beyond blockCount, whose position is where reading stopped. At
  // or past the end of the file nothing is read and `got` stays 0.
  uint8_t entry[kBlockEntrySize] = {};
  size_t got = last.position < length ? readAt(path, last.position, entry, sizeof entry) : 0;
  std::string number = std::to_string(r->blockCount + 1);
  if (got == 0 || (entry[0] == 0 && got < sizeof entry))
    return "the file is truncated: the block directory ends without its end entry";
  // A complete end entry, the one outcome without a complaint.
  if (entry[0] == 0) return std::string();
  if (got < sizeof entry) return "the file is truncated inside the entry of block " + number;
  bool withHeader = entry[0] >= 'A' && entry[0] <= 'Z';
  uint32_t minimum = withHeader ? kBlockHeaderSize : kBlockEntrySize;
  uint32_t blockLength = readBigEndian32(entry + 4);
  // With a type in capitals at byte 1000, a length of 500 ends at 1500, so a file of 1200 bytes is
  // truncated. A length of 10 is below the minimum of 26 and goes on to the damage message,
  // however long the file is.
  uint64_t end = uint64_t(last.position) + (blockLength > minimum ? blockLength : minimum);
  if (blockLength >= minimum && end > length)
    return "the file is truncated: block " + number + " (" + typeText(reinterpret_cast<const char*>(entry)) +
           ") ends at byte " + std::to_string(end) + ", but the file has " + std::to_string(length) + " bytes";
  return "the block directory is damaged at byte " + std::to_string(last.position) + ": block " + number +
         " has the impossible length " + std::to_string(blockLength);
}

std::string LoadFailureText(const std::string& path, int result) {
  switch (result) {
    case 2: return withResult("the library refused the call", result);
    case 3: return withResult("interrupted", result);
    case 4: return withResult("not enough memory for the picture", result);
    case 5: return withResult(ExplainNoHeader(path), result);
    case 6: return withResult("not ZAG5 data", result);
    case 7: return withResult(unsupportedDetail(path), result);
  }
  return withResult("the library failed", result);
}

std::string SaveFailureText(const std::string& outputName, int result) {
  switch (result) {
    case 2: return withResult("the library refused the call", result);
    case 3: return withResult("interrupted", result);
    case 4: return withResult("not enough memory to code the picture", result);
    case 5: {
      // Relies on ClearFileFailure having been called before the save, or an older failure could
      // be described. With nothing recorded, the output name alone is given.
      std::string described = DescribeFileFailure(outputName);
      return withResult(described.empty() ? "cannot create " + outputName : described, result);
    }
    case 6: return withResult("the picture is not 24-bit data", result);
    case 7: return withResult("the picture or its depth or coding is not supported", result);
  }
  return withResult("the library failed", result);
}
