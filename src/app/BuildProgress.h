#pragma once

#include <QString>

namespace panomix::app {

// How far a build has come, read from its progress lines: two steps for the colour map
// and two for each cube (begun, written), each of kUnitsPerStep units; the tiles made fill
// the step between a cube's start and its writing.
inline constexpr int kUnitsPerStep = 100;

struct BuildProgress {
  int steps = 2 * kUnitsPerStep;  // the whole build, in units
  int done = 0;
  int tilesFrom = -1;  // where the current cube's tiles count from; -1 before any cube
};

// The progress steps of a build of `cubes` cubes.
BuildProgress ProgressForCubes(int cubes);

// `progress` after the build's line `line`; lines that mark no step leave it as it was.
BuildProgress AfterLine(BuildProgress progress, const QString& line);

// `progress` after `made` of the current cube's `total` tiles are done. Counts come from
// several workers and may arrive out of order: progress never goes back.
BuildProgress AfterTiles(BuildProgress progress, int made, int total);

}  // namespace panomix::app
