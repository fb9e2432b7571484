#pragma once

#include <string>
#include <vector>

// `panomix build` from panoramas alone: one cube file, one cube per panorama, built from a
// cube specifier made in memory with the defaults a photo needs.
namespace panomix::cli {

struct PanoramaBuildOptions {
  std::vector<std::string> panoramas;
  std::string output;  // empty: the first panorama's name with .cub
  std::string format = "CompressedLZWPal8";
  int colors = 0;  // 0: the palette builder's default
  int side = 0;    // 0: each panorama's own, from its width
  double yawDegrees = 0;
  bool quiet = false;
  int workers = 0;
  std::string webPage;  // empty: none; else the page panomix web writes of the cube file
};

// The names of the storage formats that keep the pixels of 24-bit faces, in the order of
// their codes.
std::vector<std::string> PanoramaFormatNames();
// The face sides a cube takes from a panorama, kPanoramaFaceSides, written as options take
// them.
std::vector<std::string> PanoramaFaceSideNames();

// Builds the cube file, and its web page when asked; prints their paths on stdout when
// done. The exit status.
int RunPanoramaBuild(const PanoramaBuildOptions& options);

}  // namespace panomix::cli
