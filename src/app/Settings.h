#pragma once

#include <string>
#include <string_view>

namespace panomix::app {

// The dialog's settings file "panomix.ini": section "Defaults", key "IniFileName", the
// cube specifier of the last build that was started.

// $XDG_CONFIG_HOME/panomix/panomix.ini, or ~/.config/panomix/panomix.ini when that
// variable is unset, empty or not an absolute path. "" when no home folder is known.
std::string SettingsFilePath();

// The remembered cube specifier path, or "" when there is none.
std::string ReadLastIniPath();

// Remembers `iniPath`, creating the settings file and its folders as needed. False when
// it could not be written, or when the path holds a line break (it would not survive
// the file's one-line-per-key format).
bool SaveLastIniPath(std::string_view iniPath);

}  // namespace panomix::app
