/* The public header compiled as C: its records as a C program lays them out. */
#include "codec/zag5.h"

#include "tests/library/record_layout.h"

/* The C compiler works out these sizes and offsets, so they carry the packing a C caller gets. Set
   each member added to RecordLayout here as well: the test passes in a zeroed record, and a
   forgotten one would stay 0. */
void CRecordLayout(struct RecordLayout* out) {
  out->loadInfoSize = sizeof(LoadInfo);
  out->loadInfoPicture = offsetof(LoadInfo, picture);
  out->loadInfoArtist = offsetof(LoadInfo, artist);
  out->loadInfoNumber = offsetof(LoadInfo, number);
  out->loadInfoComment = offsetof(LoadInfo, comment);
  out->saveInfoSize = sizeof(SaveInfo);
  out->saveInfoComment = offsetof(SaveInfo, comment);
  out->saveInfoBlockValue = offsetof(SaveInfo, blockValue);
  out->headerRecordBlocks = offsetof(HeaderRecord, blocks);
  out->blockEntrySize = sizeof(BlockEntry);
  out->dibInfoSize = sizeof(DibInfo);
  out->libraryVersion = kLibraryVersion;
  out->resultUnsupported = kResultUnsupported;
  out->flagSynchronous = kFlagSynchronous;
}
