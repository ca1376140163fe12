// A small JSON writer with indentation; strings are escaped as JSON requires, and bytes that
// are not UTF-8 become U+FFFD.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct JsonWriter {
  std::string out;
  // One entry per open object or array: how many members it has so far.
  std::vector<size_t> members;
  bool afterKey = false;
};

void JsonBeginObject(JsonWriter& w);
void JsonEndObject(JsonWriter& w);
void JsonBeginArray(JsonWriter& w);
void JsonEndArray(JsonWriter& w);
void JsonKey(JsonWriter& w, const std::string& name);
void JsonString(JsonWriter& w, const std::string& text);
void JsonNumber(JsonWriter& w, int64_t value);
void JsonNull(JsonWriter& w);

// The text as a quoted JSON string.
std::string JsonQuote(const std::string& text);
