#include "image/ImageLoad.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/TgaMemory.h"

namespace panomix {
namespace {

bool StartsLikePng(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char signature[8] = {};
  const bool png = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  std::fclose(file);
  return png;
}

bool Fail(ImageLoadError* why, std::string reason) {
  if (why != nullptr) why->reason = std::move(reason);
  return false;
}

// Makes sure the record's plane holds `bytes`, keeping a large enough one.
bool ReservePlane(TgaImage& image, std::size_t bytes) {
  if (image.pixels != nullptr && image.pixelCapacity >= bytes) return true;
  void* plane = TgaAllocate(bytes);
  if (plane == nullptr) return false;
  std::free(image.pixels);
  image.pixels = static_cast<std::uint8_t*>(plane);
  image.pixelCapacity = static_cast<std::uint32_t>(bytes);
  return true;
}

bool LoadPng(const char* path, TgaImage& image, ImageLoadError* why) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return Fail(why, png.message);
  png.format = PNG_FORMAT_RGB;
  if (png.width > 32767 || png.height > 32767 || png.width == 0 || png.height == 0) {
    png_image_free(&png);
    return Fail(why, "the picture is " + std::to_string(png.width) + "x" +
                         std::to_string(png.height) + " pixels: at most 32767 on each side");
  }
  const std::size_t bytes = static_cast<std::size_t>(PNG_IMAGE_SIZE(png));
  if (!ReservePlane(image, bytes)) {
    png_image_free(&png);
    return Fail(why, "out of memory");
  }
  if (!png_image_finish_read(&png, nullptr, image.pixels, 0, nullptr)) {
    return Fail(why, png.message);
  }
  std::free(image.alpha);
  image.alpha = nullptr;
  image.alphaCapacity = 0;
  image.imageType = 2;
  image.bitsPerPixel = 24;
  image.descriptor = 0x20;
  image.width = static_cast<std::int16_t>(png.width);
  image.height = static_cast<std::int16_t>(png.height);
  std::snprintf(image.name, sizeof image.name, "%s", path);
  return true;
}

}  // namespace

TgaImage* LoadImageFile(const char* path, TgaImage* reuse, ImageLoadError* why) {
  if (!StartsLikePng(path)) {
    TgaRefusal refusal = TgaRefusal::kNone;
    TgaImage* image = TgaLoadFile(path, reuse, &refusal);
    if (image == nullptr) Fail(why, TgaRefusalText(refusal));
    return image;
  }
  TgaImage* image = reuse;
  if (image == nullptr) {
    void* memory = TgaAllocate(sizeof(TgaImage));
    if (memory == nullptr) return Fail(why, "out of memory"), nullptr;
    image = new (memory) TgaImage{};
  }
  if (!LoadPng(path, *image, why)) {
    if (reuse == nullptr) TgaFree(image);
    return nullptr;
  }
  return image;
}

}  // namespace panomix
