#pragma once

#include <cstdint>

namespace panomix {

class ColorMap;

// Fills the map's inverse555 and inverse565 tables: every cell holds the entry in use
// nearest to the cell's lowest colour (squared distance), the lowest index among equally
// near entries. With no entries in use every cell holds 0.
void FillInverseTables(ColorMap& map);

// The same result by comparing every cell with every entry: the definition that the
// fast search must match cell for cell. Kept for tests.
void FillInverseTablesByFullSearch(ColorMap& map);

}  // namespace panomix
