// z5 encode: PNG and BMP pictures to ZAG5 files, several at a time.
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/directory.h"
#include "cli/file_problems.h"
#include "cli/jobs.h"
#include "cli/os.h"
#include "cli/output_plan.h"
#include "cli/picture_input.h"
#include "cli/text_encoding.h"

#include "codec/zag5.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <cstring>
#include <new>
#include <vector>

namespace {
// One byte less than each field, since copyField keeps the last byte as the ending 0.
constexpr size_t kArtistBytes = sizeof(SaveInfo::artist) - 1;
constexpr size_t kTitleBytes = sizeof(SaveInfo::title) - 1;

// A header text and where it came from, for messages.
struct SourcedText {
  std::string text;
  std::string source;
  bool cutToFit = false;   // a default nobody typed is cut to its field, as the viewer does
};

// The texts every file shares: from the options, else from the environment.
struct CommonTexts {
  std::optional<SourcedText> artist, title, comment, environmentArtist;
};

std::string savedName(const std::string& path) {
  // Eight spare bytes leave room for an added extension such as .Z5 and the ending 0.
  std::vector<char> out(path.size() + 8);
  SavedFileName(path.c_str(), out.data(), out.size());
  return out.data();
}

bool readCommentFile(const std::string& path, std::string* text, std::string* error) {
  std::string reason;
  if (!CanOpen(path, &reason)) {
    *error = "the comment file " + path + ": " + reason;
    return false;
  }
  FileHandle file = FileOpenRead(path.c_str());
  std::string bytes(static_cast<size_t>(FileLength(file)), '\0');
  // A read that returns fewer bytes than the length promised is cut back below; otherwise the
  // zeros the string was filled with would trip the 0-byte check.
  size_t got = FileRead(file, bytes.data(), bytes.size());
  FileClose(file);
  bytes.resize(got);
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  if (bytes.find('\0') != std::string::npos) {
    *error = "the comment file " + path + " holds a 0 byte, which a comment cannot";
    return false;
  }
  *text = bytes;
  return true;
}

// The Shift-JIS bytes of a text for a field, or false with a message that names its source.
bool toHeader(const SourcedText& text, const char* fieldName, size_t limit, std::string* bytes, std::string* error) {
  std::string reason;
  // A limit of 0 is also what the comment passes, having no field to fit: it lets an over-long
  // default through here, to be converted again below into a buffer of just `limit` bytes. Texts
  // from an option or a PNG get the real limit and fail when they are too long.
  if (EncodeHeaderText(text.text, text.cutToFit ? 0 : limit, bytes, &reason)) {
    if (text.cutToFit && bytes->size() > limit) {
      std::vector<char> cut(limit);
      size_t kept = Utf8ToCp932(text.text.data(), text.text.size(), cut.data(), limit, 0, nullptr);
      bytes->assign(cut.data(), kept);
    }
    return true;
  }
  *error = std::string("the ") + fieldName + " (" + text.source + ") " + reason;
  return false;
}

// Fills one of the two errors on failure, and RunEncode picks the exit status by it: 2 for a text
// that cannot be stored, 1 for a comment file that cannot be read or holds a 0 byte.
bool commonTexts(const Options& o, CommonTexts* texts, std::string* usageError, std::string* fileError) {
  if (o.artist) texts->artist = SourcedText{*o.artist, "from --artist"};
  if (o.title) texts->title = SourcedText{*o.title, "from --title"};
  if (o.comment) texts->comment = SourcedText{*o.comment, "from --comment"};
  if (o.commentFile) {
    std::string text;
    if (!readCommentFile(*o.commentFile, &text, fileError)) return false;
    texts->comment = SourcedText{text, "from " + *o.commentFile};
  }
  // The bytes are thrown away: this pass finds a bad option once, before the output directory is
  // made, and encodeOne converts again for each file.
  std::string ignored;
  if (texts->artist && !toHeader(*texts->artist, "artist", kArtistBytes, &ignored, usageError)) return false;
  if (texts->title && !toHeader(*texts->title, "title", kTitleBytes, &ignored, usageError)) return false;
  if (texts->comment && !toHeader(*texts->comment, "comment", 0, &ignored, usageError)) return false;
  // The first variable found wins and is not checked here, so one that Shift-JIS cannot hold
  // matters only to a file with no artist from the option or its PNG.
  for (const char* name : {"ZAG_USER", "USER"}) {
    std::string value;
    if (EnvironmentText(name, &value)) {
      texts->environmentArtist = SourcedText{value, std::string("from ") + name, true};
      break;
    }
  }
  return true;
}

// The first of the choices that is given.
std::optional<SourcedText> choose(const std::optional<SourcedText>& option, const std::optional<std::string>& fromPng,
                                  const char* pngKey, const std::optional<SourcedText>& fallback = std::nullopt) {
  // Being given counts, not being filled: an empty --title still beats the PNG's title.
  if (option) return option;
  if (fromPng) return SourcedText{*fromPng, std::string("from the PNG's ") + pngKey + " text"};
  return fallback;
}

void copyField(char* field, size_t size, const std::string& bytes) {
  // Zeroing first and copying at most size - 1 bytes leaves a 0 at the end whatever the length.
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), bytes.size() < size - 1 ? bytes.size() : size - 1);
}

