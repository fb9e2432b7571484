#include "pipeline/FaceAssembly.h"

#include <cstdlib>
#include <cstring>

#include "foundation/CheckedMath.h"

namespace panomix {
namespace {

// One face's plane addressed by row and column.
struct FacePlane {
  std::uint8_t* pixels;
  int side;
  int pixelSize;

  std::uint8_t* At(int row, int column) const {
    return pixels + (static_cast<std::size_t>(row) * side + column) * pixelSize;
  }
};

// Writes one widened row: each of the `blocks` blocks of `block` source pixels gets the
// pixel before it and the pixel after it (the row's own edge pixel at the outside).
void WidenRow(const std::uint8_t* source, std::uint8_t* out, int width, int blocks, int p) {
  const int block = width / blocks;
  for (int m = 0; m < blocks; ++m) {
    const int start = m * block;
    const int before = m == 0 ? 0 : start - 1;
    const int after = m == blocks - 1 ? width - 1 : start + block;
    std::memcpy(out, source + before * p, p);
    std::memcpy(out + p, source + start * p, static_cast<std::size_t>(block) * p);
    std::memcpy(out + (block + 1) * p, source + after * p, p);
    out += (block + 2) * p;
  }
}

// One seam step: copies a line of `side` pixels from face b into face a's border, then
// one from face a into face b's border, each given as a start and a step in pixels.
struct Line {
  int face;                 // index into the six faces
  int row0, column0;        // first pixel
  int rowStep, columnStep;  // per pixel along the line
};

struct SeamStep {
  Line intoA, fromB;
  Line intoB, fromA;
};

void CopyLine(const FacePlane planes[6], const Line& to, const Line& from) {
  const FacePlane& dst = planes[to.face];
  const FacePlane& src = planes[from.face];
  for (int k = 0; k < dst.side; ++k) {
    std::memcpy(dst.At(to.row0 + k * to.rowStep, to.column0 + k * to.columnStep),
                src.At(from.row0 + k * from.rowStep, from.column0 + k * from.columnStep),
                dst.pixelSize);
  }
}

}  // namespace

int FacePixelSize(const TgaImage& face) {
  return face.bitsPerPixel == 16 ? 2 : 3;
}

int EnlargeFace(TgaImage* face, int blocks) {
  const int width = face->width;
  const int p = FacePixelSize(*face);
  const int side = width + 2 * blocks;
  std::size_t bytes;
  if (blocks <= 0 || width % blocks != 0 ||
      !CheckedMul(static_cast<std::size_t>(side), static_cast<std::size_t>(side),
                  static_cast<std::size_t>(p), bytes)) {
    return 0;
  }
  auto* enlarged = static_cast<std::uint8_t*>(std::malloc(bytes));
  if (enlarged == nullptr) return 0;

  // Horizontal pass: the widened rows go into the buffer's last `width` rows.
  const std::size_t rowBytes = static_cast<std::size_t>(side) * p;
  const int first = side - width;
  for (int y = 0; y < width; ++y) {
    WidenRow(face->pixels + static_cast<std::size_t>(y) * width * p,
             enlarged + (first + y) * rowBytes, width, blocks, p);
  }
  // Vertical pass, the same rule over whole rows, from the top down: each output row lies
  // at or above the row it is read from, and no row is overwritten before it is read.
  const int block = width / blocks;
  std::uint8_t* out = enlarged;
  const auto emit = [&](int widenedRow, int count) {
    std::memmove(out, enlarged + (first + widenedRow) * rowBytes, count * rowBytes);
    out += count * rowBytes;
  };
  for (int m = 0; m < blocks; ++m) {
    const int start = m * block;
    emit(m == 0 ? 0 : start - 1, 1);
    emit(start, block);
    emit(m == blocks - 1 ? width - 1 : start + block, 1);
  }

  if (face->pixelCapacity >= bytes) {
    std::memcpy(face->pixels, enlarged, bytes);
    std::free(enlarged);
  } else {
    std::free(face->pixels);
    face->pixels = enlarged;
    face->pixelCapacity = static_cast<std::uint32_t>(bytes);
    std::free(face->rowScratch);
    face->rowScratch = nullptr;
    face->rowScratchCapacity = 0;
  }
  face->width = static_cast<std::int16_t>(side);
  face->height = static_cast<std::int16_t>(side);
  return 1;
}

void StitchSeams(TgaImage* faces[6]) {
  FacePlane planes[6];
  for (int i = 0; i < 6; ++i)
    planes[i] = {faces[i]->pixels, faces[i]->width, FacePixelSize(*faces[i])};
  const int last = faces[0]->width - 1;
  // Faces 2, 1, 4, 3 form a ring, left to right; face 5 closes its top. Indices are
  // face numbers minus one. In each step the first line written is A's border from B's
  // first inner line, then B's border from A's.
  const SeamStep steps[8] = {
      // A's right column from B's column 1; B's left column from A's column N-2.
      {{1, 0, last, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 0, 1, 0}, {1, 0, last - 1, 1, 0}},
      {{0, 0, last, 1, 0}, {3, 0, 1, 1, 0}, {3, 0, 0, 1, 0}, {0, 0, last - 1, 1, 0}},
      {{3, 0, last, 1, 0}, {2, 0, 1, 1, 0}, {2, 0, 0, 1, 0}, {3, 0, last - 1, 1, 0}},
      {{2, 0, last, 1, 0}, {1, 0, 1, 1, 0}, {1, 0, 0, 1, 0}, {2, 0, last - 1, 1, 0}},
      // Face 5's bottom row and face 1's top row.
      {{4, last, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 1}, {4, last - 1, 0, 0, 1}},
      // Face 5's left column and face 2's top row.
      {{4, 0, 0, 1, 0}, {1, 1, 0, 0, 1}, {1, 0, 0, 0, 1}, {4, 0, 1, 1, 0}},
      // Face 5's right column and face 4's top row, reversed.
      {{4, 0, last, 1, 0}, {3, 1, last, 0, -1}, {3, 0, 0, 0, 1}, {4, last, last - 1, -1, 0}},
      // Face 5's top row and face 3's top row, reversed.
      {{4, 0, 0, 0, 1}, {2, 1, last, 0, -1}, {2, 0, 0, 0, 1}, {4, 1, last, 0, -1}},
  };
  for (const SeamStep& step : steps) {
    CopyLine(planes, step.intoA, step.fromB);
    CopyLine(planes, step.intoB, step.fromA);
  }
}

}  // namespace panomix
