#include "image/picture_limit.h"

#include <atomic>

namespace {
// A setting of the process, not of a run: the viewer or a tool sets it once, before loading.
std::atomic<uint64_t> pictureMemoryLimit{kDefaultPictureMemoryLimit};
}

void SetPictureMemoryLimit(uint64_t bytes) { pictureMemoryLimit.store(bytes); }

uint64_t PictureMemoryLimit() { return pictureMemoryLimit.load(); }
