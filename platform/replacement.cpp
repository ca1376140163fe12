// Writing a file whole or not at all, the same on every system: a new temporary file beside
// the target, made with the old file's permissions before its first byte, flushed, closed and
// moved over the target. The steps that differ between systems are in file_common.h.
#include "platform/file_common.h"
#include "platform/files.h"

#include <cstdlib>

FileHandle FileCreateReplacement(const char* target) {
  if (!target || !*target) return nullptr;
  if (FileIsProtected(target)) {
    NoteFileFailure("replace", "the file is read-only");
    return nullptr;
  }
  char* resolved = SystemResolveTarget(target);
  if (!resolved) return nullptr;
  // Another save may hold a name, or a user's file may carry it: then the next serial.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char* name = MakeReplacementName(resolved, SystemProcessId(), NextReplacementSerial());
    if (!name) break;
    bool taken = false;
    FileHandle file = SystemCreateTemporary(name, resolved, &taken);
    if (file) {
      ReplacementNames* names = ReplacementNamesOf(file);
      names->temporary = name;
      names->target = resolved;
      return file;
    }
    std::free(name);
    if (!taken) break;
  }
  std::free(resolved);
  return nullptr;
}

void FileAbandonReplacement(FileHandle file) {
  if (!file) return;
  ReplacementNames names = *ReplacementNamesOf(file);
  *ReplacementNamesOf(file) = ReplacementNames{};
  SystemDiscard(file);
  if (names.temporary) FileRemove(names.temporary);
  std::free(names.temporary);
  std::free(names.target);
}

bool FileCommitReplacement(FileHandle file) {
  if (!file) return false;
  ReplacementNames names = *ReplacementNamesOf(file);
  *ReplacementNamesOf(file) = ReplacementNames{};
  if (!names.temporary) {
    FileClose(file);
    std::free(names.target);
    return false;
  }
  // The data must be on the disk before the name points at it.
  bool flushed = AllowWriteStep("flush") && SystemFlush(file);
  bool ok = FileClose(file) && flushed && FileReplace(names.temporary, names.target);
  if (!ok) FileRemove(names.temporary);
  ok = ok && SystemFlushDirectoryOf(names.target);
  std::free(names.temporary);
  std::free(names.target);
  return ok;
}
