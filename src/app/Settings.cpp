/*
 * Finds the settings file from the environment or the user database, reads the one remembered cube
 * specifier path, and writes it back after creating the file's folder. SettingsFilePath underlies
 * both the read and the save. When it gives "", reading yields "" and saving yields false.
 */
#include "app/Settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace panomix::app {
namespace {

constexpr const char* kSection = "Defaults";
constexpr const char* kKey = "IniFileName";
constexpr const char* kFolderName = "panomix";
constexpr const char* kFileName = "panomix.ini";

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvironmentValue("HOME");
  if (!home.empty()) return home;
  // getpwuid_r needs a caller's buffer for the strings it returns. A lookup that does not fit
  // these 16384 bytes fails, and no home folder is known.
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

std::string ConfigFolder() {
  // A relative XDG_CONFIG_HOME is invalid by its own rules and would depend on the
  // current directory, which every build changes.
  const std::string xdg = EnvironmentValue("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// Creates `folder` and its missing parents; settings folders are private to the user.
bool MakeFolders(const std::string& folder) {
  struct stat info;
  // An existing path counts only when it is a folder. A plain file of that name makes the whole
  // creation fail.
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::string parent = FolderOf(folder);
  // Parents are made first, recursively. The parent != folder test stops the recursion should
  // FolderOf give back its own argument.
  if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
  // EEXIST covers a folder made by another process between the stat and the mkdir.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string SettingsFilePath() {
  const std::string config = ConfigFolder();
  if (config.empty()) return {};
  return config + "/" + kFolderName + "/" + kFileName;
}

std::string ReadLastIniPath() {
  const std::string path = SettingsFilePath();
  if (path.empty()) return {};
  return ProfileGetString(kSection, kKey, "", path);
}

bool SaveLastIniPath(std::string_view iniPath) {
  if (iniPath.find_first_of("\r\n") != std::string_view::npos) return false;
  const std::string path = SettingsFilePath();
  if (path.empty() || !MakeFolders(FolderOf(path))) return false;
  return ProfileWriteString(kSection, kKey, iniPath, path);
}

}  // namespace panomix::app
