/*
 * Fills a 256-entry display palette with the twenty colours an 8-bit display reserves, ten at each
 * end, and leaves every other entry zero.
 */
#include "platform/SystemPalette.h"

namespace panomix {
namespace {

struct Rgb {
  std::uint8_t red, green, blue;
};

// The reserved colours of an 8-bit display: the first ten, then the last ten.
constexpr Rgb kLowReserved[10] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                  {192, 220, 192}, {166, 202, 240}};
constexpr Rgb kHighReserved[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                   {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                   {0, 255, 255},   {255, 255, 255}};

}  // namespace

void GetSystemPaletteEntries(PaletteEntry entries[kSystemPaletteSize]) {
  // Clearing everything first leaves entries 10 to 245 black with flags 0, since the loop below
  // writes only the twenty reserved entries.
  for (int i = 0; i < kSystemPaletteSize; ++i)
    entries[i] = PaletteEntry{};
  for (int i = 0; i < 10; ++i) {
    entries[i] = {kLowReserved[i].red, kLowReserved[i].green, kLowReserved[i].blue, 0};
    // Since kSystemPaletteSize is 256, 246 + i puts the high table at entries 246 to 255.
    entries[246 + i] = {kHighReserved[i].red, kHighReserved[i].green, kHighReserved[i].blue, 0};
  }
}

}  // namespace panomix
