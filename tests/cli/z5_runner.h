// Runs the built z5 program and collects what it printed.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct Z5Run {
  int status = -1;
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// `unset` lists variables removed from the program's environment.
Z5Run RunZ5(const std::vector<std::string>& args, const Environment& set = {}, const std::vector<std::string>& unset = {});

// As RunZ5, but as the ordinary user 65534 when the test runs as root (POSIX; CI is root), so
// that files the user may not write are refused as they are to a user.
Z5Run RunZ5AsOrdinaryUser(const std::vector<std::string>& args);

struct JsonValue;
// The object that `z5 info --json` prints for one file; false with `error` when the run
// fails or its output is not the expected JSON.
bool InfoOf(const std::string& path, JsonValue* object, std::string* error);
