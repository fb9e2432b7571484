/*
 * Turns a build's status lines and tile counts into units done out of a total. ProgressForCubes
 * sets the total, AfterLine jumps to the step a recognised line marks, and AfterTiles fills in the
 * step in which a cube is built. Each function takes and returns the progress by value, so the
 * caller holds the state and feeds every line and count through in turn.
 */
#include "app/BuildProgress.h"

#include <algorithm>
#include <cstdint>

#include "foundation/Numbers.h"

namespace panomix::app {
namespace {

// The cube number in "<lead>Cube_<n>...", or 0.
int CubeNumberAfter(const QString& line, const QString& lead) {
  const QString start = lead + QStringLiteral("Cube_");
  // Both the lead plus "Cube_" and the trailing "..." must be present; the digits between them are
  // parsed, e.g. "Building Cube_3..." gives "3".
  if (!line.startsWith(start) || !line.endsWith(QStringLiteral("..."))) return 0;
  const QString digits = line.mid(start.size(), line.size() - start.size() - 3);
  std::int64_t n = 0;
  // The lower limit of 1 refuses 0, negatives and non-digits, and each of these gives 0 (no cube).
  const bool read = ParseInteger(digits.toStdString(), 1, kNoUpperLimit, n) == NumberRefusal::kNone;
  return read ? static_cast<int>(n) : 0;
}

}  // namespace

BuildProgress ProgressForCubes(int cubes) {
  // Two units-steps for the colour map plus two per cube, e.g. 3 cubes give (2 + 6) * 100 = 800
  // units; a negative count is treated as 0 cubes.
  return BuildProgress{(2 + 2 * std::max(cubes, 0)) * kUnitsPerStep, 0, -1};
}

BuildProgress AfterLine(BuildProgress progress, const QString& line) {
  int step = -1;
  if (line == QStringLiteral("Building ColorMap...")) step = 1;
  if (line == QStringLiteral("Writing ColorMap...")) step = 2;
  // Cube n is begun at step 2n and written at step 2n + 1, e.g. cube 2 spans 400 to 500 units.
  // Cube 1 begins at step 2, the same step that "Writing ColorMap..." marks.
  if (const int n = CubeNumberAfter(line, QStringLiteral("Building ")); n > 0) step = 2 * n;
  if (const int n = CubeNumberAfter(line, QStringLiteral("Writing ")); n > 0) step = 2 * n + 1;
  if (line.startsWith(QStringLiteral("Done processing "))) step = progress.steps / kUnitsPerStep;
  if (step < 0) return progress;
  // Clamped so a cube number beyond the expected count cannot push past the total.
  progress.done = std::min(step * kUnitsPerStep, progress.steps);
  // Tiles count only between a cube's start and its writing.
  const bool cubeBegun = line.startsWith(QStringLiteral("Building Cube_"));
  progress.tilesFrom = cubeBegun ? progress.done : -1;
  return progress;
}

BuildProgress AfterTiles(BuildProgress progress, int made, int total) {
  if (progress.tilesFrom < 0 || total <= 0) return progress;
  // The multiplication comes before the division so integer rounding stays small, e.g. 30 of 120
  // tiles gives 100 * 30 / 120 = 25 units past tilesFrom; `made` is clamped into 0 to total.
  const int within = kUnitsPerStep * std::clamp(made, 0, total) / total;
  const int done = std::min(progress.tilesFrom + within, progress.steps);
  // Taking the max keeps a late, smaller count from moving progress back.
  progress.done = std::max(progress.done, done);
  return progress;
}

}  // namespace panomix::app
