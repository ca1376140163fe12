// Where a load reads its bytes: a file by name, or a file image in the caller's memory.
#pragma once
#include "platform/files.h"

#include <cstddef>
#include <cstdint>

struct CodecContext;

struct ByteSource {
  FileHandle file;        // null for a memory source
  const uint8_t* bytes;   // the caller's file image
  uint64_t length;
  uint64_t at;
};

bool OpenFileSource(ByteSource* source, const char* fileName);
void OpenMemorySource(ByteSource* source, const void* bytes, size_t length);
// The source of a load run: the caller's bytes for a load from memory, else its file.
bool OpenRunSource(ByteSource* source, const CodecContext* ctx);
// False past the end.
bool SeekSource(ByteSource* source, uint64_t offset);
// Bytes actually read (short at the end).
size_t ReadSource(ByteSource* source, void* buffer, size_t bytes);
void CloseSource(ByteSource* source);
