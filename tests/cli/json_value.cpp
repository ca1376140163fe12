/*
 * Parses JSON text into a tree of JsonValue by recursive descent. ParseJson sets up one Reader,
 * which carries the position and the first error through all the helpers. The function value looks
 * at the next character and hands over to the reader for that kind; container calls value again
 * for each element, one level deeper. A helper that fails returns false, and its callers pass that
 * up until ParseJson copies the error out.
 */
#include "tests/cli/json_value.h"

#include <cstdlib>

namespace {
// Refers to the text without copying it, so the text has to outlive the reader.
struct Reader {
  const std::string& s;
  size_t at = 0;
  std::string error;
};

// Only the first error is kept, so the innermost reason survives when a caller reports its own on
// the way out. It returns false so that callers can fail in one statement.
bool fail(Reader& r, const std::string& what) {
  if (r.error.empty()) r.error = what + " at offset " + std::to_string(r.at);
  return false;
}

void skipSpace(Reader& r) {
  while (r.at < r.s.size() && (r.s[r.at] == ' ' || r.s[r.at] == '\n' || r.s[r.at] == '\r' || r.s[r.at] == '\t')) ++r.at;
}

// Text that ends early, such as "tru", compares unequal. Letters after the word are not looked at
// here; the caller trips over them.
bool literal(Reader& r, const char* word) {
  std::string w = word;
  if (r.s.compare(r.at, w.size(), w) != 0) return fail(r, "bad literal");
  r.at += w.size();
  return true;
}

// For example, U+3042 takes three bytes: E3 81 82. Surrogates do not get here, because string
// joins or refuses them first.
void appendUtf8(std::string* out, unsigned c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

bool hex4(Reader& r, unsigned* value) {
  if (r.at + 4 > r.s.size()) return fail(r, "short \\u escape");
  *value = 0;
  for (int i = 0; i < 4; ++i) {
    char c = r.s[r.at++];
    unsigned digit = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                   : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10) : 16;
    // 16 marks a character that is no hex digit.
    if (digit == 16) return fail(r, "bad \\u escape");
    *value = *value * 16 + digit;
  }
  return true;
}

// Checks one UTF-8 sequence of the raw text and copies it.
bool utf8Sequence(Reader& r, std::string* out) {
  unsigned char lead = static_cast<unsigned char>(r.s[r.at]);
  // The lead byte tells how many bytes follow; 9 marks one that cannot start a sequence.
  size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 9;
  // Leads C0 and C1 could only spell out characters that fit in one byte. The length test keeps
  // the loop below inside the text.
  if (extra == 9 || (extra == 1 && lead < 0xC2) || r.at + extra >= r.s.size()) return fail(r, "invalid UTF-8");
  for (size_t i = 1; i <= extra; ++i)
    if ((static_cast<unsigned char>(r.s[r.at + i]) & 0xC0) != 0x80) return fail(r, "invalid UTF-8");
  out->append(r.s, r.at, extra + 1);
  r.at += extra + 1;
  return true;
}

// Appends to out without clearing it, so callers pass an empty string.
bool string(Reader& r, std::string* out) {
  ++r.at;   // the opening quote
  while (r.at < r.s.size()) {
    char c = r.s[r.at];
    if (c == '"') {
      ++r.at;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20) return fail(r, "raw control character in a string");
    if (c != '\\') {
      if (!utf8Sequence(r, out)) return false;
      continue;
    }
    // A backslash at the very end leaves the loop and is reported as an unterminated string.
    if (++r.at >= r.s.size()) break;
    char e = r.s[r.at++];
    switch (e) {
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      case '/': out->push_back('/'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u': {
        unsigned c1;
        if (!hex4(r, &c1)) return false;
        if (c1 >= 0xD800 && c1 < 0xDC00) {
          unsigned c2;
          if (r.s.compare(r.at, 2, "\\u") != 0) return fail(r, "lone surrogate");
          r.at += 2;
          if (!hex4(r, &c2) || c2 < 0xDC00 || c2 > 0xDFFF) return fail(r, "bad surrogate pair");
          // For example, D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
        } else if (c1 >= 0xDC00 && c1 < 0xE000) {
          return fail(r, "lone surrogate");
        }
        appendUtf8(out, c1);
        break;
      }
      default: return fail(r, "bad escape");
    }
  }
  return fail(r, "unterminated string");
}

bool value(Reader& r, JsonValue* v, int depth);

bool number(Reader& r, JsonValue* v) {
  size_t start = r.at;
  if (r.s[r.at] == '-') ++r.at;
  auto digits = [&] {
    size_t from = r.at;
    while (r.at < r.s.size() && r.s[r.at] >= '0' && r.s[r.at] <= '9') ++r.at;
    return r.at > from;
  };
  // A leading zero stands alone: in "01" the number ends after the 0, and the caller refuses the
  // 1.
  if (r.at < r.s.size() && r.s[r.at] == '0') ++r.at;
  else if (!digits()) return fail(r, "bad number");
  if (r.at < r.s.size() && r.s[r.at] == '.') {
    ++r.at;
    if (!digits()) return fail(r, "bad number");
  }
  if (r.at < r.s.size() && (r.s[r.at] == 'e' || r.s[r.at] == 'E')) {
    ++r.at;
    if (r.at < r.s.size() && (r.s[r.at] == '+' || r.s[r.at] == '-')) ++r.at;
    if (!digits()) return fail(r, "bad number");
  }
  v->kind = JsonValue::kNumber;
  v->number = std::strtod(r.s.substr(start, r.at - start).c_str(), nullptr);
  return true;
}

bool container(Reader& r, JsonValue* v, int depth, bool object) {
  v->kind = object ? JsonValue::kObject : JsonValue::kArray;
  char close = object ? '}' : ']';
  ++r.at;
  skipSpace(r);
  // Empty containers are accepted only here, right after the opening bracket. In "[1,]" the loop
  // asks for another value and fails on the bracket.
  if (r.at < r.s.size() && r.s[r.at] == close) {
    ++r.at;
    return true;
  }
  for (;;) {
    skipSpace(r);
    std::string name;
    if (object) {
      if (r.at >= r.s.size() || r.s[r.at] != '"' || !string(r, &name)) return fail(r, "expected a member name");
      skipSpace(r);
      if (r.at >= r.s.size() || r.s[r.at++] != ':') return fail(r, "expected ':'");
    }
    JsonValue item;
    if (!value(r, &item, depth + 1)) return false;
    // Repeated names are all kept, in order; find returns the first.
    if (object) v->members.emplace_back(name, item);
    else v->items.push_back(item);
    skipSpace(r);
    if (r.at >= r.s.size()) return fail(r, "unterminated container");
    char c = r.s[r.at++];
    if (c == close) return true;
    if (c != ',') return fail(r, "expected ',' or a closing bracket");
  }
}

bool value(Reader& r, JsonValue* v, int depth) {
  // Bounds the recursion: the outermost value has depth 0, and depth 65 is refused.
  if (depth > 64) return fail(r, "nested too deeply");
  skipSpace(r);
  if (r.at >= r.s.size()) return fail(r, "expected a value");
  switch (r.s[r.at]) {
    case '{': return container(r, v, depth, true);
    case '[': return container(r, v, depth, false);
    case '"': v->kind = JsonValue::kString; return string(r, &v->text);
    case 't': v->kind = JsonValue::kBool; v->boolean = true; return literal(r, "true");
    // The flag is left at its default of false, which relies on the caller passing a fresh value.
    case 'f': v->kind = JsonValue::kBool; return literal(r, "false");
    case 'n': v->kind = JsonValue::kNull; return literal(r, "null");
    // Any other character ends up here too, and fails as a bad number.
    default: return number(r, v);
  }
}
}

const JsonValue* JsonValue::find(const std::string& name) const {
  for (const auto& [key, member] : members)
    if (key == name) return &member;
  return nullptr;
}

bool ParseJson(const std::string& text, JsonValue* v, std::string* error) {
  Reader r{text, 0, std::string()};
  *v = JsonValue{};
  bool ok = value(r, v, 0);
  skipSpace(r);
  // Only white space may follow the value, so "1 2" is refused.
  if (ok && r.at != text.size()) ok = fail(r, "text after the document");
  if (!ok) *error = r.error;
  return ok;
}
