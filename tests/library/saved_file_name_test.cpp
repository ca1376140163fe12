// SavedFileName keeps to the buffer it is given: every size from 0 to more than enough, each
// buffer an exact-size heap block so that the sanitizer build catches a byte past its end.
#include "codec/zag5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {
// What the call leaves in a fresh buffer of `size` bytes filled with '#'; "<untouched>" when
// it wrote nothing.
std::string savedInto(const char* path, size_t size) {
  std::unique_ptr<char[]> out(new char[size]);
  std::memset(out.get(), '#', size);
  SavedFileName(path, out.get(), size);
  if (size == 0 || out[0] == '#') return "<untouched>";
  const char* end = static_cast<const char*>(std::memchr(out.get(), '\0', size));
  if (!end) return "<no terminator>";
  return std::string(out.get(), size_t(end - out.get()));
}

TEST(SavedFileNameTest, EverySizeGetsTheWholeNameOrTheEmptyString) {
  struct Case {
    const char* path;
    const char* saved;
  } cases[] = {
      {"", ".Z5"},
      {"a", "a.Z5"},
      {"pic.bmp", "pic.Z5"},
      {"D:\\OUT\\NAME.BMP", "D:\\OUT\\NAME.Z5"},
      {"/tmp/dir.old/name", "/tmp/dir.old/name.Z5"},
      {"a.tar.gz", "a.tar.Z5"},
      {"C:name", "C:name.Z5"},
      {"/very/long/folder/name/that/goes/on/and/on/picture-with-a-long-name.png",
       "/very/long/folder/name/that/goes/on/and/on/picture-with-a-long-name.Z5"},
  };
  for (const Case& c : cases) {
    size_t needed = std::strlen(c.saved) + 1;
    for (size_t size = 0; size <= std::strlen(c.path) + 8; ++size) {
      std::string expected = size == 0 ? "<untouched>" : size < needed ? "" : c.saved;
      EXPECT_EQ(savedInto(c.path, size), expected) << c.path << " into " << size << " bytes";
    }
  }
}

TEST(SavedFileNameTest, NullArgumentsWriteNothingOrTheEmptyString) {
  EXPECT_EQ(savedInto(nullptr, 0), "<untouched>");
  EXPECT_EQ(savedInto(nullptr, 1), "");
  EXPECT_EQ(savedInto(nullptr, 16), "");
  SavedFileName("pic.bmp", nullptr, 0);
  SavedFileName("pic.bmp", nullptr, 16);
  SavedFileName(nullptr, nullptr, 16);
}
}
