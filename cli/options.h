// The command line of z5 as a record.
#pragma once
#include "cli/picture_meta.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Command { kNone, kInfo, kDecode, kEncode, kThumbnail };

struct Options {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;
  std::optional<std::string> output;      // -o
  std::optional<std::string> directory;   // -d
  unsigned jobs = 0;                      // threads in all; 0: one per processor
  // info
  bool json = false;
  // decode
  bool square = false;
  std::optional<uint64_t> maxPixels;
  // thumbnail: the longest side; inputs holds IN and OUT
  uint32_t size = 128;
  std::optional<int> pngLevel;            // --png-level
  // encode
  std::string format = "Z5SS";
  uint16_t depth = 24;
  std::optional<std::string> artist;
  std::optional<std::string> title;
  std::optional<uint16_t> number;
  std::optional<PixelAspect> aspect;
  std::optional<std::string> comment;
  std::optional<std::string> commentFile;
};

// Fills `options` from the arguments (the program name first). False with a one-line
// `error` for a usage error.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

const char* CommandName(Command command);
