// Reading a ZAG5 file's header, palette extension, comment and block directory.
//
// Damaged files: a file that ends inside the header, the palette extension or the comment
// has no usable header (null). A directory ends at the end entry, at the end of the file,
// before an entry whose length is below its minimum, after a block that runs past the end
// of the file, or after 32767 blocks; the blocks read until then are kept.
#include "codec/container.h"

#include "codec/byte_source.h"
#include "codec/context.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace {
constexpr int16_t kMostBlocks = 32767;

// Each field starts where the one before it ends, and the last ends with the header.
constexpr bool fieldsTile(std::initializer_list<std::pair<uint32_t, uint32_t>> fields, uint32_t size) {
  uint32_t end = 0;
  for (auto [offset, width] : fields) {
    if (offset != end) return false;
    end = offset + width;
  }
  return end == size;
}
template <typename Field>
constexpr std::pair<uint32_t, uint32_t> span(Field f) { return {f.offset, f.width}; }
static_assert(fieldsTile({span(kHeaderMagic), span(kHeaderArtist), span(kHeaderSubtitle), span(kHeaderLineEnd1),
                          span(kHeaderTitle), span(kHeaderLineEnd2), span(kHeaderSaver), span(kHeaderLineEnd3),
                          span(kHeaderEndOfText), span(kHeaderByte), span(kHeaderFlags), span(kHeaderNumber),
                          span(kHeaderTimeStamp), span(kHeaderDirectoryOffset), span(kHeaderDepth), span(kHeaderAspectX),
                          span(kHeaderAspectY), span(kHeaderWidth), span(kHeaderHeight), span(kHeaderWord)},
                         kFileHeaderSize));
static_assert(fieldsTile({span(kBlockType), span(kBlockLength)}, kBlockEntrySize));
static_assert(fieldsTile({span(kBlockType), span(kBlockLength), span(kBlockFlag), span(kBlockWidth), span(kBlockHeight),
                          span(kBlockX), span(kBlockY), span(kBlockValue), span(kBlockReserved)},
                         kBlockHeaderSize));

// A forward reader over the file with a small buffer, so that the comment can be scanned
// byte by byte without one system call per byte.
struct FileCursor {
  ByteSource* source;
  uint64_t length;
  uint64_t bufferStart;   // file offset of buffer[0]
  size_t filled;
  size_t at;
  uint8_t buffer[4096];
};

uint64_t cursorOffset(const FileCursor& c) { return c.bufferStart + c.at; }

bool seekCursor(FileCursor& c, uint64_t offset) {
  if (offset > c.length) return false;
  c.bufferStart = offset;
  c.filled = 0;
  c.at = 0;
  return SeekSource(c.source, offset);
}

// Exactly `n` bytes, or false at the end of the file.
bool readCursor(FileCursor& c, void* out, size_t n) {
  uint8_t* dst = static_cast<uint8_t*>(out);
  while (n > 0) {
    if (c.at == c.filled) {
      c.bufferStart += c.filled;
      c.at = 0;
      c.filled = ReadSource(c.source, c.buffer, sizeof c.buffer);
      if (c.filled == 0) return false;
    }
    size_t take = c.filled - c.at < n ? c.filled - c.at : n;
    std::memcpy(dst, c.buffer + c.at, take);
    c.at += take;
    dst += take;
    n -= take;
  }
  return true;
}

bool hasMagic(const uint8_t* header) { return std::memcmp(header + kHeaderMagic.offset, kFileMagic, kHeaderMagic.width) == 0; }

void takeHeaderFields(HeaderRecord* record, const uint8_t* h, uint32_t offset) {
  record->headerOffset = offset;
  ReadField(h, kHeaderMagic, record->magic);
  ReadField(h, kHeaderArtist, record->artist);
  ReadField(h, kHeaderSubtitle, record->subtitle);
  ReadField(h, kHeaderTitle, record->title);
  ReadField(h, kHeaderSaver, record->saver);
  record->headerByte = h[kHeaderByte.offset];
  record->headerFlags = ReadField(h, kHeaderFlags);
  record->number = ReadField(h, kHeaderNumber);
  record->timeStamp = ReadField(h, kHeaderTimeStamp);
  record->depth = ReadField(h, kHeaderDepth);
  record->aspectX = ReadField(h, kHeaderAspectX);
  record->aspectY = ReadField(h, kHeaderAspectY);
  record->width = ReadField(h, kHeaderWidth);
  record->height = ReadField(h, kHeaderHeight);
  record->headerWord = ReadField(h, kHeaderWord);
}

