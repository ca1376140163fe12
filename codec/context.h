// The state of one library run. Everything a run needs between two steps lives here, so a
// run can stop after any step and resume, and runs on separate threads do not meet.
#pragma once
#include "codec/zag5.h"
#include "image/dib.h"

#include <cstdint>

struct CodecContext;
struct HeaderRecord;
struct ZeroRunTables;

using RowCoder = void (*)(CodecContext* ctx);

enum CodecMode : uint8_t { kModeLoad = 0, kModeSave = 1 };
// A Z5SS save counts every decision first, then codes them; a Z5SF save has one pass.
enum PassMode : uint8_t { kCountingPass = 0, kCodingPass = 1 };

enum BlockKind : uint8_t {
  kBlockEnd = 0,
  kBlockZ5BI = 1,
  kBlockZ5BM = 2,
  kBlockZ5SF = 3,
  kBlockZ5SS = 4,
  kBlockUnknown = 0xFF,
};

// The Z5SF coding's state between row steps.
struct SfState {
  int32_t runLength;
  int32_t escapeCount;       // load: claimed pixels left in an escape
  int32_t queueCount;        // save: chain steps waiting in chainQueue
  uint8_t* chainQueue;       // save: in the work buffer
  // The place of each bucket's entry 0, so that a new colour goes in without moving the
  // others (the row steps keep their buckets as rings).
  uint8_t bucketFront[256];
  bool zeroTailFirst;        // load: how the next row reads what follows a colour
};

// The Z5SS coding's state between row steps: the arithmetic coder's registers, its tables in
// the work buffer and the pixel model's state.
struct SsState {
  int32_t range;
  uint32_t low;
  uint16_t codeValue;
  int32_t pendingOnes;
  uint32_t pendingZero;
  uint32_t* zeroCounts;      // save
  uint32_t* oneCounts;       // save
  uint16_t* zeroProbabilities;
  uint16_t* splitTable;
  uint32_t* tallies;         // save: the counting pass's, in the split table's place
  ZeroRunTables* zeroRuns;
  int16_t hitContext;
};

// The caller's record: a load fills the caller's LoadInfo; a save reads the run's own copy
// of the SaveInfo.
union RunRecord {
  LoadInfo* load;
  SaveInfo* save;
};

struct CodecContext {
  uint8_t mode;
  uint8_t state;
  int32_t paused;
  char* fileName;            // the caller's UTF-8 path, owned by the run
  RunRecord info;
  MemoryHandle infoHandle;   // save: the blocks of the SaveInfo copy and of its comment copy
  MemoryHandle commentHandle;
  uint16_t flags;
  ProgressCallback progress;
  int16_t result;
  // The depth of the run, set once it is known: the SaveInfo's on save (from the start), the
  // file header's on load (once the header is read), 0 before.
  uint16_t depth;

  MemoryHandle headerHandle;
  HeaderRecord* header;
  int16_t blockIndex;
  PassMode passMode;

  MemoryHandle picture;
  MemoryHandle dataHandle;
  MemoryHandle workHandle;
  MemoryHandle cacheHandle;
  uint8_t* data;
  uint8_t* work;
  uint8_t* dataEnd;          // end of the block bytes (load) or of the file image's capacity (save)
  uint32_t fileHeader;       // save: offsets into the image, which may move as it grows
  uint32_t blockStart;

  // Bit position between row steps.
  uint8_t* bytePos;
  uint8_t bitMask;
  bool streamOverrun;        // load: the payload ran out
  bool imageFailed;          // save: the file image could not grow

  int32_t width;
  int32_t height;
  uint8_t blockKind;
  int32_t blockWidth;
  int32_t blockHeight;
  int32_t blockX;
  int32_t blockY;

  PixelWord* colourCache;
  uint8_t* flagArea;
  uint8_t* neighbourArea;
  PixelWord* pixelArea;
  int8_t* flagRows[4];
  uint8_t* neighbourRows[4];
  PixelWord* pixelRows[4];

  int32_t rowsDone;
  PixelWord currentColour;
  RowCoder rowCoder;

  // The state of the block coding in hand.
  SfState sf;
  SsState ss;

  // A run on memory instead of a file: the caller's file image (load), or the subtitle and
  // the place for the finished image (save).
  bool inMemory;
  const uint8_t* sourceBytes;
  size_t sourceLength;
  char subtitle[9];
  MemoryHandle* imageOut;
  size_t* imageLengthOut;
};
