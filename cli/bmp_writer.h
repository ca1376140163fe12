#pragma once
#include "platform/files.h"
#include "platform/memory.h"

#include <string>

// Writes a picture as a BMP file: the file header, then the packed picture as it is.
bool WriteBmp(FileHandle file, MemoryHandle picture, std::string* error);