// The palette extension, or false when the file ends inside it.
bool readPalette(FileCursor& c, HeaderRecord* record) {
  uint8_t head[3];
  if (!readCursor(c, head, 3)) return false;
  uint16_t count = ReadBigEndian16(head + 1);
  uint64_t entryBytes = 3ull * count;
  if (cursorOffset(c) + entryBytes > c.length) return false;
  MemoryHandle palette = BlockAlloc(entryBytes + 6);
  if (!palette) return seekCursor(c, cursorOffset(c) + entryBytes);
  uint8_t* p = static_cast<uint8_t*>(BlockLock(palette));
  p[0] = head[0];
  std::memcpy(p + 1, &count, sizeof count);
  bool ok = readCursor(c, p + 3, entryBytes);
  BlockUnlock(palette);
  record->palette = palette;
  return ok;
}

// The comment up to its 0 byte, or false when the file ends first.
bool readComment(FileCursor& c, HeaderRecord* record) {
  uint64_t start = cursorOffset(c);
  uint64_t count = 0;
  for (;;) {
    uint8_t byte;
    if (!readCursor(c, &byte, 1)) return false;
    ++count;
    if (byte == 0) break;
  }
  if (count <= 1) return true;
  MemoryHandle comment = BlockAlloc(count);
  if (!comment) return true;   // the read goes on without the text
  uint8_t* text = static_cast<uint8_t*>(BlockLock(comment));
  bool ok = seekCursor(c, start) && readCursor(c, text, count);
  BlockUnlock(comment);
  record->comment = comment;
  return ok;
}

// Room for `entries` entries; the record may move. False when it cannot grow.
bool reserveEntries(MemoryHandle* handle, HeaderRecord** record, size_t entries, size_t* capacity) {
  if (entries <= *capacity) return true;
  size_t wanted = *capacity * 2;
  if (wanted < entries) wanted = entries;
  BlockUnlock(*handle);
  MemoryHandle grown = BlockResize(*handle, HeaderRecordBytes(wanted));
  if (grown) {
    *handle = grown;
    *capacity = wanted;
  }
  *record = static_cast<HeaderRecord*>(BlockLock(*handle));
  return grown != nullptr;
}

// `block` holds the block's first kBlockEntrySize bytes, and the block header behind them
// when it has one.
void readEntry(BlockEntry* entry, const uint8_t* block) {
  ReadField(block, kBlockType, entry->blockType);
  entry->length = ReadField(block, kBlockLength);
}

void readBlockHeader(BlockEntry* entry, const uint8_t* block) {
  entry->blockFlag = ReadField(block, kBlockFlag);
  entry->blockWidth = ReadField(block, kBlockWidth);
  entry->blockHeight = ReadField(block, kBlockHeight);
  entry->blockX = ReadField(block, kBlockX);
  entry->blockY = ReadField(block, kBlockY);
  entry->blockValue = ReadField(block, kBlockValue);
  entry->reserved = ReadField(block, kBlockReserved);
}

