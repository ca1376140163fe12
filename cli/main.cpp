// z5: the command-line tool for ZAG5 pictures.
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/os.h"

namespace {
// Gives the exit status: 2 for a usage error, 0 for help and version, otherwise what the command
// returns.
int runTool(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  if (!ParseArguments(args, &options, &error)) {
    // A failed parse still leaves the command it had recognised, so the hint can point to that
    // command's own help.
    std::string helpCommand = options.command == Command::kNone ? "z5 --help" : std::string("z5 ") + CommandName(options.command) + " --help";
    PrintError("z5: " + error + "\nTry '" + helpCommand + "' for more information.\n");
    return 2;
  }
  if (options.help) {
    PrintOut(HelpText(options.command));
    return 0;
  }
  if (options.version) {
    PrintOut(VersionText());
    return 0;
  }
  switch (options.command) {
    case Command::kInfo: return RunInfo(options);
    case Command::kDecode: return RunDecode(options);
    case Command::kEncode: return RunEncode(options);
    case Command::kThumbnail: return RunThumbnail(options);
    case Command::kNone: break;
  }
  return 2;
}
}

int main(int argc, char** argv) {
  PrepareConsole();
  int status = runTool(CommandLineArguments(argc, argv));
  std::string reason;
  // Checked after the command has run, so that lost output turns a success into status 1; a status
  // that already tells of a failure is kept.
  if (StandardOutputFailed(&reason)) {
    PrintError("z5: writing to standard output failed (" + reason + ")\n");
    if (status == 0) status = 1;
  }
  return status;
}
