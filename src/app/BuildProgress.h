#pragma once

#include <QString>

namespace panomix::app {

// How far a build has come, read from its progress lines: two steps for the colour map
// and two for each cube (begun, written).
struct BuildProgress {
  int steps = 2;  // the whole build
  int done = 0;
};

// The progress steps of a build of `cubes` cubes.
BuildProgress ProgressForCubes(int cubes);

// `progress` after the build's line `line`; lines that mark no step leave it as it was.
BuildProgress AfterLine(BuildProgress progress, const QString& line);

}  // namespace panomix::app
