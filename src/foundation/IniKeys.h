#pragma once

#include <span>
#include <string>

// The sections and keys of a cube specifier, named once: the build's readers look their
// values up by these names, and the INI check knows every name the build reads from
// this same table, so a key the build learns is never reported as unknown.
namespace panomix::ini_keys {

inline constexpr const char* kGeneral = "General";
inline constexpr const char* kTotalCubes = "TotalCubes";

inline constexpr const char* kPalette = "Palette_1";
inline constexpr const char* kNumberOfColors = "NumberOfColors";
inline constexpr const char* kTotalFileSets = "TotalFileSets";
// Numbered keys and sections: the prefix, then 1, 2, ...
inline constexpr const char* kFileSetPrefix = "FileSet_";
inline constexpr const char* kCubePrefix = "Cube_";

inline constexpr const char* kBasenameTga = "BasenameTGA";
inline constexpr const char* kFormat = "Format";
inline constexpr const char* kPanorama = "Panorama";
inline constexpr const char* kFaceSize = "FaceSize";
inline constexpr const char* kYaw = "Yaw";
// "Face1Resolution" to "Face6Resolution".
inline constexpr const char* kFaceResolutionPrefix = "Face";
inline constexpr const char* kFaceResolutionSuffix = "Resolution";

struct CameraKey {
  const char* name;
  double defaultValue;
};

// In the order a cube reads them: position, orientation, up vector; x, y, z each.
inline constexpr CameraKey kCameraKeys[9] = {
    {"CameraPosition.x", 0.0},    {"CameraPosition.y", 0.0},    {"CameraPosition.z", 0.0},
    {"CameraOrientation.x", 0.0}, {"CameraOrientation.y", 0.0}, {"CameraOrientation.z", 1.0},
    {"CameraUpVector.x", 0.0},    {"CameraUpVector.y", 1.0},    {"CameraUpVector.z", 0.0},
};

// The keys of a cube section that are not numbered or camera keys.
inline constexpr const char* kCubePlainKeys[] = {kBasenameTga, kFormat, kPanorama, kFaceSize, kYaw};

inline constexpr std::span<const char* const> CubePlainKeys() {
  return kCubePlainKeys;
}

// "FileSet_3" for set 3.
inline std::string FileSetKey(long set) {
  return kFileSetPrefix + std::to_string(set);
}

// "Face2Resolution" for face 2.
inline std::string FaceResolutionKey(int face) {
  return kFaceResolutionPrefix + std::to_string(face) + kFaceResolutionSuffix;
}

}  // namespace panomix::ini_keys
