// The load: header and directory, canvas and buffers, one block row per step, hand-over.
#include "codec/load_pipeline.h"

#include "codec/blocks/sf_codec.h"
#include "codec/blocks/ss_decoder.h"
#include "codec/byte_source.h"
#include "codec/container.h"
#include "codec/rows.h"
#include "codec/run_states.h"
#include "codec/work_buffer.h"
#include "image/dib_layout.h"
#include "platform/files.h"

#include <cstring>

namespace {
// The guards count as elements of the row: a canvas 100 wide takes 100 + 1 + 3 = 104.
size_t rowSlots(const CodecContext* ctx) { return static_cast<size_t>(ctx->width) + kRowGuardBefore + kRowGuardAfter; }

// Runs after each block and once more from LoadFinish, for a run that stopped inside a block. The
// pointers are cleared with the handle because they point into its memory.
void releaseBlockBytes(CodecContext* ctx) {
  FreeGlobalBlock(ctx->dataHandle);
  ctx->dataHandle = nullptr;
  ctx->data = nullptr;
  ctx->dataEnd = nullptr;
  ctx->bytePos = nullptr;
}

// Clears all four rows of each set, guards included, so that nothing decoded for an earlier block
// is taken for a neighbour in this one. PointRows then undoes the rotations the earlier block left
// in the row pointers.
void resetRows(CodecContext* ctx) {
  size_t slots = rowSlots(ctx);
  std::memset(ctx->colourCache, 0, kColourCacheBytes);
  std::memset(ctx->flagArea, 0, 4 * slots);
  std::memset(ctx->neighbourArea, 0, 4 * slots);
  std::memset(ctx->pixelArea, 0, 4 * slots * sizeof(PixelWord));
  PointRows(ctx);
}

// Rows that lie wholly below or right of the canvas cannot change the picture.
bool blockFinished(const CodecContext* ctx) {
  // A block of 20 rows at blockY 90 on a canvas 100 high is finished after 10 rows. One whose
  // blockX is at or past the width is finished before its first.
  return ctx->rowsDone >= ctx->blockHeight || ctx->blockY + ctx->rowsDone >= ctx->height || ctx->blockX >= ctx->width;
}

// The block's bytes as far as the file holds them; the payload reader stops at their end.
int16_t readBlockBytes(CodecContext* ctx, const BlockEntry& entry) {
  ByteSource file;
  if (!OpenRunSource(&file, ctx)) return kResultOpenFailed;
  uint64_t fileLength = file.length;
  // The test keeps the unsigned subtraction from wrapping when the entry lies past the end of the
  // file. In a file of 1000 bytes, an entry at 900 with length 300 has 100 bytes available.
  uint64_t available = entry.position < fileLength ? fileLength - entry.position : 0;
  if (available > entry.length) available = entry.length;
  size_t bytes = static_cast<size_t>(available);
  // The payload starts kBlockHeaderSize bytes in, so even a cut block needs an allocation that
  // reaches that far.
  ctx->dataHandle = BlockAlloc(bytes < kBlockHeaderSize ? kBlockHeaderSize : bytes);
  if (!ctx->dataHandle) {
    CloseSource(&file);
    return kResultNoMemory;
  }
  ctx->data = static_cast<uint8_t*>(BlockLock(ctx->dataHandle));
  size_t got = SeekSource(&file, entry.position) ? ReadSource(&file, ctx->data, bytes) : 0;
  CloseSource(&file);
  // The end follows the bytes really read, but never lies before the payload's start: a block cut
  // inside its header has an empty payload, not a negative one.
  ctx->dataEnd = ctx->data + (got > kBlockHeaderSize ? got : kBlockHeaderSize);
  return kResultOk;
}
}

void LoadOpen(CodecContext* ctx) {
  ByteSource source;
  // A source that does not open and a file without a usable header both leave a null handle, and
  // so end in the same result.
  ctx->headerHandle = OpenRunSource(&source, ctx) ? ReadHeaderRecordFrom(&source) : nullptr;
  CloseSource(&source);
  if (!ctx->headerHandle) return FailRun(ctx, kResultOpenFailed);
  ctx->header = static_cast<HeaderRecord*>(BlockLock(ctx->headerHandle));
  ctx->depth = ctx->header->depth;
  // A directory cut short for want of memory would give a picture with blocks missing.
  if (ctx->header->directoryCut) return FailRun(ctx, kResultNoMemory);
  // LoadNextBlock counts up before it looks at an entry, so -1 makes block 0 the first.
  ctx->blockIndex = -1;
  ctx->state = kLoadCheckDepth;
}

void LoadCheckDepth(CodecContext* ctx) {
  if (ctx->header->depth != 15 && ctx->header->depth != 24) return FailRun(ctx, kResultUnsupported);
  ctx->width = ctx->header->width;
  ctx->height = ctx->header->height;
  ctx->state = kLoadCreateBuffers;
}

