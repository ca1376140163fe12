// The save: the whole file image is built in memory, one row per step, and written once.
#include "codec/save_pipeline.h"

#include "codec/blocks/sf_codec.h"
#include "codec/blocks/ss_encoder.h"
#include "codec/container.h"
#include "codec/file_image.h"
#include "codec/rows.h"
#include "codec/run_states.h"
#include "codec/work_buffer.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <cstring>

namespace {
constexpr char kDefaultArtist[] = "(\x8d\xec\x8e\xd2\x95\x73\x96\xbe)";   // "(作者不明)" in code page 932
constexpr char kSaverText[] = "ZAG5.DLL ver0.60";
constexpr char kLineEnd[] = "\r\n";

// Positions in the image are kept as offsets and turned into pointers only after a reservation, so
// they stay right even if growing moves the block.
uint8_t* imageAt(CodecContext* ctx, uint32_t offset) { return ctx->data + offset; }

uint32_t imageOffset(CodecContext* ctx) { return static_cast<uint32_t>(ctx->bytePos - ctx->data); }

// Where a path's base name lies: after the drive (a colon in second place) and the last
// slash, up to the last dot of the final part (the extension's start) or the end.
struct PathParts {
  size_t baseStart;
  size_t baseEnd;
};

// For "C:\art.v1\cat.bmp" the base starts at 10 and ends at 13. The backward search stops at the
// base's start, so the dot in "art.v1" is not taken for an extension; without a dot the base runs
// to the end of the path.
PathParts splitPath(const char* path) {
  size_t length = std::strlen(path);
  size_t start = length >= 2 && path[1] == ':' ? 2 : 0;
  for (size_t i = start; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  size_t end = length;
  for (size_t i = length; i > start; --i)
    if (path[i - 1] == '.') {
      end = i - 1;
      break;
    }
  return PathParts{start, end};
}

// The subtitle: the base name in code page 932, unknown characters as "_", cut or padded to its field.
void writeSubtitle(uint8_t* header, const char* path) {
  PathParts parts = splitPath(path);
  char subtitle[kHeaderSubtitle.width + 1] = {};
  Utf8ToCp932(path + parts.baseStart, parts.baseEnd - parts.baseStart, subtitle, kHeaderSubtitle.width, '_', nullptr);
  WriteField(header, kHeaderSubtitle, subtitle);
}

// The row steps stop when the image cannot grow; the run then fails for lack of memory.
bool rowStepFailed(CodecContext* ctx) {
  // True means the run has already been failed, so the caller must return at once without choosing
  // a next state.
  if (!ctx->imageFailed) return false;
  FailRun(ctx, kResultNoMemory);
  return true;
}

uint16_t passesOf(const CodecContext* ctx) { return ctx->blockKind == kBlockZ5SS ? 2 : 1; }

// Called after the row coder, so it reports the count including the row just done. The height fits
// 16 bits because SaveCreateBuffers refuses larger canvases.
void reportRow(CodecContext* ctx, uint16_t pass) {
  if (ctx->progress)
    ctx->progress(pass, passesOf(ctx), static_cast<uint16_t>(ctx->rowsDone), static_cast<uint16_t>(ctx->height));
}

// Save state 1 of a save to memory: the file image becomes the caller's block.
void handOverFileImage(CodecContext* ctx, size_t length) {
  BlockUnlock(ctx->dataHandle);
  // The image was grown ahead of need; a failed shrink only keeps the spare bytes.
  if (MemoryHandle fitted = BlockResize(ctx->dataHandle, length)) ctx->dataHandle = fitted;
  *ctx->imageOut = ctx->dataHandle;
  *ctx->imageLengthOut = length;
  ctx->dataHandle = nullptr;
  ctx->data = ctx->dataEnd = ctx->bytePos = nullptr;
  ctx->result = kResultOk;
  ctx->state = kStateFinish;
}

// kResultOk or kResultOpenFailed. The platform's replacement writes a temporary file beside
// the target and moves it over only when every byte is on the disk, stamped with the header's
// time, so a failed or interrupted write never harms an existing file.
int16_t writeFileImage(const char* path, MemoryHandle handle, size_t count, int64_t seconds) {
  if (!handle || BlockSize(handle) < count) return kResultOpenFailed;
  FileHandle file = FileCreateReplacement(path);
  if (!file) return kResultOpenFailed;
  const void* bytes = BlockLock(handle);
  // The times are set only once all bytes are written; a failure of either step abandons the
  // replacement and leaves the target alone.
  bool ok = FileWrite(file, bytes, count) && FileSetTimes(file, seconds);
  BlockUnlock(handle);
  if (!ok) {
    FileAbandonReplacement(file);
    return kResultOpenFailed;
  }
  return FileCommitReplacement(file) ? kResultOk : kResultOpenFailed;
}
}

void SavedFileName(const char* path, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = '\0';
  if (!path) return;
  // A cut name would be another file's name, so a buffer too small gets none at all.
  size_t keep = splitPath(path).baseEnd;
  if (outSize - 4 < keep || outSize < 4) return;
  std::memcpy(out, path, keep);
  std::memcpy(out + keep, ".Z5", 4);
}

// The picture is borrowed from the caller: the run keeps only its handle, and SaveFinish forgets
// it without freeing it.
void SaveTakePicture(CodecContext* ctx) {
  ctx->picture = ctx->info.save->picture;
  if (!ctx->picture) return FailRun(ctx, kResultBadData);
  ctx->state = kSaveCreateBuffers;
}

void SaveCreateBuffers(CodecContext* ctx) {
  const SaveInfo* info = ctx->info.save;
  size_t pictureBytes = BlockSize(ctx->picture);
  // A starting size only, since ReserveImageBytes is asked for room as the image fills. At depth
  // 24 a picture of 1000 bytes starts with 1500, otherwise with 1000.
  size_t capacity = info->depth == 24 ? pictureBytes + pictureBytes / 2 : pictureBytes;
  ctx->dataHandle = BlockAlloc(capacity);
  if (!ctx->dataHandle) return FailRun(ctx, kResultNoMemory);
  ctx->data = static_cast<uint8_t*>(BlockLock(ctx->dataHandle));
  ctx->dataEnd = ctx->data + BlockSize(ctx->dataHandle);
  ctx->bytePos = ctx->data;

  DibInfo dib;
  GetDibInfo(ctx->picture, &dib);
  // GetDibInfo reports a malformed picture with all fields zero, so the test for 24 bits refuses
  // that as well.
  if (dib.bitCount != 24 || dib.width < 0 || dib.height < 0) return FailRun(ctx, kResultBadData);
  // The header holds the canvas in 16 bits; a larger one would be stored wrongly.
  if (static_cast<uint32_t>(dib.width) + info->blockX > 0xFFFF || static_cast<uint32_t>(dib.height) + info->blockY > 0xFFFF)
    return FailRun(ctx, kResultUnsupported);
  if (info->depth != 15 && info->depth != 24) return FailRun(ctx, kResultUnsupported);
  // The width must be set before CreateWorkBuffers, which sizes the row areas from it.
  ctx->width = dib.width;
  ctx->height = dib.height;

  if (!CreateWorkBuffers(ctx)) return FailRun(ctx, kResultNoMemory);
  ctx->state = kSaveFileHeader;
}

void SaveFileHeader(CodecContext* ctx) {
  const SaveInfo* info = ctx->info.save;
  size_t commentLength = info->comment ? std::strlen(info->comment) : 0;
  // Room for the block header is reserved here too, so SaveBlockHeader writes its fields without a
  // reservation of its own.
  if (!ReserveImageBytes(ctx, kFileHeaderSize + commentLength + 1 + kBlockHeaderSize))
    return FailRun(ctx, kResultNoMemory);
  ctx->fileHeader = 0;
  uint8_t* h = imageAt(ctx, ctx->fileHeader);
  WriteField(h, kHeaderMagic, kFileMagic);
  WriteField(h, kHeaderArtist, info->artist[0] ? info->artist : kDefaultArtist);
  if (ctx->inMemory)
    WriteField(h, kHeaderSubtitle, ctx->subtitle);
  else
    writeSubtitle(h, ctx->fileName);
  WriteField(h, kHeaderLineEnd1, kLineEnd);
  WriteField(h, kHeaderTitle, info->title);
  WriteField(h, kHeaderLineEnd2, kLineEnd);
  WriteField(h, kHeaderSaver, kSaverText);
  WriteField(h, kHeaderLineEnd3, kLineEnd);
  h[kHeaderEndOfText.offset] = 0x1A;
  h[kHeaderByte.offset] = 0;
  WriteField(h, kHeaderFlags, 0);
  WriteField(h, kHeaderNumber, info->number);
  WriteField(h, kHeaderTimeStamp, 0);   // the moment of writing, set by the write state
  // The directory starts right after the comment's NUL. A comment of 5 bytes puts it 6 bytes past
  // the file header, an empty one 1 byte past it.
  WriteField(h, kHeaderDirectoryOffset, static_cast<uint32_t>(kFileHeaderSize + 1 + commentLength));
  WriteField(h, kHeaderDepth, info->depth);
  WriteField(h, kHeaderAspectX, info->aspectX);
  WriteField(h, kHeaderAspectY, info->aspectY);
  // The canvas reaches from its origin to the far edge of the block: blockX 16 with a picture 640
  // wide gives 656. SaveCreateBuffers has checked that both sums fit 16 bits.
  WriteField(h, kHeaderWidth, static_cast<uint16_t>(info->blockX + ctx->width));
  WriteField(h, kHeaderHeight, static_cast<uint16_t>(info->blockY + ctx->height));
  WriteField(h, kHeaderWord, 0);
  uint8_t* comment = h + kFileHeaderSize;
  if (commentLength) std::memcpy(comment, info->comment, commentLength);
  // Written even when there is no comment, because the directory offset counts this byte.
  comment[commentLength] = 0;
  ctx->bytePos = comment + commentLength + 1;
  ctx->state = kSaveBlockHeader;
}

void SaveBlockHeader(CodecContext* ctx) {
  const SaveInfo* info = ctx->info.save;
  // Remembered so that SaveEndBlock can come back and fill in the block's length.
  ctx->blockStart = imageOffset(ctx);
  uint8_t* b = ctx->bytePos;
  std::memcpy(b + kBlockType.offset, info->blockType, kBlockType.width);
  // The length is known when the block ends.
  WriteField(b, kBlockFlag, info->blockFlag ? 1 : 0);
  WriteField(b, kBlockWidth, static_cast<uint16_t>(ctx->width));
  WriteField(b, kBlockHeight, static_cast<uint16_t>(ctx->height));
  WriteField(b, kBlockX, info->blockX);
  WriteField(b, kBlockY, info->blockY);
  WriteField(b, kBlockValue, info->blockFlag ? info->blockValue : 0);
  WriteField(b, kBlockReserved, 0);
  // The kind picks the row coder that both pass states call through ctx->rowCoder; an unknown type
  // ends the run here, before any row is coded.
  ctx->blockKind = BlockKindOf(info->blockType);
  if (ctx->blockKind == kBlockZ5SS)
    ctx->rowCoder = encodeSsRow;
  else if (ctx->blockKind == kBlockZ5SF)
    ctx->rowCoder = encodeSfRow;
  else
    return FailRun(ctx, kResultUnsupported);
  ctx->bytePos = b + kBlockHeaderSize;
  // The mask at 0x80 stands for a byte with no bits used yet; SaveEndBlock relies on this to tell
  // whether the last byte was begun.
  ctx->bitMask = 0x80;
  ctx->state = kSavePrepareRows;
}

void SavePrepareRows(CodecContext* ctx) {
  PrepareSaveRows(ctx);
  // SaveBlockHeader has let only two kinds through, so the other branch is certain to be Z5SF.
  if (ctx->blockKind == kBlockZ5SS)
    startSsEncoding(ctx);
  else
    startSfEncoding(ctx);
  ctx->state = kSaveFirstPass;
}

// Codes one row per call and stays in this state until the last, so progress can be reported
// between rows. For Z5SF this is the only pass; for Z5SS it gathers the counts that the second
// pass codes with.
void SaveFirstPass(CodecContext* ctx) {
  ctx->passMode = kCountingPass;
  if (ctx->rowsDone < ctx->height) {
    ctx->rowCoder(ctx);
    if (rowStepFailed(ctx)) return;
    reportRow(ctx, 1);
  }
  if (ctx->rowsDone >= ctx->height) ctx->state = kSaveBetweenPasses;
}

// Both passes count rows in ctx->rowsDone, which the first pass leaves at the height, so
// beginCodingPass has to come before the first call of SaveSecondPass.
void SaveBetweenPasses(CodecContext* ctx) {
  if (ctx->blockKind == kBlockZ5SS) {
    beginCodingPass(ctx);
    if (rowStepFailed(ctx)) return;
  }
  ctx->state = kSaveSecondPass;
}

// Z5SF passes straight through to the end of the block. Z5SS goes over the rows again, one per
// call, this time in coding mode.
void SaveSecondPass(CodecContext* ctx) {
  if (ctx->blockKind != kBlockZ5SS) {
    ctx->state = kSaveEndBlock;
    return;
  }
  ctx->passMode = kCodingPass;
  if (ctx->rowsDone < ctx->height) {
    ctx->rowCoder(ctx);
    if (rowStepFailed(ctx)) return;
    reportRow(ctx, 2);
  }
  if (ctx->rowsDone >= ctx->height) {
    // Runs in the same step as the last row. Ending the coder can also run out of image room,
    // hence the second check before moving on.
    endSsEncoding(ctx);
    if (rowStepFailed(ctx)) return;
    ctx->state = kSaveEndBlock;
  }
}

void SaveEndBlock(CodecContext* ctx) {
  // A byte that was only partly filled still belongs to the block, so the position steps past it
  // before the length is taken.
  if (ctx->bitMask != 0x80) {
    ++ctx->bytePos;
    ctx->bitMask = 0x80;
  }
  if (!ReserveImageBytes(ctx, kBlockEntrySize)) return FailRun(ctx, kResultNoMemory);
  // The length runs from the start of the block header to the end of the coded data: a block from
  // offset 200 to 1200 stores 1000. It is taken before the closing entry is added, which is not
  // part of the block.
  WriteField(imageAt(ctx, ctx->blockStart), kBlockLength, imageOffset(ctx) - ctx->blockStart);
  // An entry of zeros closes the block directory.
  std::memset(ctx->bytePos, 0, kBlockEntrySize);
  ctx->bytePos += kBlockEntrySize;
  ctx->state = kSaveWriteFile;
}

void SaveWriteFile(CodecContext* ctx) {
  int64_t now = CurrentTime();
  WriteField(imageAt(ctx, ctx->fileHeader), kHeaderTimeStamp, static_cast<uint32_t>(now));
  size_t count = imageOffset(ctx);
  if (ctx->inMemory) return handOverFileImage(ctx, count);
  size_t nameBytes = std::strlen(ctx->fileName) + 4;
  MemoryHandle nameHandle = BlockAlloc(nameBytes);
  if (!nameHandle) return FailRun(ctx, kResultNoMemory);
  char* path = static_cast<char*>(BlockLock(nameHandle));
  SavedFileName(ctx->fileName, path, nameBytes);
  BlockUnlock(ctx->dataHandle);
  int16_t written = writeFileImage(path, ctx->dataHandle, count, static_cast<int64_t>(static_cast<uint32_t>(now)));
  ctx->data = static_cast<uint8_t*>(BlockLock(ctx->dataHandle));
  FreeGlobalBlock(nameHandle);
  if (written != kResultOk) return FailRun(ctx, written);
  ctx->result = kResultOk;
  ctx->state = kStateFinish;
}

// FreeGlobalBlock ignores null and undoes locks, so blocks that were never made need no test. The
// info and comment blocks are the library's own copies; every pointer into a freed block cleared
// here would otherwise dangle.
void SaveFinish(CodecContext* ctx) {
  FreeGlobalBlock(ctx->dataHandle);
  FreeGlobalBlock(ctx->workHandle);
  FreeGlobalBlock(ctx->cacheHandle);
  ctx->dataHandle = ctx->workHandle = ctx->cacheHandle = nullptr;
  ctx->data = ctx->work = ctx->dataEnd = ctx->bytePos = nullptr;
  FreeGlobalBlock(ctx->commentHandle);
  FreeGlobalBlock(ctx->infoHandle);
  ctx->commentHandle = ctx->infoHandle = nullptr;
  ctx->info.save = nullptr;
  ctx->picture = nullptr;
  ctx->state = kStateDone;
}