bool encodeOne(const Options& o, const CommonTexts& common, const std::string& input, const OutputPlan& plan) {
  auto fail = [&](const std::string& message) {
    PrintError(input + ": " + message + "\n");
    return false;
  };
  // Checked before the input is read, so a refused output costs no decoding.
  if (!plan.problem.empty()) return fail(plan.problem + "; nothing written");
  PictureInput picture;
  std::string error;
  if (!ReadPictureFile(input, &picture, &error)) return fail(error);

  // Texts: the options first, then what the PNG carries, then the defaults.
  std::string artist, title, comment;
  // Once `ok` is false the later texts are skipped, so `error` keeps the first message.
  bool ok = true;
  if (auto text = choose(common.artist, picture.meta.artist, "Author", common.environmentArtist))
    ok = toHeader(*text, "artist", kArtistBytes, &artist, &error);
  if (auto text = choose(common.title, picture.meta.title, "Title"); ok && text)
    ok = toHeader(*text, "title", kTitleBytes, &title, &error);
  if (auto text = choose(common.comment, picture.meta.comment, "Comment"); ok && text)
    ok = toHeader(*text, "comment", 0, &comment, &error);
  DibInfo dib;
  GetDibInfo(picture.picture, &dib);
  if (ok && (dib.width == 0 || dib.height == 0)) {
    error = "the picture is empty (" + std::to_string(dib.width) + " x " + std::to_string(dib.height) + ")";
    ok = false;
  }
  // The picture has been held since ReadPictureFile, so these failures are gathered in `ok` and
  // leave through this one exit, which frees it.
  if (!ok) {
    FreeGlobalBlock(picture.picture);
    return fail(error);
  }
  if (picture.flattened) PrintError(input + ": transparent pixels were flattened onto black\n");

  SaveInfo info{};
  info.picture = picture.picture;
  copyField(info.artist, sizeof info.artist, artist);
  copyField(info.title, sizeof info.title, title);
  info.number = o.number.value_or(0);
  info.depth = o.depth;
  PixelAspect aspect = o.aspect.value_or(picture.meta.aspect.value_or(PixelAspect{1, 1}));
  info.aspectX = aspect.x;
  info.aspectY = aspect.y;
  // Points into the local string, which must stay unchanged until SavePicture returns.
  info.comment = comment.empty() ? nullptr : comment.data();
  // Four letters and the ending 0, so the format must be at least four characters long.
  std::memcpy(info.blockType, o.format.c_str(), 5);

  FileProgress progress;
  StartProgress(&progress, input, true);
  ClearFileFailure();   // so that a failed save can say which step of the write failed
  int16_t result = SavePicture(plan.path.c_str(), &info, kFlagSynchronous, ReportLibraryProgress);
  StopProgress(&progress);
  FreeGlobalBlock(picture.picture);
  // Built on the thread that saved, because the record of the failed file step belongs to that
  // thread.
  if (result != kResultOk) return fail(SaveFailureText(plan.path, result));
  PrintOut(input + " -> " + plan.path + "\n");
  return true;
}
}

int RunEncode(const Options& options) {
  CommonTexts common;
  std::string usageError, fileError;
  if (!commonTexts(options, &common, &usageError, &fileError)) {
    if (!usageError.empty()) {
      PrintError("z5: " + usageError + "\nTry 'z5 encode --help' for more information.\n");
      return 2;
    }
    PrintError("z5: " + fileError + "\n");
    return 1;
  }
  std::string error;
  // Made only after the texts have passed, so a bad option leaves no new directory behind.
  if (options.directory && !PrepareOutputDirectory(*options.directory, &error)) {
    PrintError("z5: " + error + "\n");
    return 1;
  }
  std::vector<OutputPlan> plans = PlanOutputs(options, ".Z5", savedName, savedName);
  SetProgressEnabled(StderrIsTerminal());
  // A save runs on one thread, so a file's share of the threads has nothing more to do.
  size_t failures = RunFileJobs(options.inputs.size(), options.jobs, [&](size_t i, unsigned) {
    // Each call runs on a thread of its own, where an escaping exception would end the whole
    // program; caught here, it costs just this file.
    try {
      return encodeOne(options, common, options.inputs[i], plans[i]);
    } catch (const std::bad_alloc&) {
      PrintError(options.inputs[i] + ": not enough memory\n");
      return false;
    }
  }, FileSizes(options.inputs));
  return failures == 0 ? 0 : 1;
}
