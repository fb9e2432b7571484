#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panomix::cli {

// Writes `width` x `height` red, green, blue pixels (rows packed, top first) as an 8-bit
// RGB PNG file at `path`. False with the reason in `why` when the file cannot be created
// or written; nothing is left under `path` then (an earlier file there stays).
bool WritePngRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& why);

// The same pictures as uncompressed true-colour TGA files, with the same promises, and
// paths of any length.
bool WriteTgaRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& why);

// The picture files that extract and faces write.
enum class PictureFormat { kPng, kTga };

// Their names as options take them, in the order of PictureFormat: "png", "tga".
std::vector<std::string> PictureFormatNames();
// ".png" or ".tga".
const char* Extension(PictureFormat format);
// WritePngRgb or WriteTgaRgb, by `format`.
bool WritePictureRgb(PictureFormat format, const std::string& path, const std::uint8_t* rgb,
                     int width, int height, std::string& why);

}  // namespace panomix::cli
