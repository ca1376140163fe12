// The few things the tool needs from the system beyond the platform layer: UTF-8 arguments
// and environment, the console, directories and file identity.
#pragma once
#include <string>
#include <vector>

// The command line as UTF-8, the program name first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// Makes the console show UTF-8 output as text.
void PrepareConsole();
bool StderrIsTerminal();
// The variable's value as UTF-8; false when it is not set.
bool EnvironmentText(const char* name, std::string* value);

bool IsDirectory(const std::string& path);
bool MakeDirectory(const std::string& path);
// What makes a file the same file under any of its names.
struct FileId {
  unsigned long long volume;
  unsigned long long index;
  bool operator<(const FileId& o) const { return volume != o.volume ? volume < o.volume : index < o.index; }
  bool operator==(const FileId& o) const { return volume == o.volume && index == o.index; }
};
// False when the file does not exist or cannot be looked at.
bool GetFileId(const std::string& path, FileId* id);
bool GetFileSize(const std::string& path, unsigned long long* size);
// A short explanation of the last failed system call on this thread, for messages.
std::string LastSystemError();
