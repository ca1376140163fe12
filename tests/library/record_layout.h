/* Sizes and offsets of the public records, filled in by C and by C++ code. */
#ifndef ZAG5_TESTS_RECORD_LAYOUT_H
#define ZAG5_TESTS_RECORD_LAYOUT_H
#include <stddef.h>

struct RecordLayout {
  size_t loadInfoSize, loadInfoPicture, loadInfoArtist, loadInfoNumber, loadInfoComment;
  size_t saveInfoSize, saveInfoComment, saveInfoBlockValue;
  size_t headerRecordBlocks, blockEntrySize, dibInfoSize;
  long libraryVersion, resultUnsupported, flagSynchronous;
};

#ifdef __cplusplus
extern "C"
#endif
void CRecordLayout(struct RecordLayout* out);
#endif
