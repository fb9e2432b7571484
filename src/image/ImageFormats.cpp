// The formats the loader reads, one row each. A new format is a decoder file of its own
// (its sniff and its decode), a value of ImageFormat and a row here.
#include "image/ImageDecode.h"

namespace panomix {
namespace {

constexpr ImageDecoderRow kDecoders[] = {
    {ImageFormat::kPng, "PNG", SniffPng, ProbeWith<DecodePng>, DecodePng},
    {ImageFormat::kJpeg, "JPEG", SniffJpeg, ProbeWith<DecodeJpeg>, DecodeJpeg},
    {ImageFormat::kTiff, "TIFF", SniffTiff, ProbeWith<DecodeTiff>, DecodeTiff},
    // Last: TGA has no signature. True-colour files go to the TGA reader before the table.
    {ImageFormat::kTga, "TGA", SniffTga, ProbeWith<DecodeTgaMappedOrGrey>, DecodeTgaMappedOrGrey},
};

}  // namespace

std::span<const ImageDecoderRow> ImageDecoders() {
  return kDecoders;
}

}  // namespace panomix
