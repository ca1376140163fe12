/*
 * Keeps the help texts as constants, picks one by command and words the version line. One build
 * macro decides both what PngAvailable answers and whether the note about missing PNG support has
 * any content, so the two cannot disagree. The texts repeat limits, defaults and exit codes that
 * other code enforces; nothing ties them together, so a change there has to be made here by hand.
 */
#include "cli/help.h"

#include "codec/zag5.h"

#include <cstdio>

namespace {
// Empty in a build with PNG, which lets HelpText append it without a test. Otherwise it opens with
// a line break, giving a blank line after a help text that ends in one.
const char kPngNote[] =
#ifdef ZAG5_CLI_PNG
    "";
#else
    "\nThis build has no PNG support: decode writes BMP (outputs are named .bmp) and encode\n"
    "reads BMP only.\n";
#endif

// The pieces join into one string with nothing between them, so each line has to bring its own
// line break. The exit codes are those that RunEncode and RunInfo return.
const char kToolHelp[] =
    "z5: read, write and inspect ZAG5 pictures (.Z5)\n"
    "\n"
    "Usage:\n"
    "  z5 info [--json] FILE.Z5...\n"
    "  z5 decode IN.Z5... [-o OUT | -d DIR] [--square] [--max-pixels N]\n"
    "            [--png-level 0-9] [-j N]\n"
    "  z5 encode IN... [-o OUT.Z5 | -d DIR] [--format Z5SS|Z5SF] [--depth 15|24]\n"
    "            [--artist TEXT] [--title TEXT] [--number N] [--aspect X:Y]\n"
    "            [--comment TEXT | --comment-file FILE] [-j N]\n"
    "  z5 thumbnail IN.Z5 OUT.png [--size N] [--max-pixels N]\n"
    "  z5 --help | z5 COMMAND --help | z5 --version\n"
    "\n"
    "Commands:\n"
    "  info       show the header fields and block directory of ZAG5 files\n"
    "  decode     convert ZAG5 files to PNG or BMP\n"
    "  encode     convert PNG or BMP files to ZAG5\n"
    "  thumbnail  write a small PNG of a ZAG5 file, for file managers\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when any file failed, 2 for a usage error.\n";

// A file that cannot be read gets an object too, with an error in place of the fields, so the
// array still matches the inputs one to one.
const char kInfoHelp[] =
    "Usage: z5 info [--json] FILE.Z5...\n"
    "\n"
    "Shows each file's header (artist, subtitle, title, saver, number, time stamp, depth,\n"
    "pixel aspect, size, comment) and its block directory, one file after another. Header\n"
    "texts are shown converted from Shift-JIS to UTF-8.\n"
    "\n"
    "  --json   print one JSON document instead: an array with one object per file; each\n"
    "           text also comes as its raw header bytes in hex (artistHex, titleHex, ...)\n";

// The 358 million is 1 GiB at three bytes a pixel: 1,073,741,824 / 3 is about 357.9 million. The
// sharing told under -j is the arithmetic of ThreadShare, where 8 threads for 3 files make 3, 3
// and 2.
const char kDecodeHelp[] =
    "Usage: z5 decode IN.Z5... [-o OUT | -d DIR] [--square] [--max-pixels N]\n"
    "                 [--png-level 0-9] [-j N]\n"
    "\n"
    "Writes each picture as PNG, or as BMP when the output name ends in .bmp. Without -o\n"
    "or -d the output is the input's name with .png. The pixel aspect goes into the PNG's\n"
    "pHYs chunk; artist, title, comment and time stamp into its Author, Title, Comment and\n"
    "Creation Time texts. An output is never written over one of the inputs.\n"
    "\n"
    "  -o OUT     the output file (one input only)\n"
    "  -d DIR     put each output in DIR under the input's base name (DIR is made if missing)\n"
    "  --square   resample to square pixels by shrinking one axis by the pixel aspect, for\n"
    "             programs that ignore pHYs\n"
    "  --max-pixels N\n"
    "             refuse a file whose canvas has more than N pixels (without it: more than\n"
    "             a 1 GiB picture holds, about 358 million)\n"
    "  --png-level N\n"
    "             PNG compression effort from 0 (stored, fastest) to 9 (smallest, slowest);\n"
    "             default 6\n"
    "  -j N       use N threads in all (default: one per processor): several files are\n"
    "             converted at a time, and threads that no file needs compress the PNG of\n"
    "             a file in stripes side by side\n";

// With square pixels and the default size, 640 x 400 comes down by 5 to 128 x 80.
const char kThumbnailHelp[] =
    "Usage: z5 thumbnail IN.Z5 OUT.png [--size N] [--max-pixels N]\n"
    "\n"
    "Writes a PNG of the picture whose longer side is at most N pixels, with square pixels\n"
    "by the file's pixel aspect, each pixel the average of the area it covers. A smaller\n"
    "picture is not enlarged. A damaged or unreadable file writes nothing and exits with 1.\n"
    "\n"
    "  --size N         the longest side, 1 to 65535 (default 128)\n"
    "  --max-pixels N   refuse a file whose canvas has more than N pixels (without it: more\n"
    "                   than a 1 GiB picture holds)\n";

// The 18 and 30 bytes restate kArtistBytes and kTitleBytes, which follow the fields of SaveInfo. A
// PNG's own artist goes before the environment variables, as `choose` orders them. Here -j only
// sets how many files run at once, because encodeOne gets no share of the threads.
const char kEncodeHelp[] =
    "Usage: z5 encode IN... [-o OUT.Z5 | -d DIR] [options]\n"
    "\n"
    "Reads PNG or BMP pictures and writes ZAG5 files; the output always gets the extension\n"
    ".Z5 and its name is printed. Transparent pixels are flattened onto black. Texts are\n"
    "UTF-8 on the command line and stored in Shift-JIS; a character Shift-JIS cannot hold\n"
    "is an error. Artist, title, comment and pixel aspect default to those of a PNG input.\n"
    "The header's time stamp is always the moment the file is written. An existing output\n"
    "is replaced, but never one of the inputs.\n"
    "\n"
    "  -o OUT.Z5             the output file (one input only)\n"
    "  -d DIR                put each output in DIR under the input's base name\n"
    "  --format Z5SS|Z5SF    block coding (default Z5SS)\n"
    "  --depth 15|24         colour depth in bits (default 24)\n"
    "  --artist TEXT         at most 18 bytes in Shift-JIS (default: the environment\n"
    "                        variable ZAG_USER, else USER, cut to 18 bytes; else the\n"
    "                        library's default text)\n"
    "  --title TEXT          at most 30 bytes in Shift-JIS (default empty)\n"
    "  --number N            0 to 65535 (default 0)\n"
    "  --aspect X:Y          pixel width to height (default 1:1)\n"
    "  --comment TEXT        comment text of any length\n"
    "  --comment-file FILE   the comment from a UTF-8 text file\n"
    "  -j N                  convert N files at a time (default: one per processor)\n";
}

bool PngAvailable() {
#ifdef ZAG5_CLI_PNG
  return true;
#else
  return false;
#endif
}

// The info text goes without the PNG note, since that command reads only ZAG5 headers. kNone
// leaves the switch for the tool's own help, as would a value with no case. Without a default
// label, compilers can warn when a new command is not handled.
std::string HelpText(Command command) {
  switch (command) {
    case Command::kInfo: return kInfoHelp;
    case Command::kThumbnail: return std::string(kThumbnailHelp) + kPngNote;
    case Command::kDecode: return std::string(kDecodeHelp) + kPngNote;
    case Command::kEncode: return std::string(kEncodeHelp) + kPngNote;
    case Command::kNone: break;
  }
  return std::string(kToolHelp) + kPngNote;
}

std::string VersionText() {
  int version = LibraryVersion();
  // The version number is read as hexadecimal digits: 0x60 is 0.60.
  char text[64];
  // The part above the low byte prints in decimal and the low byte as two hexadecimal digits:
  // 0x123 gives 1.23 and library version 291. The zero padding matters for a low byte such as 5,
  // which has to read .05.
  std::snprintf(text, sizeof text, "z5 %d.%02x (ZAG5 library version %d)\n", version >> 8, version & 0xFF, version);
  return text;
}