void LoadCreateBuffers(CodecContext* ctx) {
  // Any header may name a canvas of 65535 x 65535 (12.9 GB at 24 bits); the limit decides
  // before a byte of it is asked for.
  uint64_t rowBytes = DibBytesPerRow64(static_cast<uint32_t>(ctx->width), 24);
  uint64_t pictureBytes = kDibHeaderSize + rowBytes * static_cast<uint32_t>(ctx->height);
  if (pictureBytes > PictureMemoryLimit()) return FailRun(ctx, kResultNoMemory);
  // The canvas has 24 bits for a file of depth 15 too; LoadFinish reports the file's own depth in
  // the LoadInfo.
  ctx->picture = CreateDib(static_cast<uint32_t>(ctx->width), static_cast<uint32_t>(ctx->height), 24);
  if (!ctx->picture) return FailRun(ctx, kResultNoMemory);
  if (!CreateWorkBuffers(ctx)) return FailRun(ctx, kResultNoMemory);
  ctx->state = kLoadNextBlock;
}

void LoadNextBlock(CodecContext* ctx) {
  // Counting up first also moves past a skipped block: the state stays kLoadNextBlock, and the
  // next step takes the next entry. A directory without blocks ends here with kResultOk and the
  // picture as it was created.
  ++ctx->blockIndex;
  if (ctx->blockIndex >= ctx->header->blockCount) {
    ctx->result = kResultOk;
    ctx->state = kStateFinish;
    return;
  }
  const BlockEntry& entry = ctx->header->blocks[ctx->blockIndex];
  uint8_t kind = BlockKindOf(entry.blockType);
  // These two kinds fail the whole run, while a kind BlockKindOf does not know is passed over and
  // the load goes on.
  if (kind == kBlockZ5BI || kind == kBlockZ5BM) return FailRun(ctx, kResultUnsupported);
  if (kind != kBlockZ5SF && kind != kBlockZ5SS) return;   // skipped, but counted in the progress numbers
  ctx->blockKind = kind;
  ctx->blockWidth = entry.blockWidth;
  ctx->blockHeight = entry.blockHeight;
  ctx->blockX = entry.blockX;
  ctx->blockY = entry.blockY;
  // The row sets are sized for the canvas.
  if (ctx->blockWidth > ctx->width) return FailRun(ctx, kResultUnsupported);
  resetRows(ctx);
  int16_t read = readBlockBytes(ctx, entry);
  if (read != kResultOk) return FailRun(ctx, read);
  // Reading starts at the first payload byte, with the mask on its top bit.
  ctx->bytePos = ctx->data + kBlockHeaderSize;
  ctx->bitMask = 0x80;
  ctx->streamOverrun = false;
  ctx->state = kLoadStartBlock;
}

void LoadStartBlock(CodecContext* ctx) {
  ctx->rowsDone = 0;
  ctx->currentColour = 0;
  if (ctx->blockKind == kBlockZ5SF) {
    startSfDecoding(ctx);
    // The row function is chosen once per block, so LoadDecodeRow need not ask for the kind. The
    // start function must run first, as it sets up the state the rows continue from.
    ctx->rowCoder = decodeSfRow;
  } else {
    startSsDecoding(ctx);
    ctx->rowCoder = decodeSsRow;
  }
  ctx->state = kLoadDecodeRow;
}

void LoadDecodeRow(CodecContext* ctx) {
  // Tested before decoding as well as after, so that a block of height 0 or one wholly off the
  // canvas decodes no row and goes straight to the release.
  if (!blockFinished(ctx)) {
    ctx->rowCoder(ctx);
    if (ctx->progress)
      ctx->progress(static_cast<uint16_t>(ctx->blockIndex + 1), static_cast<uint16_t>(ctx->header->blockCount),
                    static_cast<uint16_t>(ctx->rowsDone), static_cast<uint16_t>(ctx->blockHeight));
    // A payload that has run out ends its block at the end of the row.
    if (!blockFinished(ctx) && !ctx->streamOverrun) return;
  }
  releaseBlockBytes(ctx);
  ctx->state = kLoadNextBlock;
}

void LoadFinish(CodecContext* ctx) {
  LoadInfo* info = ctx->info.load;
  std::memset(info, 0, sizeof *info);
  info->size = 128;
  info->result = ctx->result;
  HeaderRecord* header = ctx->header;
  // The header is read only on success, since a run that failed in LoadOpen may have none.
  if (ctx->result == kResultOk) {
    info->picture = ctx->picture;
    std::memcpy(info->artist, header->artist, sizeof info->artist);
    std::memcpy(info->subtitle, header->subtitle, sizeof info->subtitle);
    std::memcpy(info->title, header->title, sizeof info->title);
    std::memcpy(info->saver, header->saver, sizeof info->saver);
    info->number = header->number;
    info->timeStamp = header->timeStamp;
    info->depth = header->depth;
    info->aspectX = header->aspectX;
    info->aspectY = header->aspectY;
    info->width = header->width;
    info->height = header->height;
    info->comment = header->comment;
    header->comment = nullptr;   // now the caller's
  }
  // The pointer leads into the block freed next, so it is dropped first. The fields were copied
  // out above, and the comment was detached so that FreeHeaderRecord leaves it alone.
  ctx->header = nullptr;
  FreeHeaderRecord(ctx->headerHandle);
  ctx->headerHandle = nullptr;
  releaseBlockBytes(ctx);
  FreeGlobalBlock(ctx->workHandle);
  FreeGlobalBlock(ctx->cacheHandle);
  ctx->workHandle = ctx->cacheHandle = nullptr;
  // On success info->picture has passed the canvas to the caller, so only a failed run frees it.
  // The context forgets the handle either way.
  if (ctx->result != kResultOk) FreeGlobalBlock(ctx->picture);
  ctx->picture = nullptr;
  ctx->state = kStateDone;
}
