/*
 * Gives loads one way to read from a file or from memory; a null file handle selects the memory
 * path. Opening sets the position to 0, and seeks and reads move it.
 */
#include "codec/byte_source.h"

#include "codec/context.h"

#include <cstring>

bool OpenFileSource(ByteSource* source, const char* fileName) {
  *source = ByteSource{FileOpenRead(fileName), nullptr, 0, 0};
  if (!source->file) return false;
  source->length = FileLength(source->file);
  return true;
}

// The bytes are not copied, so they must outlive the source. Null bytes count as length 0.
void OpenMemorySource(ByteSource* source, const void* bytes, size_t length) {
  *source = ByteSource{nullptr, static_cast<const uint8_t*>(bytes), bytes ? length : 0, 0};
}

bool OpenRunSource(ByteSource* source, const CodecContext* ctx) {
  if (!ctx->inMemory) return OpenFileSource(source, ctx->fileName);
  OpenMemorySource(source, ctx->sourceBytes, ctx->sourceLength);
  return true;
}

bool SeekSource(ByteSource* source, uint64_t offset) {
  if (offset > source->length) return false;
  source->at = offset;
  return !source->file || FileSeek(source->file, offset);
}

size_t ReadSource(ByteSource* source, void* buffer, size_t bytes) {
  if (source->file) {
    size_t got = FileRead(source->file, buffer, bytes);
    source->at += got;
    return got;
  }
  // Cannot wrap, because seeks past the length are refused: at 90 of 100, a request for 4096
  // yields 10.
  uint64_t left = source->length - source->at;
  size_t got = bytes < left ? bytes : static_cast<size_t>(left);
  if (got) std::memcpy(buffer, source->bytes + source->at, got);
  source->at += got;
  return got;
}

void CloseSource(ByteSource* source) {
  // The reset below clears the handle, so a second close does nothing.
  if (source->file) FileClose(source->file);
  *source = ByteSource{};
}
