// The commands; each returns the exit status.
#pragma once
#include "cli/options.h"

int RunInfo(const Options& options);
int RunDecode(const Options& options);
int RunEncode(const Options& options);
int RunThumbnail(const Options& options);
