#include "app/BuildProgress.h"

#include <algorithm>

namespace panomix::app {
namespace {

// The cube number in "<lead>Cube_<n>...", or 0.
int CubeNumberAfter(const QString& line, const QString& lead) {
  const QString start = lead + QStringLiteral("Cube_");
  if (!line.startsWith(start) || !line.endsWith(QStringLiteral("..."))) return 0;
  bool ok = false;
  const int n = line.mid(start.size(), line.size() - start.size() - 3).toInt(&ok);
  return ok && n > 0 ? n : 0;
}

}  // namespace

BuildProgress ProgressForCubes(int cubes) {
  return BuildProgress{2 + 2 * std::max(cubes, 0), 0};
}

BuildProgress AfterLine(BuildProgress progress, const QString& line) {
  int done = -1;
  if (line == QStringLiteral("Building ColorMap...")) done = 1;
  if (line == QStringLiteral("Writing ColorMap...")) done = 2;
  if (const int n = CubeNumberAfter(line, QStringLiteral("Building ")); n > 0) done = 2 * n;
  if (const int n = CubeNumberAfter(line, QStringLiteral("Writing ")); n > 0) done = 2 * n + 1;
  if (line.startsWith(QStringLiteral("Done processing "))) done = progress.steps;
  if (done >= 0) progress.done = std::min(done, progress.steps);
  return progress;
}

}  // namespace panomix::app
