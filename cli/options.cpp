/*
 * Reads the arguments from left to right into an Options record, then checks the combination.
 * ParseArguments sorts each argument into option, command or file; parseOption splits an option
 * and may take the next argument as its value, and setOption checks and stores it. They share a
 * Parser, whose cursor moves past whatever is consumed. The first error ends the pass: fail stores
 * the message and its false travels up through the callers. Command options must follow the
 * command, since it decides which are allowed.
 */
#include "cli/options.h"

#include <cstring>

namespace {
// Holds references to the caller's objects, not copies, so it must not outlive the ParseArguments
// call. `next` is the index of the first argument not yet consumed.
struct Parser {
  const std::vector<std::string>& args;
  size_t next;
  Options* options;
  std::string* error;
};

// Returns false so that a caller can report and leave in one statement.
bool fail(Parser& p, const std::string& message) {
  *p.error = message;
  return false;
}

// Takes plain digits, without sign or spaces, and writes *value only on success.
bool parseUnsigned(const std::string& text, uint32_t lowest, uint32_t highest, uint32_t* value) {
  // Nine digits reach at most 999999999, so the 32-bit sum below cannot overflow. Leading zeros
  // count towards the nine.
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v < lowest || v > highest) return false;
  *value = v;
  return true;
}

// 1 to 65535 x 65535, the largest canvas a header can name.
bool parsePixelCount(const std::string& text, uint64_t* value) {
  // The upper limit 4294836225 has ten digits, and ten digits can exceed 32 bits, hence the 64-bit
  // sum.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < 1 || v > 65535ull * 65535ull) return false;
  *value = v;
  return true;
}

