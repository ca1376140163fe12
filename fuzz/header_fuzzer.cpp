// The header reader on arbitrary bytes: a record, when it gives one, describes the file as
// the directory rules say, and releasing it takes every block with it.
#include "codec/container.h"
#include "fuzz/fuzz_support.h"
#include "platform/memory.h"

#include <cstring>

namespace {
bool terminated(const char* text, size_t size) { return text[size - 1] == 0; }

void checkRecord(const HeaderRecord* r, size_t recordBytes, uint64_t fileSize) {
  FUZZ_REQUIRE(r->headerOffset == 0 || r->headerOffset == kPrefixSize);
  FUZZ_REQUIRE(std::memcmp(r->magic, "Z5DT", 5) == 0);
  FUZZ_REQUIRE(terminated(r->artist, sizeof r->artist) && terminated(r->subtitle, sizeof r->subtitle));
  FUZZ_REQUIRE(terminated(r->title, sizeof r->title) && terminated(r->saver, sizeof r->saver));
  FUZZ_REQUIRE(r->blockCount >= 0);
  FUZZ_REQUIRE(recordBytes >= HeaderRecordBytes(size_t(r->blockCount) + 1));

  if (r->palette) {
    const uint8_t* p = static_cast<const uint8_t*>(BlockLock(r->palette));
    uint16_t count;
    std::memcpy(&count, p + 1, sizeof count);
    FUZZ_REQUIRE(BlockSize(r->palette) == 3u * count + 6);
    BlockUnlock(r->palette);
  }
  if (r->comment) {
    const char* text = static_cast<const char*>(BlockLock(r->comment));
    size_t bytes = BlockSize(r->comment);
    // The text up to its first 0 byte, which ends the block.
    FUZZ_REQUIRE(bytes >= 2 && std::memchr(text, 0, bytes) == text + bytes - 1);
    BlockUnlock(r->comment);
  }

  uint64_t directoryStart = r->headerOffset + kFileHeaderSize;
  for (int i = 0; i < r->blockCount; ++i) {
    const BlockEntry& e = r->blocks[i];
    FUZZ_REQUIRE(e.blockType[0] != 0 && e.blockType[4] == 0);
    bool withHeader = e.blockType[0] >= 'A' && e.blockType[0] <= 'Z';
    // Its type, length and block header were read from the file.
    FUZZ_REQUIRE(e.position >= directoryStart);
    FUZZ_REQUIRE(e.position + (withHeader ? kBlockHeaderSize : kBlockEntrySize) <= fileSize);
    FUZZ_REQUIRE(e.length >= (withHeader ? kBlockHeaderSize : kBlockEntrySize));
    if (!withHeader) FUZZ_REQUIRE(e.blockWidth == 0 && e.blockHeight == 0 && e.blockValue == 0);
    // Blocks follow one another without gaps; only the last may run past the end.
    uint64_t next = uint64_t(e.position) + e.length;
    if (i + 1 < r->blockCount) FUZZ_REQUIRE(next <= fileSize && r->blocks[i + 1].position == next);
  }
  FUZZ_REQUIRE(r->blocks[r->blockCount].blockType[4] == 0);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile file("header", ".z5");
  fuzz::WriteScratch(file.path, data, size);
  long live = LiveBlockCount();
  MemoryHandle record = ReadHeaderRecord(file.path.c_str());
  if (record) {
    FUZZ_REQUIRE(BlockLockCount(record) == 0);
    const HeaderRecord* r = static_cast<const HeaderRecord*>(BlockLock(record));
    checkRecord(r, BlockSize(record), size);
    BlockUnlock(record);
    FreeHeaderRecord(record);
  }
  FUZZ_REQUIRE(LiveBlockCount() == live);
  return 0;
}
