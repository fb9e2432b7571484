#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "foundation/MessageBuffer.h"
#include "pipeline/IniModel.h"
#include "pipeline/ProgressLog.h"
#include "pipeline/TilingScratch.h"
#include "platform/Profile.h"
#include "platform/WorkerPool.h"

namespace panomix {

class StatusSink;

// Everything one build owns, handed down to its stages: the cube specifier parsed once
// and the folder its relative paths start from, the buffer its messages are formatted
// in, its progress log and status sink, its workers and each worker's tiling scratch
// buffer. Builds on two threads have two contexts and share nothing. The LZW dictionary
// and the dither rows belong to the thread that uses them, that is to one of the
// build's workers; the context gives every worker's back at its end.
class BuildContext {
 public:
  // A build of the cube specifier at `iniPath`, which must be absolute, reporting to
  // `status` (may be null), with `workers` workers (at least 1; the calling thread is
  // the first).
  BuildContext(const std::string& iniPath, StatusSink* status, int workers = 1);
  BuildContext(const BuildContext&) = delete;
  BuildContext& operator=(const BuildContext&) = delete;

  // Reads the cube specifier into `model`, unless one was made in memory. False when it
  // cannot be read.
  bool LoadIni();

  // A path of the cube specifier, as on disk, taken from the specifier's folder.
  std::string Resolve(const std::string& path) const;

  std::string iniPath;
  Profile ini;
  IniModel model;
  std::string iniFolder;  // the folder of the cube specifier, "/" at the root
  // Whether `model` was made in memory, not read from `iniPath`, which then only names the
  // build in its messages; and where its cube file goes (the log goes beside it).
  bool modelGiven = false;
  std::string outPath;
  // The folder's log when the build is one of a batch's there; null for a build alone.
  SharedLog* sharedLog = nullptr;
  MessageBuffer message;
  ProgressLog progress;
  WorkerPool pool;
  // How many sample images the colour map was made from; empty when the steps that
  // built it do not say.
  std::optional<std::size_t> samplesCounted;

  // The tiling scratch of worker `worker`: its buffer and its kernels' state.
  TilingScratch& Tiling(int worker) { return tiling_[worker]; }

 private:
  std::unique_ptr<TilingScratch[]> tiling_;
};

}  // namespace panomix
