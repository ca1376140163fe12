// The one file of the tool that talks to Win32 directly.
#include "cli/os.h"
#include "platform/win32/utf16.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <stdio.h>

namespace {
// `length` counts UTF-16 units without a terminator. The first conversion measures and the second
// fills a string of exactly that size. Zero is handled apart because the API treats it as an
// error.
std::string toUtf8(const wchar_t* text, int length) {
  if (length == 0) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// Measures, then fills, as toUtf8 does; empty text or a failed conversion gives an empty string.
std::wstring toWide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  std::wstring wide = WidePath(path.c_str());
  if (wide.empty()) return false;
  // Access 0 is enough to query attributes and asks for no right to read the contents. Without
  // FILE_FLAG_BACKUP_SEMANTICS a directory could not be opened.
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}
}

// The narrow arguments of main are in the ANSI code page; the wide command line is not.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  // The pointers and their strings come in one block, so a single LocalFree releases it once all
  // are converted.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(toUtf8(wide[i], static_cast<int>(wcslen(wide[i]))));
  LocalFree(wide);
  return args;
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool EnvironmentText(const char* name, std::string* value) {
  std::wstring wideName = toWide(name);
  // Without a buffer the result is the size including the terminator, so a variable that is set
  // but empty gives 1 and only 0 means failure.
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (length == 0) return false;
  std::wstring text(length, L'\0');
  // Now the result excludes the terminator: for "abc" `length` is 4 and `got` is 3.
  DWORD got = GetEnvironmentVariableW(wideName.c_str(), text.data(), length);
  *value = toUtf8(text.c_str(), static_cast<int>(got));
  return true;
}

bool IsDirectory(const std::string& path) {
  std::wstring wide = WidePath(path.c_str());
  DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  // The invalid value has all bits set, the directory bit among them, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Also false when the directory already exists, and missing parents are not created.
bool MakeDirectory(const std::string& path) {
  std::wstring wide = WidePath(path.c_str());
  return !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

// The volume serial number tells apart equal indexes on different volumes. The high half is
// widened before the shift, so high 1 and low 2 make 4294967298.
bool GetFileId(const std::string& path, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!fileIdentity(path, &info)) return false;
  *id = FileId{info.dwVolumeSerialNumber,
               static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return true;
}

bool GetFileSize(const std::string& path, unsigned long long* size) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!fileIdentity(path, &info)) return false;
  *size = static_cast<unsigned long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return true;
}

std::string LastSystemError() {
  // Read first, because the calls below can change the thread's last error.
  DWORD code = GetLastError();
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as there are no
  // arguments to fill them.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // System messages usually end in a period and a line break; the loop below strips both so that
  // the text fits inside a longer message.
  std::string message = length ? toUtf8(text, static_cast<int>(length)) : "system error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) message.pop_back();
  return message;
}
