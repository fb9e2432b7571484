#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/PaletteTables.h"

namespace panomix {

class ColorMap;

// Fills the map's inverse555 and inverse565 tables: every cell holds the entry in use
// nearest to the cell's lowest colour (squared distance), the lowest index among equally
// near entries. With no entries in use every cell holds 0.
void FillInverseTables(ColorMap& map);
// The same for the entries begin to end - 1 of `tables`' colours.
void FillInverseTables(PaletteTables& tables, int begin, int end);

// The same result by comparing every cell with every entry: the definition that the
// fast search must match cell for cell. Kept for tests.
void FillInverseTablesByFullSearch(ColorMap& map);

// One cell of an inverse table: the table (555 or 565), the cell, the entry it names, and
// the entry it was held against (-1 when none) with the entry that one names or should.
struct InverseTableCell {
  int table = 0;
  int cell = -1;
  int entry = 0;
  int otherCell = -1;
  int otherEntry = 0;
};

// Where stored inverse tables depart from the rules the build makes them by.
struct InverseTableCheck {
  // 565 cells of an even green level that name another entry than the 555 cell of their
  // colour; the build copies one into the other.
  std::size_t disagreeing = 0;
  InverseTableCell firstDisagreeing;  // the 565 cell, and the 555 cell as the other
  // Cells that name another entry than the build gives their colour: the nearest entry
  // in use, the lowest index among equally near ones, and the colour key's own entry for
  // the key's two cells when it comes last and those cells name it.
  std::size_t notAsBuilt = 0;
  InverseTableCell firstNotAsBuilt;  // otherEntry: the entry the build gives the cell

  bool Sound() const { return disagreeing == 0 && notAsBuilt == 0; }
};

// Checks the stored tables of a map whose entries in use are begin to end - 1 against the
// colours they were made from. Costs about as much as making the tables.
InverseTableCheck CheckInverseTables(const PaletteTables& stored, int begin, int end);

}  // namespace panomix
