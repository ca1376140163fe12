#pragma once
#include "cli/options.h"

#include <string>

// The help text of the tool (kNone) or of one command.
std::string HelpText(Command command);
std::string VersionText();
// Whether this build reads and writes PNG.
bool PngAvailable();
