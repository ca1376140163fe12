/*
 * Starts the program as a child process with its output and error streams sent to two scratch
 * files, waits for it to end, and returns its status with both texts. Each run has its own
 * ScratchDir, which must outlive the reading of the files. runProgram exists twice: on Windows it
 * goes through the command shell and changes this process's environment for the duration of the
 * call, elsewhere it spawns the child with an environment built for it alone. InfoOf adds JSON
 * parsing on top of RunZ5.
 */
#include "tests/cli/z5_runner.h"

#include "tests/cli/json_value.h"
#include "tests/support/test_files.h"

#include <cstdlib>

#ifdef _WIN32
#include <cstdint>
#include <stdlib.h>
#else
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>
// POSIX leaves it to the program to declare this variable.
extern char** environ;
#endif

namespace {
// Text as the program meant it: Windows text mode writes each line end as CR LF.
std::string readText(const std::string& path) {
  Bytes bytes = ReadFileBytes(path);
  std::string text(bytes.begin(), bytes.end());
#ifdef _WIN32
  // Only a CR directly before an LF goes; a lone CR stays in the text.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
#endif
  return text;
}

#ifdef _WIN32
// cmd.exe takes the whole line in one more pair of quotes.
std::string quoted(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Windows passes arguments as UTF-16; a narrow command line would go through the ANSI code page.
std::wstring wide(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's own bits. For E3 81 82, extra is 2 and code starts as 3, then
    // becomes 0xC1 and finally 0x3042.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) code = code << 6 | (utf8[i + k] & 0x3F);
    i += extra + 1;
    // wchar_t has 16 bits on Windows, so larger codes need a surrogate pair: U+1F600 becomes D83D
    // DE00.
    if (code >= 0x10000) {
      out.push_back(wchar_t(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(wchar_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(wchar_t(code));
    }
  }
  return out;
}

int runProgram(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
               const Environment& set, const std::vector<std::string>& unset) {
  std::string line = "\"" + quoted(Z5_PROGRAM);
  for (const std::string& a : args) line += " " + quoted(a);
  line += " <NUL >" + quoted(outPath) + " 2>" + quoted(errPath) + "\"";
  std::vector<std::pair<std::string, std::string>> saved;
  auto keep = [&](const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied because _putenv_s may invalidate the pointer. An unset variable is
    // saved as "", and putting that back removes it again.
    saved.emplace_back(name, old ? old : "");
  };
  for (const auto& [name, value] : set) {
    keep(name);
    _putenv_s(name.c_str(), value.c_str());
  }
  for (const std::string& name : unset) {
    keep(name);
    _putenv_s(name.c_str(), "");
  }
  int status = _wsystem(wide(line).c_str());
  for (const auto& [name, value] : saved) _putenv_s(name.c_str(), value.c_str());
  return status;
}
#else
int runProgram(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
               const Environment& set, const std::vector<std::string>& unset, bool ordinaryUser = false) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Whole names are compared, so replacing USER leaves ZAG_USER alone.
    for (const auto& s : set) replaced |= s.first == name;
    for (const auto& u : unset) replaced |= u == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  // These pointers lead into the strings of env, which must not grow or change from here until the
  // spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = Z5_PROGRAM;
  std::vector<std::string> all = args;
  all.insert(all.begin(), program);
  // The z5 path is already in the list, so it becomes the command that setpriv runs after
  // switching user. The full path is needed because posix_spawn does not search PATH.
  if (ordinaryUser && geteuid() == 0) {
    program = "/usr/bin/setpriv";
    all.insert(all.begin(), {program, "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The output files are opened before setpriv starts, still with the test's own rights, so the
  // ordinary user needs no access to create them.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  // A child killed by a signal gives -1, which no exit status from 0 to 255 can equal.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#endif
}

Z5Run RunZ5(const std::vector<std::string>& args, const Environment& set, const std::vector<std::string>& unset) {
  ScratchDir scratch;
  std::string outPath = scratch.path("stdout.txt"), errPath = scratch.path("stderr.txt");
  Z5Run run;
  run.status = runProgram(args, outPath, errPath, set, unset);
  run.out = readText(outPath);
  run.err = readText(errPath);
  return run;
}

Z5Run RunZ5AsOrdinaryUser(const std::vector<std::string>& args) {
  ScratchDir scratch;
  std::string outPath = scratch.path("stdout.txt"), errPath = scratch.path("stderr.txt");
  Z5Run run;
#ifdef _WIN32
  run.status = runProgram(args, outPath, errPath, {}, {});
#else
  run.status = runProgram(args, outPath, errPath, {}, {}, true);
#endif
  run.out = readText(outPath);
  run.err = readText(errPath);
  return run;
}

// Writes to object only on success; the size check comes before items[0] is read.
bool InfoOf(const std::string& path, JsonValue* object, std::string* error) {
  Z5Run run = RunZ5({"info", "--json", path});
  JsonValue document;
  if (run.status != 0) {
    *error = "info failed: " + run.err;
    return false;
  }
  if (!ParseJson(run.out, &document, error)) return false;
  if (document.kind != JsonValue::kArray || document.items.size() != 1) {
    *error = "not an array of one object: " + run.out;
    return false;
  }
  *object = document.items[0];
  return true;
}
