#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace panomix {
class ReplacingFile;
class WorkerPool;
}  // namespace panomix

namespace panomix::cli {

// The name that stands for standard output where a command writes one file (render's
// picture, palette's exports).
inline constexpr const char* kStandardOutputName = "-";

// Opens the output of a command: standard output for "-", else `path` as ReplacingFile
// does (replaced only when whole; a device, FIFO or socket written in place).
bool OpenOutput(ReplacingFile& file, const std::string& path, std::string& why);

// Writes `width` x `height` red, green, blue pixels (rows packed, top first) as an 8-bit
// RGB PNG file at `path` ("-": standard output). False with the reason in `why` when the
// file cannot be created or written; nothing is left under `path` then (an earlier file
// there stays).
bool WritePngRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& why);
// The same, with the picture's bands of rows encoded on the workers of `pool` at once.
bool WritePngRgb(WorkerPool& pool, const std::string& path, const std::uint8_t* rgb, int width,
                 int height, std::string& why);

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

// A picture file to write: its path and its pixels, as WritePngRgb takes them.
struct PictureFile {
  std::string path;
  const std::uint8_t* rgb = nullptr;
  int width = 0;
  int height = 0;
};

// Called after each picture, in the order given, with the reason it was not written
// (empty when it was); false stops before the rest.
using PictureWritten = std::function<bool(std::size_t index, const std::string& why)>;

// Writes `pictures` as WritePictureRgb would, one after another in their order, with the
// PNG ones encoded all at once beforehand on the workers of `pool` (large ones in bands of
// rows), so that writing many pictures takes about as long as compressing the largest.
void WritePictures(WorkerPool& pool, PictureFormat format, const std::vector<PictureFile>& pictures,
                   const PictureWritten& written);

}  // namespace panomix::cli
