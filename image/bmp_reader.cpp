#include "image/bmp_reader.h"

#include "image/bmp_pixels.h"
#include "image/dib_layout.h"
#include "image/picture_limit.h"
#include "platform/files.h"

#include <cstring>

namespace {
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
// Header fields read past the 40-byte core of the later header versions: the channel masks.
constexpr uint32_t kMaskedHeaderSize = 52;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;
// A run code of two bytes yields at most 255 pixels; a file that claims many more pixels
// than that per byte describes them by skipping, and is refused before anything is allocated.
constexpr uint64_t kRlePixelsPerByte = 256;

// What the headers of a file say, in the units of the 40-byte header.
struct BmpHeader {
  uint32_t pixelsAt;      // bfOffBits; 0 for directly after the tables
  uint32_t infoAt;        // where the info header starts: after the file header, if any
  uint32_t headerSize;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  uint32_t xPelsPerMeter;
  uint32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
  uint32_t masks[3];
  uint32_t masksAfterHeader;   // bytes of masks between the header and the colour table
};

// Where a picture's bytes come from: a BMP file, or a packed picture another program made,
// which is a BMP file without its file header. Reads are sequential, with seeks between parts.
struct ByteSource {
  FileHandle file = nullptr;
  const uint8_t* bytes = nullptr;
  uint64_t length = 0;
  uint64_t position = 0;
};

bool ReadExactly(ByteSource& source, void* buffer, size_t bytes) {
  if (source.file) return FileRead(source.file, buffer, bytes) == bytes;
  if (source.position > source.length || bytes > source.length - source.position) return false;
  std::memcpy(buffer, source.bytes + source.position, bytes);
  source.position += bytes;
  return true;
}

bool Seek(ByteSource& source, uint64_t offset) {
  if (source.file) return FileSeek(source.file, offset);
  if (offset > source.length) return false;
  source.position = offset;
  return true;
}

// The info header (any version) at `infoAt`, and the masks that go with it.
bool ReadInfoHeader(ByteSource& source, uint32_t infoAt, BmpHeader* h) {
  uint8_t info[kMaskedHeaderSize] = {};
  if (!Seek(source, infoAt) || !ReadExactly(source, info, 4)) return false;
  h->infoAt = infoAt;
  h->headerSize = ReadLe32(info);

  if (h->headerSize == kCoreHeaderSize) {
    if (!ReadExactly(source, info + 4, kCoreHeaderSize - 4)) return false;
    h->width = ReadLe16(info + 4);
    h->height = ReadLe16(info + 6);
    h->bitCount = ReadLe16(info + 10);
    return true;
  }
  if (h->headerSize < kDibHeaderSize) return false;
  uint32_t wanted = h->headerSize < kMaskedHeaderSize ? h->headerSize : kMaskedHeaderSize;
  if (!ReadExactly(source, info + 4, wanted - 4)) return false;
  h->width = int32_t(ReadLe32(info + kBiWidth));
  h->height = int32_t(ReadLe32(info + kBiHeight));
  h->bitCount = ReadLe16(info + kBiBitCount);
  h->compression = ReadLe32(info + kBiCompression);
  h->sizeImage = ReadLe32(info + kBiSizeImage);
  h->xPelsPerMeter = ReadLe32(info + 24);
  h->yPelsPerMeter = ReadLe32(info + 28);
  h->clrUsed = ReadLe32(info + kBiClrUsed);
  h->clrImportant = ReadLe32(info + 36);

  bool masked = h->compression == kBiBitfields || h->compression == kBiAlphaBitfields;
  if (masked && h->headerSize >= kMaskedHeaderSize) {
    for (int i = 0; i < 3; ++i) h->masks[i] = ReadLe32(info + 40 + 4 * i);
  } else if (masked) {
    // A 40-byte header is followed by the masks (and an alpha mask for the alpha variant).
    if (!Seek(source, infoAt + uint64_t(h->headerSize))) return false;
    h->masksAfterHeader = h->compression == kBiAlphaBitfields ? 16 : 12;
    uint8_t masks[16];
    if (!ReadExactly(source, masks, h->masksAfterHeader)) return false;
    for (int i = 0; i < 3; ++i) h->masks[i] = ReadLe32(masks + 4 * i);
  } else if (h->bitCount == 16) {
    h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
  } else if (h->bitCount == 32) {
    h->masks[0] = 0xFF0000, h->masks[1] = 0x00FF00, h->masks[2] = 0x0000FF;
  }
  return true;
}

bool ReadFileHeaders(ByteSource& source, BmpHeader* h) {
  uint8_t bytes[kFileHeaderSize];
  *h = BmpHeader{};
  if (!ReadExactly(source, bytes, kFileHeaderSize)) return false;
  if (bytes[0] != 'B' || bytes[1] != 'M') return false;
  h->pixelsAt = ReadLe32(bytes + 10);
  return ReadInfoHeader(source, kFileHeaderSize, h);
}

bool DepthAndCodingAgree(const BmpHeader& h) {
  switch (h.compression) {
    case kBiRgb:
      return h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
             h.bitCount == 24 || h.bitCount == 32;
    case kBiRle8:
      return h.bitCount == 8;
    case kBiRle4:
      return h.bitCount == 4;
    case kBiBitfields:
    case kBiAlphaBitfields:
      return h.bitCount == 16 || h.bitCount == 32;
    default:
      return false;
  }
}

// Everything the reader needs to know before it allocates, all checked against the file.
struct BmpPlan {
  bool core;
  bool topDown;
  bool rle;
  uint32_t width, height;
  uint16_t outBitCount;
  uint32_t tableEntries;
  uint64_t tableAt;
  uint64_t pixelsAt;
  uint64_t sourceBytes;        // row data read from pixelsAt
  uint32_t sourceRowBytes;
  uint32_t outRowBytes;
  uint32_t outBytes;
};

bool PlanPicture(const BmpHeader& h, uint64_t fileLength, BmpPlan* plan) {
  *plan = BmpPlan{};
  plan->core = h.headerSize == kCoreHeaderSize;
  plan->rle = h.compression == kBiRle8 || h.compression == kBiRle4;
  if (!DepthAndCodingAgree(h)) return false;
  if (plan->core && h.bitCount > 8 && h.bitCount != 24) return false;
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
  plan->topDown = h.height < 0;
  if (plan->topDown && plan->rle) return false;   // run-length data is bottom-up only
  plan->width = uint32_t(h.width);
  plan->height = plan->topDown ? uint32_t(-int64_t(h.height)) : uint32_t(h.height);
  plan->outBitCount = h.bitCount == 16 || h.bitCount == 32 ? 24 : h.bitCount;

  if (h.clrUsed > 256 || (h.bitCount <= 8 && h.clrUsed > (1u << h.bitCount))) return false;
  uint32_t entrySize = plan->core ? 3 : 4;
  plan->tableAt = h.infoAt + uint64_t(h.headerSize) + h.masksAfterHeader;
  if (h.pixelsAt != 0 && h.pixelsAt < plan->tableAt) return false;
  if (h.bitCount <= 8) {
    plan->tableEntries = h.clrUsed != 0 ? h.clrUsed : 1u << h.bitCount;
    // Core headers give no count; a table cut short by the pixel offset is what the file has.
    if (plan->core && h.pixelsAt != 0) {
      uint64_t room = (h.pixelsAt - plan->tableAt) / entrySize;
      if (room < plan->tableEntries) plan->tableEntries = uint32_t(room);
      if (plan->tableEntries == 0) return false;
    }
  }
  uint64_t tableEnd = plan->tableAt + uint64_t(entrySize) * plan->tableEntries;
  if (tableEnd > fileLength) return false;
  // Deeper pictures may carry a table of display hints; it is skipped, not kept.
  if (h.bitCount > 8 && h.clrUsed != 0) tableEnd += 4 * uint64_t(h.clrUsed);
  plan->pixelsAt = h.pixelsAt != 0 ? h.pixelsAt : tableEnd;
  if (plan->pixelsAt >= fileLength) return false;
  uint64_t available = fileLength - plan->pixelsAt;

  uint64_t sourceRow = DibBytesPerRow64(plan->width, h.bitCount);
  uint64_t outRow = DibBytesPerRow64(plan->width, plan->outBitCount);
  uint64_t outBytes = outRow * plan->height;
  uint64_t total = kDibHeaderSize + 4 * uint64_t(plan->tableEntries) + outBytes;
  if (total > UINT32_MAX || total > SIZE_MAX) return false;
  if (plan->rle) {
    if (h.sizeImage > available) return false;
    plan->sourceBytes = h.sizeImage != 0 ? h.sizeImage : available;
    if (uint64_t(plan->width) * plan->height > kRlePixelsPerByte * plan->sourceBytes) return false;
  } else {
    plan->sourceBytes = sourceRow * plan->height;
    if (plan->sourceBytes > available) return false;
  }
  plan->sourceRowBytes = uint32_t(sourceRow);
  plan->outRowBytes = uint32_t(outRow);
  plan->outBytes = uint32_t(outBytes);
  return true;
}

void WriteHeader(const BmpHeader& h, const BmpPlan& plan, uint8_t* dib) {
  WriteLe32(dib + kBiSize, kDibHeaderSize);
  WriteLe32(dib + kBiWidth, plan.width);
  WriteLe32(dib + kBiHeight, plan.height);
  WriteLe16(dib + kBiPlanes, 1);
  WriteLe16(dib + kBiBitCount, plan.outBitCount);
  WriteLe32(dib + kBiSizeImage, plan.outBytes);
  WriteLe32(dib + 24, h.xPelsPerMeter);
  WriteLe32(dib + 28, h.yPelsPerMeter);
  bool indexed = plan.outBitCount <= 8;
  bool shortTable = indexed && plan.tableEntries < (1u << plan.outBitCount);
  WriteLe32(dib + kBiClrUsed, shortTable ? plan.tableEntries : 0);
  WriteLe32(dib + 36, indexed && h.clrImportant <= plan.tableEntries ? h.clrImportant : 0);
}

bool ReadColourTable(ByteSource& source, const BmpPlan& plan, uint8_t* table) {
  if (plan.tableEntries == 0) return true;
  if (!Seek(source, plan.tableAt)) return false;
  if (!plan.core) return ReadExactly(source, table, 4 * size_t(plan.tableEntries));
  // Core tables hold three bytes per entry; spread them out from the end so none is overwritten.
  if (!ReadExactly(source, table, 3 * size_t(plan.tableEntries))) return false;
  for (uint32_t i = plan.tableEntries; i-- > 0;) {
    table[4 * i + 3] = 0;
    table[4 * i + 2] = table[3 * i + 2];
    table[4 * i + 1] = table[3 * i + 1];
    table[4 * i] = table[3 * i];
  }
  return true;
}

// A temporary block that is freed on every path.
struct ScratchBlock {
  MemoryHandle handle = nullptr;
  uint8_t* bytes = nullptr;
  explicit ScratchBlock(size_t size) {
    if (size == 0) return;
    handle = BlockAlloc(size);
    if (handle) bytes = static_cast<uint8_t*>(BlockLock(handle));
  }
  ~ScratchBlock() { FreeGlobalBlock(handle); }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
};

bool ReadRows(ByteSource& source, const BmpHeader& h, const BmpPlan& plan, uint8_t* rows) {
  if (!Seek(source, plan.pixelsAt)) return false;
  if (plan.rle) {
    // Bytes in memory are decoded where they are; a file's are read into a block first.
    const uint8_t* data = source.bytes ? source.bytes + plan.pixelsAt : nullptr;
    ScratchBlock copy(data ? 0 : size_t(plan.sourceBytes));
    if (!data) {
      if (!copy.bytes || !ReadExactly(source, copy.bytes, size_t(plan.sourceBytes))) return false;
      data = copy.bytes;
    }
    return DecodeRle(data, size_t(plan.sourceBytes), h.bitCount, plan.width, plan.height,
                     plan.outRowBytes, rows);
  }
  bool masked = h.bitCount == 16 || h.bitCount == 32;
  ScratchBlock sourceRow(masked ? plan.sourceRowBytes : 0);
  if (masked && !sourceRow.bytes) return false;
  ChannelMask masks[3];
  if (masked)
    for (int i = 0; i < 3; ++i) masks[i] = MakeChannelMask(h.masks[i]);
  for (uint32_t i = 0; i < plan.height; ++i) {
    // Rows are kept bottom-up whatever order the file stores them in.
    uint32_t stored = plan.topDown ? plan.height - 1 - i : i;
    uint8_t* row = rows + size_t(stored) * plan.outRowBytes;
    if (!masked) {
      if (!ReadExactly(source, row, plan.sourceRowBytes)) return false;
      continue;
    }
    if (!ReadExactly(source, sourceRow.bytes, plan.sourceRowBytes)) return false;
    ConvertMaskedRow(sourceRow.bytes, h.bitCount, plan.width, masks, row);
  }
  return true;
}

// The picture that `header` describes, checked against the source before anything is allocated.
MemoryHandle ReadPicture(ByteSource& source, const BmpHeader& header, bool headersRead,
                         PackedDibResult* result) {
  *result = PackedDibResult::kMalformed;
  BmpPlan plan;
  if (!headersRead || !PlanPicture(header, source.length, &plan)) return nullptr;

  uint32_t bitsOffset = kDibHeaderSize + 4 * plan.tableEntries;
  *result = PackedDibResult::kNoMemory;
  if (uint64_t(bitsOffset) + plan.outBytes > PictureMemoryLimit()) return nullptr;
  MemoryHandle handle = BlockAlloc(size_t(bitsOffset) + plan.outBytes);
  if (!handle) return nullptr;
  uint8_t* dib = static_cast<uint8_t*>(BlockLock(handle));
  WriteHeader(header, plan, dib);
  *result = PackedDibResult::kMalformed;
  bool ok = ReadColourTable(source, plan, dib + kDibHeaderSize) &&
            ReadRows(source, header, plan, dib + bitsOffset);
  BlockUnlock(handle);
  if (!ok) {
    FreeGlobalBlock(handle);
    return nullptr;
  }
  *result = PackedDibResult::kOk;
  return handle;
}
}

int ReadBmpFile(DibImage* image, const char* path) {
  if (!image) return -1;
  FileHandle file = FileOpenRead(path);
  if (!file) return -1;
  ByteSource source;
  source.file = file;
  source.length = FileLength(file);
  BmpHeader header;
  bool headersRead = ReadFileHeaders(source, &header);
  PackedDibResult result;
  MemoryHandle handle = ReadPicture(source, header, headersRead, &result);
  FileClose(file);
  if (handle) image->handle = handle;
  return 0;
}

MemoryHandle LoadBmpHandle(const char* path) {
  DibImage image;
  ReadBmpFile(&image, path);
  return image.handle;
}

MemoryHandle ReadPackedDib(const void* bytes, size_t size, PackedDibResult* result) {
  PackedDibResult ignored;
  if (!result) result = &ignored;
  ByteSource source;
  source.bytes = static_cast<const uint8_t*>(bytes);
  source.length = bytes ? size : 0;
  BmpHeader header{};
  bool headersRead = ReadInfoHeader(source, 0, &header);
  return ReadPicture(source, header, headersRead, result);
}
