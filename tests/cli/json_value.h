// A strict JSON reader for checking what `z5 info --json` prints.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member of an object, or null when it has none of that name.
  const JsonValue* find(const std::string& name) const;
};

// False with `error` for anything that is not one complete JSON document.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);
