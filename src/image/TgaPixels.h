#pragma once

#include "image/Tga.h"
#include "image/TgaSource.h"

// The pixel step of a load: buffers, the two decoders and the vertical turn. Each expects
// a record whose header has passed the header check (depth 16, 24 or 32; type 2 or 10;
// width and height 1 to 32767).
namespace panomix {

// Bytes one pixel takes in the file and in the plane.
struct TgaDepthLayout {
  std::size_t fileBytes;
  std::size_t planeBytes;
  bool hasAlpha;
};

TgaDepthLayout TgaLayoutFor(std::uint8_t bitsPerPixel);

// The fewest bytes of pixel data that can describe the image: the whole plane for an
// uncompressed file, one full-length run packet per 128 pixels for a run-length one.
std::uint64_t TgaMinimumPixelDataBytes(const TgaImage& image);

// Whether new planes come with their pages faulted in (TgaAllocate) or untouched
// (TgaAllocateUntouched).
enum class PlanePages { kFaultedIn, kOnFirstWrite };

// Makes `pixels` (and `alpha` at 32 bits) large enough for the image, keeping buffers that
// are; releases `alpha` for 16 bits.
TgaRefusal TgaPreparePlanes(TgaImage& image, PlanePages pages = PlanePages::kFaultedIn);

// Fill the planes from the pixel data, file row order; run-length and 32-bit data pass
// through `rowScratch`. `canStepBack`: the source knows its size and can Unread, so the
// run-length reader may read ahead freely.
TgaRefusal TgaReadUncompressed(TgaSource& source, TgaImage& image);
TgaRefusal TgaReadRunLength(TgaSource& source, TgaImage& image, bool canStepBack);

// Turns the planes upside down through `rowScratch` and sets descriptor bit 5.
TgaRefusal TgaTurnUpsideDown(TgaImage& image);

}  // namespace panomix
