#pragma once

#include <string>
#include <vector>

#include "pipeline/IniModel.h"

// Builds from 360-degree photos alone, with no INI file: one cube per panorama, from a
// cube specifier made in memory with the defaults a photo needs. The command line and the
// dialog both build dropped or named photos this way.
namespace panomix {

class StatusSink;
struct ImageInfo;

struct PanoramaDefaults {
  std::string format = "CompressedLZWPal8";
  int colors = 0;         // 0: the palette builder's default
  int side = 0;           // 0: each panorama's own, from its width
  double yawDegrees = 0;  // where face 1 looks, to the right of each panorama's centre
};

// Whether the file holds an image by its content (INI files, folders and missing files do
// not): such a file is built as a panorama.
bool IsImageFile(const std::string& path);

// For a file whose name says it is an image (.jpg, .jpeg, .png, .tif, .tiff, .tga, in any
// case) but whose content is none: why not, in words for the user ("is empty (0 bytes)",
// "cannot be opened: ..."). Empty for every other file, images and INI files alike.
std::string WhyNamedImageIsNone(const std::string& path);

// Why a photo of this header cannot be built into a cube, with what to do about it, or ""
// when it can: known before anything is read beyond the header, so before the palette.
std::string PhotoProblem(const ImageInfo& info);

// The face side of each panorama (absolute paths): `side` when not 0, else the one its
// width calls for. False, with the message for the user in `why`, when a header cannot be
// read or a cube specifier cannot name the panorama alone.
bool ReadPanoramaFaceSides(const std::vector<std::string>& panoramas, int side,
                           std::vector<int>& sides, std::string& why);

// The cube specifier for the panoramas, each with its face side, made with no INI text:
// every panorama is a sample of the palette, and every tile of its cube is stored at the
// face's full detail. The first panorama names it.
IniModel PanoramaIniModel(const std::vector<std::string>& panoramas,
                          const PanoramaDefaults& defaults, const std::vector<int>& sides);

// Builds the cube file `outPath` from `panoramas` (absolute paths), as
// BuildDriverFromModel does; a panorama whose header cannot be read is reported through
// `status` as an error.
bool BuildFromPanoramas(const std::vector<std::string>& panoramas, const PanoramaDefaults& defaults,
                        const std::string& outPath, StatusSink* status, int workers = 0);

}  // namespace panomix