// "4:3" gives 4 and 3. "4:3:2" fails, because the part after the first colon is "3:2", which is
// not all digits. The range keeps zero out and makes the casts to 16 bits lossless.
bool parseAspect(const std::string& text, PixelAspect* aspect) {
  size_t colon = text.find(':');
  uint32_t x, y;
  if (colon == std::string::npos || !parseUnsigned(text.substr(0, colon), 1, 65535, &x) ||
      !parseUnsigned(text.substr(colon + 1), 1, 65535, &y))
    return false;
  *aspect = PixelAspect{static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  return true;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Which options each command takes.
bool allowed(Command command, const std::string& name) {
  static const char* const kInfo[] = {"--json"};
  static const char* const kDecode[] = {"-o", "-d", "--square", "--max-pixels", "--png-level", "-j"};
  static const char* const kThumbnail[] = {"--size", "--max-pixels"};
  static const char* const kEncode[] = {"-o", "-d", "--format", "--depth", "--artist", "--title", "--number",
                                        "--aspect", "--comment", "--comment-file", "-j"};
  // Taking the list as const auto& keeps it an array of known length, which the range loop needs;
  // a pointer would not do.
  auto in = [&](const auto& list) {
    for (const char* n : list)
      if (name == n) return true;
    return false;
  };
  switch (command) {
    case Command::kInfo: return in(kInfo);
    case Command::kDecode: return in(kDecode);
    case Command::kEncode: return in(kEncode);
    case Command::kThumbnail: return in(kThumbnail);
    case Command::kNone: return false;
  }
  return false;
}

// A new option without a value has to be named here as well as in its list in allowed and in
// setOption; otherwise it would consume the next argument.
bool takesValue(const std::string& name) { return name != "--json" && name != "--square"; }

// Separates a misspelt option from one that belongs to another command, so that each gets its own
// message.
bool isKnown(const std::string& name) {
  return allowed(Command::kInfo, name) || allowed(Command::kDecode, name) || allowed(Command::kEncode, name) ||
         allowed(Command::kThumbnail, name);
}

// Expects a name that allowed has accepted; an unknown one would change nothing and return true.
// Repeating an option replaces its earlier value.
bool setOption(Parser& p, const std::string& name, const std::string& value) {
  Options& o = *p.options;
  uint32_t number;
  if (name == "--json") {
    o.json = true;
  } else if (name == "--square") {
    o.square = true;
  } else if (name == "-o") {
    if (value.empty()) return fail(p, "-o needs a file name");
    o.output = value;
  } else if (name == "-d") {
    if (value.empty()) return fail(p, "-d needs a directory name");
    o.directory = value;
  } else if (name == "-j") {
    if (!parseUnsigned(value, 1, 256, &number)) return fail(p, "-j takes a number of threads from 1 to 256, not '" + value + "'");
    o.jobs = number;
  } else if (name == "--png-level") {
    if (!parseUnsigned(value, 0, 9, &number)) return fail(p, "--png-level takes a number from 0 to 9, not '" + value + "'");
    o.pngLevel = static_cast<int>(number);
  } else if (name == "--max-pixels") {
    uint64_t pixels;
    if (!parsePixelCount(value, &pixels))
      return fail(p, "--max-pixels takes a number of pixels from 1 to 4294836225, not '" + value + "'");
    o.maxPixels = pixels;
  } else if (name == "--size") {
    if (!parseUnsigned(value, 1, 65535, &number)) return fail(p, "--size takes a number of pixels from 1 to 65535, not '" + value + "'");
    o.size = number;
  } else if (name == "--format") {
    // Stored in capitals, so "z5sf" is kept as "Z5SF", while the message quotes what was typed.
    std::string format = upper(value);
    if (format != "Z5SS" && format != "Z5SF") return fail(p, "--format is Z5SS or Z5SF, not '" + value + "'");
    o.format = format;
  } else if (name == "--depth") {
    // Compared as text, so "024" is refused.
    if (value != "15" && value != "24") return fail(p, "--depth is 15 or 24, not '" + value + "'");
    o.depth = static_cast<uint16_t>(value == "15" ? 15 : 24);
  } else if (name == "--artist") {
    o.artist = value;
  } else if (name == "--title") {
    o.title = value;
  } else if (name == "--number") {
    if (!parseUnsigned(value, 0, 65535, &number)) return fail(p, "--number takes a number from 0 to 65535, not '" + value + "'");
    o.number = static_cast<uint16_t>(number);
  } else if (name == "--aspect") {
    PixelAspect aspect;
    if (!parseAspect(value, &aspect))
      return fail(p, "--aspect takes X:Y with two numbers from 1 to 65535, not '" + value + "'");
    o.aspect = aspect;
  } else if (name == "--comment") {
    // Each of the two options looks for the other, so the conflict is found in either order. The
    // test is whether the optional is set, so an empty comment counts as given too.
    if (o.commentFile) return fail(p, "--comment and --comment-file cannot be used together");
    o.comment = value;
  } else if (name == "--comment-file") {
    if (o.comment) return fail(p, "--comment and --comment-file cannot be used together");
    if (value.empty()) return fail(p, "--comment-file needs a file name");
    o.commentFile = value;
  }
  return true;
}

// One argument that starts with "-": a long option with its value after "=" or as the next
// argument, or a short one with its value attached or next.
bool parseOption(Parser& p, const std::string& arg) {
  Options& o = *p.options;
  // Parsing goes on after this, so "--help decode" still picks up the command, and a later bad
  // option is still an error.
  if (arg == "--help" || arg == "-h") {
    o.help = true;
    return true;
  }
  // After a command this does not match, and --version ends up as an unknown option.
  if (arg == "--version" && o.command == Command::kNone) {
    o.version = true;
    return true;
  }
  // "--depth=24" splits into "--depth" and "24", and "-j4" into "-j" and "4". A short option has
  // no "=" form: "-o=x" gives the value "=x".
  std::string name = arg, value;
  bool attached = false;
  if (arg.rfind("--", 0) == 0) {
    // The first "=" splits, so "--title=a=b" keeps "a=b" as its value.
    size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      attached = true;
    }
  } else if (arg.size() > 2) {
    name = arg.substr(0, 2);
    value = arg.substr(2);
    attached = true;
  }
  if (o.command == Command::kNone) return fail(p, "give a command (info, decode, encode or thumbnail) before '" + arg + "'");
  if (!isKnown(name)) return fail(p, "unknown option '" + name + "'");
  if (!allowed(o.command, name))
    return fail(p, "'" + name + "' is not an option of " + CommandName(o.command));
  if (!takesValue(name)) {
    // Tests `attached` and not the value, so that "--json=" is refused too.
    if (attached) return fail(p, "'" + name + "' takes no value");
    return setOption(p, name, value);
  }
  // The next argument is taken whatever it looks like: "-o --json" names a file "--json". An
  // attached empty value, as in "--title=", takes nothing from the list.
  if (!attached) {
    if (p.next >= p.args.size()) return fail(p, "'" + name + "' needs a value");
    value = p.args[p.next++];
  }
  return setOption(p, name, value);
}

bool checkCommand(Parser& p) {
  Options& o = *p.options;
  // Help and version need no command or files, so the checks below must not run for them.
  if (o.help || o.version) return true;
  if (o.command == Command::kNone) return fail(p, "give a command: info, decode, encode or thumbnail");
  // Comes before the test for no files, so that thumbnail reports its own count even when it is 0.
  if (o.command == Command::kThumbnail && o.inputs.size() != 2)
    return fail(p, "thumbnail takes two files, IN.Z5 and OUT.png, not " + std::to_string(o.inputs.size()));
  if (o.inputs.empty()) return fail(p, std::string(CommandName(o.command)) + " needs at least one file");
  if (o.output && o.directory) return fail(p, "-o and -d cannot be used together");
  if (o.output && o.inputs.size() > 1) return fail(p, "-o names one output file, but " + std::to_string(o.inputs.size()) + " files were given; use -d DIR");
  return true;
}
}

const char* CommandName(Command command) {
  switch (command) {
    case Command::kInfo: return "info";
    case Command::kDecode: return "decode";
    case Command::kEncode: return "encode";
    case Command::kThumbnail: return "thumbnail";
    case Command::kNone: break;
  }
  return "z5";
}

// Starts from default options. On failure `options` keeps what was read up to the error, including
// the command.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options{};
  // Index 1 skips the program name.
  Parser p{args, 1, options, error};
  bool filesOnly = false;
  while (p.next < args.size()) {
    const std::string& arg = args[p.next++];
    // After "--" an argument starting with "-" is a file, and so is a second "--" once there is a
    // command. The command itself may still follow: "-- info a" runs info on a. A lone "-" is
    // never an option, as it is too short for the test below.
    if (!filesOnly && arg == "--") {
      filesOnly = true;
    } else if (!filesOnly && arg.size() > 1 && arg[0] == '-') {
      if (!parseOption(p, arg)) return false;
    } else if (options->command == Command::kNone) {
      // "help" sets the flag but leaves the command open, so in "help decode" the next word still
      // selects decode.
      if (arg == "info") options->command = Command::kInfo;
      else if (arg == "decode") options->command = Command::kDecode;
      else if (arg == "encode") options->command = Command::kEncode;
      else if (arg == "thumbnail") options->command = Command::kThumbnail;
      else if (arg == "help") options->help = true;
      else return fail(p, "unknown command '" + arg + "'");
    } else {
      options->inputs.push_back(arg);
    }
  }
  return checkCommand(p);
}
