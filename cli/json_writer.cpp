/*
 * Builds JSON text by appending to w.out, with w.members as a stack of member counts for the open
 * objects and arrays. Keys and values go through beforeValue first, which reads the top count to
 * choose a comma and line break, while afterKey ties a key to the value after it. The caller must
 * match each begin with its own end and follow each key with one value.
 */
#include "cli/json_writer.h"

#include "cli/text_encoding.h"

#include <cstdio>

namespace {
void newLine(JsonWriter& w) {
  w.out.push_back('\n');
  w.out.append(2 * w.members.size(), ' ');
}

// Commas and line breaks before a value; a value after a key stays on the key's line.
void beforeValue(JsonWriter& w) {
  if (w.afterKey) {
    w.afterKey = false;
    return;
  }
  if (w.members.empty()) return;
  // The old count decides the comma, so the first member gets none. A key and its value count
  // once, because the value returned above.
  if (w.members.back()++ > 0) w.out.push_back(',');
  newLine(w);
}

// Needs an open container. Popping before newLine puts the bracket at the parent's indentation; an
// empty container stays "{}" or "[]". Closing the outermost one ends the text with a line break.
void close(JsonWriter& w, char bracket) {
  size_t count = w.members.back();
  w.members.pop_back();
  if (count > 0) newLine(w);
  w.out.push_back(bracket);
  if (w.members.empty()) w.out.push_back('\n');
}
}

std::string JsonQuote(const std::string& text) {
  std::string clean = SanitizeUtf8(text);
  std::string out = "\"";
  for (char ch : clean) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

void JsonBeginObject(JsonWriter& w) {
  beforeValue(w);
  w.out.push_back('{');
  w.members.push_back(0);
}

void JsonEndObject(JsonWriter& w) { close(w, '}'); }

void JsonBeginArray(JsonWriter& w) {
  beforeValue(w);
  w.out.push_back('[');
  w.members.push_back(0);
}

void JsonEndArray(JsonWriter& w) { close(w, ']'); }

void JsonKey(JsonWriter& w, const std::string& name) {
  beforeValue(w);
  w.out += JsonQuote(name);
  w.out += ": ";
  w.afterKey = true;
}

void JsonString(JsonWriter& w, const std::string& text) {
  beforeValue(w);
  w.out += JsonQuote(text);
}

void JsonNumber(JsonWriter& w, int64_t value) {
  beforeValue(w);
  w.out += std::to_string(value);
}

void JsonNull(JsonWriter& w) {
  beforeValue(w);
  w.out += "null";
}