void readDirectory(FileCursor& c, MemoryHandle* handle, HeaderRecord** record, size_t* capacity) {
  for (int16_t i = 0;; ++i) {
    (*record)->blockCount = i;
    BlockEntry* entry = &(*record)->blocks[i];
    uint64_t position = cursorOffset(c);
    entry->position = static_cast<uint32_t>(position);
    uint8_t block[kBlockHeaderSize];
    if (i == kMostBlocks || position > UINT32_MAX || !readCursor(c, block, kBlockEntrySize)) return;
    readEntry(entry, block);
    if (entry->blockType[0] == 0) return;
    bool withHeader = entry->blockType[0] >= 'A' && entry->blockType[0] <= 'Z';
    uint32_t minimum = withHeader ? kBlockHeaderSize : kBlockEntrySize;
    if (entry->length < minimum ||
        (withHeader && !readCursor(c, block + kBlockEntrySize, kBlockHeaderSize - kBlockEntrySize))) {
      std::memset(entry, 0, sizeof *entry);
      entry->position = static_cast<uint32_t>(position);
      return;
    }
    if (withHeader) readBlockHeader(entry, block);
    uint64_t next = position + entry->length;
    bool more = next <= c.length && seekCursor(c, next);
    if (!reserveEntries(handle, record, static_cast<size_t>(i) + 2, capacity)) {
      (*record)->directoryCut = 1;
      std::memset(&(*record)->blocks[i], 0, sizeof(BlockEntry));
      (*record)->blocks[i].position = static_cast<uint32_t>(position);
      return;
    }
    std::memset(&(*record)->blocks[i + 1], 0, sizeof(BlockEntry));
    if (!more) {
      (*record)->blockCount = static_cast<int16_t>(i + 1);
      (*record)->blocks[i + 1].position = static_cast<uint32_t>(next > UINT32_MAX ? UINT32_MAX : next);
      return;
    }
  }
}

// Finds the header at 0 or 128 and reads it; false when there is none.
bool findHeader(FileCursor& c, uint8_t* header, uint32_t* offset) {
  const uint32_t offsets[2] = {0, kPrefixSize};
  for (uint32_t at : offsets) {
    if (seekCursor(c, at) && readCursor(c, header, FieldEnd(kHeaderMagic)) && hasMagic(header)) {
      *offset = at;
      return readCursor(c, header + FieldEnd(kHeaderMagic), kFileHeaderSize - FieldEnd(kHeaderMagic));
    }
  }
  return false;
}
}

void CopyFixedText(char* destination, const char* source, size_t n) {
  std::memcpy(destination, source, n);
  destination[n] = 0;
}

uint8_t BlockKindOf(const char* type) {
  static const char kTypes[5][4] = {{0, 0, 0, 0}, {'Z', '5', 'B', 'I'}, {'Z', '5', 'B', 'M'},
                                    {'Z', '5', 'S', 'F'}, {'Z', '5', 'S', 'S'}};
  for (uint8_t code = 0; code < 5; ++code)
    if (std::memcmp(type, kTypes[code], 4) == 0) return code;
  return kBlockUnknown;
}

void FreeHeaderRecord(MemoryHandle handle) {
  if (!handle) return;
  HeaderRecord* record = static_cast<HeaderRecord*>(BlockLock(handle));
  FreeGlobalBlock(record->palette);
  FreeGlobalBlock(record->comment);
  FreeGlobalBlock(handle);
}

MemoryHandle ReadHeaderRecordFrom(ByteSource* source) {
  FileCursor* cursor = static_cast<FileCursor*>(::operator new(sizeof(FileCursor), std::nothrow));
  if (!cursor) return nullptr;
  FileCursor& c = *cursor;
  c = FileCursor{source, source->length, 0, 0, 0, {}};

  MemoryHandle handle = nullptr;
  uint8_t header[kFileHeaderSize];
  uint32_t offset = 0;
  if (findHeader(c, header, &offset)) {
    size_t capacity = 8;
    handle = BlockAlloc(HeaderRecordBytes(capacity));
    if (handle) {
      HeaderRecord* record = static_cast<HeaderRecord*>(BlockLock(handle));
      takeHeaderFields(record, header, offset);
      bool ok = (!(record->headerFlags & 1) || readPalette(c, record)) && readComment(c, record);
      if (ok) {
        readDirectory(c, &handle, &record, &capacity);
        BlockUnlock(handle);
      } else {
        BlockUnlock(handle);
        FreeHeaderRecord(handle);
        handle = nullptr;
      }
    }
  }
  ::operator delete(cursor);
  return handle;
}

MemoryHandle ReadHeaderRecord(const char* fileName) {
  ByteSource source;
  if (!OpenFileSource(&source, fileName)) return nullptr;
  MemoryHandle handle = ReadHeaderRecordFrom(&source);
  CloseSource(&source);
  return handle;
}

MemoryHandle ReadHeaderRecordFromMemory(const void* bytes, size_t length) {
  ByteSource source;
  OpenMemorySource(&source, bytes, length);
  return ReadHeaderRecordFrom(&source);
}
