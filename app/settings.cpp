/*
 * Keeps the viewer's settings in a profile file, read into g_viewer and partly written back.
 */
#include "app/settings.h"

#include "app/viewer_state.h"

#include <windows.h>

#include <iterator>
#include <string>

namespace {
const wchar_t kSection[] = L"z5win32";
std::wstring s_settingsFile = L"z5win32.ini";
}  // namespace

// Null goes back to the default name.
void SetSettingsFile(const wchar_t* path) { s_settingsFile = path ? path : L"z5win32.ini"; }

const wchar_t* SettingsFile() { return s_settingsFile.c_str(); }

void ReadSettings() {
  g_viewer.usePalette = static_cast<int>(GetPrivateProfileIntW(kSection, L"palette", 1, SettingsFile()));
  // The size counts characters, not bytes; a missing key gives "hv.exe".
  GetPrivateProfileStringW(kSection, L"hvpath", L"hv.exe", g_viewer.hvPath,
                           static_cast<DWORD>(std::size(g_viewer.hvPath)), SettingsFile());
}

void WriteSettings() {
  // Only the palette choice is written; "hvpath" is read but left as the user set it.
  std::wstring value = std::to_wstring(g_viewer.usePalette);
  WritePrivateProfileStringW(kSection, L"palette", value.c_str(), SettingsFile());
  // The system may keep profile writes cached; the setting must be on disk when we exit.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, SettingsFile());
}
