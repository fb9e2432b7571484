/*
 * Writes pictures as PNG or TGA through ReplacingFile, so that a file appears under its real name
 * only when it is whole. PNG pictures pass through three stages. Each is planned into bands of
 * rows, every band of every picture runs as one task of the pool, and the encoded pictures are
 * then written one by one in order, each followed by the PictureWritten callback, which can stop
 * the rest. TGA pictures are encoded and written one after another, and the single-picture calls
 * run the same batch path on a one-element list.
 */
#include "cli/PictureWrite.h"

#include <cstdio>

#include "cli/PngEncode.h"
#include "image/Tga.h"
#include "platform/ReplacingFile.h"
#include "platform/WorkerPool.h"

namespace panomix::cli {
namespace {

// Under a temporary name until the whole picture reached the disk: a full disk leaves no
// cut file under the real name.
bool WriteEncodedPng(const std::string& path, const PngEncoding& encoding, std::string& why) {
  ReplacingFile file;
  if (!OpenOutput(file, path, why)) return false;
  if (!encoding.WriteTo(file.Stream())) {
    // Commit fails on the write that failed and says why in the system's words.
    if (!std::ferror(file.Stream()) || file.Commit(why)) why = "the picture could not be written";
    return false;
  }
  return file.Commit(why);
}

// Every band of every picture planned in `encodings` as one task of the pool; the first
// reason a picture's band failed goes into its `whys` entry.
void EncodeBands(WorkerPool& pool, std::vector<PngEncoding>& encodings,
                 std::vector<std::string>& whys) {
  // Flattens the (picture, band) pairs into one index range for the pool: pictures of 3 and 1
  // bands give the tasks (0,0), (0,1), (0,2) and (1,0).
  struct BandTask {
    std::size_t picture;
    std::size_t band;
  };
  std::vector<BandTask> tasks;
  for (std::size_t picture = 0; picture < encodings.size(); ++picture) {
    // A picture whose Plan failed already has its reason and gets no tasks.
    if (!whys[picture].empty()) continue;
    for (std::size_t band = 0; band < encodings[picture].Bands(); ++band)
      tasks.push_back({picture, band});
  }
  // One slot per task, so the workers write to separate strings and need no lock.
  std::vector<std::string> failures(tasks.size());
  pool.Run(tasks.size(), [&](std::size_t index, int) {
    encodings[tasks[index].picture].EncodeBand(tasks[index].band, failures[index]);
  });
  // Walking in task order keeps the failure of the earliest band of each picture, whichever worker
  // finished first.
  for (std::size_t index = 0; index < tasks.size(); ++index) {
    std::string& why = whys[tasks[index].picture];
    if (why.empty() && !failures[index].empty()) why = failures[index];
  }
}

void WritePngPictures(WorkerPool& pool, const std::vector<PictureFile>& pictures,
                      const PictureWritten& written) {
  std::vector<PngEncoding> encodings(pictures.size());
  std::vector<std::string> whys(pictures.size());
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    const PictureFile& picture = pictures[index];
    // On failure Plan leaves its reason in `whys[index]`, which EncodeBands then skips.
    encodings[index].Plan(picture.rgb, picture.width, picture.height, DefaultPngSettings(),
                          whys[index]);
  }
  EncodeBands(pool, encodings, whys);
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    std::string& why = whys[index];
    // Only a picture that encoded is written; the callback runs in every case, with the reason
    // when it failed.
    if (why.empty()) WriteEncodedPng(pictures[index].path, encodings[index], why);
    if (!written(index, why)) return;
  }
}

}  // namespace

bool OpenOutput(ReplacingFile& file, const std::string& path, std::string& why) {
  return path == kStandardOutputName ? file.OpenStandardOutput(why) : file.Open(path, why);
}

bool WritePngRgb(WorkerPool& pool, const std::string& path, const std::uint8_t* rgb, int width,
                 int height, std::string& why) {
  bool done = false;
  // The callback keeps the reason, and `done` is true only when the reason is empty.
  WritePngPictures(pool, {{path, rgb, width, height}}, [&](std::size_t, const std::string& reason) {
    why = reason;
    done = reason.empty();
    return true;
  });
  return done;
}

bool WritePngRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& why) {
  // A pool of one worker, so the bands are encoded one after another.
  WorkerPool alone(1);
  return WritePngRgb(alone, path, rgb, width, height, why);
}

bool WriteTgaRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& why) {
  ReplacingFile file;
  // Opens `path` directly rather than through OpenOutput, unlike the PNG path.
  if (!file.Open(path, why)) return false;
  TgaRefusal refusal = TgaRefusal::kNone;
  // A refusal other than a failed write ends here with its text; a failed write goes on to Commit
  // for its system reason.
  if (TgaWrite24ToStream(rgb, width, height, file.Stream(), &refusal) == 0 &&
      refusal != TgaRefusal::kWriteFailed) {
    why = TgaRefusalText(refusal);
    return false;
  }
  // A write that failed shows its system reason at Commit.
  return file.Commit(why);
}

// Same order as PictureFormat, so an option's index in this list is the format.
std::vector<std::string> PictureFormatNames() {
  return {"png", "tga"};
}

const char* Extension(PictureFormat format) {
  return format == PictureFormat::kPng ? ".png" : ".tga";
}

bool WritePictureRgb(PictureFormat format, const std::string& path, const std::uint8_t* rgb,
                     int width, int height, std::string& why) {
  return format == PictureFormat::kPng ? WritePngRgb(path, rgb, width, height, why)
                                       : WriteTgaRgb(path, rgb, width, height, why);
}

void WritePictures(WorkerPool& pool, PictureFormat format, const std::vector<PictureFile>& pictures,
                   const PictureWritten& written) {
  // PNG goes through the pool in a batch; TGA is written in sequence below.
  if (format == PictureFormat::kPng) {
    WritePngPictures(pool, pictures, written);
    return;
  }
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    const PictureFile& picture = pictures[index];
    std::string why;
    // Its result is not needed, because `why` stays empty exactly when the file was written.
    WriteTgaRgb(picture.path, picture.rgb, picture.width, picture.height, why);
    if (!written(index, why)) return;
  }
}

}  // namespace panomix::cli
