// The settings file "z5win32.ini": "palette" and "hvpath".
#pragma once

// The file the profile calls use; a bare name lives in the Windows directory. Tests give a
// path of their own so that tests beside them keep their settings apart.
void SetSettingsFile(const wchar_t* path);
const wchar_t* SettingsFile();

void ReadSettings();
void WriteSettings();
