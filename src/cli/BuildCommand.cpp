/*
 * Runs panomix build in one of two forms, chosen by its operands. If any operand is an image, all
 * operands go to a single cube file built from panoramas; otherwise they are INI files built as a
 * batch. A batch is first narrowed to its shard, then grouped by folder, and a WorkerPool runs the
 * groups at once, each group's INIs one after another through one SharedLog. Meanwhile an
 * InterruptReport records which logs are being written, and a ProgressLine on stderr shows either
 * the tiles of a lone build or the count of INIs done. The exit status is kExitOk only when every
 * selected INI was built.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/BuildBatch.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleStatusSink.h"
#include "cli/InterruptReport.h"
#include "cli/PanoramaBuild.h"
#include "cli/ProgressLine.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/IniCheck.h"
#include "pipeline/PanoramaIni.h"
#include "pipeline/ProgressLog.h"
#include "platform/FileSystem.h"
#include "platform/Interrupts.h"
#include "platform/WorkerPool.h"
#include "projection/EquirectToCube.h"

namespace panomix::cli {
namespace {

// Upper bound of -j, which IntegerRule reports as the option's range.
constexpr int kMaxWorkers = 1024;
constexpr int kMinColors = 2;
constexpr int kMaxColors = 256;

// parsed.Find, Has, Text and Integer look options up by these ids, so each must match the .id of
// its row in BuildCommandSyntax.
enum BuildOption { kQuiet, kWorkers, kShard, kOutput, kFormat, kColors, kSize, kYaw, kWeb };
// The forms of the table: INI batches, and one cube file from panoramas.
constexpr std::size_t kIniForm = 0;
// Indexes into syntax.forms. Reordering the forms in BuildCommandSyntax would make
// OptionsOutsideForm check against the wrong form.
constexpr std::size_t kPanoramaForm = 1;

// The build from panoramas takes only panoramas, and none of the options of INI batches
// that it has no use for.
int RunFromPanoramas(const CommandSyntax& syntax, const ParsedArguments& parsed) {
  // RunBuildCommand comes here when any operand is an image, so a mix of panoramas and INIs is
  // refused here.
  for (const std::string& path : parsed.operands) {
    if (!IsImageFile(path)) {
      return UsageError(syntax, path + " is not an image: give either panoramas or INI files");
    }
  }
  // Of the table's options, only --shard is missing from the panorama form, which is why the
  // message speaks of batches.
  if (const auto outside = OptionsOutsideForm(syntax, parsed, kPanoramaForm); !outside.empty()) {
    return UsageError(syntax,
                      outside.front()->given + " splits batches of INI files, not panoramas");
  }
  PanoramaBuildOptions options;
  options.panoramas = parsed.operands;
  options.output = parsed.Text(kOutput);
  options.format = parsed.Text(kFormat, options.format);
  // 0 when --colors is absent; RunPanoramaBuild decides what that means.
  options.colors = static_cast<int>(parsed.Integer(kColors, 0));
  if (const OptionValue* size = parsed.Find(kSize)) {
    // The option is a choice, so its integer is the index of the name chosen. The names and
    // kPanoramaFaceSides must therefore stay in the same order.
    options.side = kPanoramaFaceSides[size->integer];
  }
  options.yawDegrees = parsed.Real(kYaw, 0);
  options.webPage = parsed.Text(kWeb);
  options.quiet = parsed.Has(kQuiet);
  // 0 when -j is absent.
  options.workers = static_cast<int>(parsed.Integer(kWorkers, 0));
  return RunPanoramaBuild(options);
}

// What the builds of a batch share: the interrupt's report, each folder's log, and the
// progress line, which shows the tiles of a build when `tiles`, else keeps their lines
// above it.
struct BatchRun {
  bool quiet = false;
  int workersPerBuild = 0;
  // Held by reference: a BatchRun lives only inside BuildGroups, whose callers own the report and
  // the line.
  InterruptReport& interrupted;
  ProgressLine& line;
  // True only for a batch of one INI, whose tiles then take the progress line.
  bool tiles = false;
};

bool BuildOne(const std::string& iniPath, const BatchRun& run, const std::string& prefix,
              SharedLog& folderLog) {
  // The sink gets the progress line only while it is active; otherwise it writes without one.
  ConsoleStatusSink sink(run.quiet, prefix, run.line.Active() ? &run.line : nullptr, run.tiles);
  const std::string logPath = ProgressLogPathBeside(MakeAbsolute(iniPath));
  // Started and Ended bracket the build, so an interrupt in between is reported against this log
  // path.
  run.interrupted.Started(logPath);
  const bool built = CheckAndBuild(iniPath, sink, run.workersPerBuild, &folderLog);
  run.interrupted.Ended(logPath, built);
  if (built && !run.quiet) {
    // Clearing first keeps "wrote PATH" from mixing with the progress line's text.
    run.line.Clear();
    std::printf("wrote %s\n", CubeFilePathFor(iniPath).c_str());
    std::fflush(stdout);
  }
  return built;
}

// Gives, e.g., "3 of 5 INIs built".
std::string InisBuilt(std::size_t done, std::size_t given) {
  return std::to_string(done) + " of " + std::to_string(given) + " INIs built";
}

// Builds the INIs, the groups of different folders at once; the number that failed. The
// builds of one folder write its one panomix.log in turn, as --shard deals out folders. On a
// terminal, one build shows its tiles on the progress line and a batch its INIs done.
std::size_t BuildGroups(const std::vector<std::string>& iniPaths, bool quiet, int workers,
                        InterruptReport& interrupted) {
  const std::vector<std::vector<std::size_t>> groups = GroupByFolder(iniPaths);
  const WorkerSplit split = SplitWorkers(workers, groups.size());
  // Lines of builds that run at once say whose they are, by the path as given: a/x.ini and
  // b/x.ini are two builds.
  const bool named = split.builds > 1;
  // One flag per INI, each set by the one worker that builds it and read only after Run returns.
  auto built = std::make_unique<std::atomic<bool>[]>(iniPaths.size());
  ProgressLine line(stderr, !quiet);
  const bool batch = iniPaths.size() > 1;
  // A batch starts its line at "0 of N"; a single INI leaves the line to its tiles.
  if (batch) line.Begin(InisBuilt(0, iniPaths.size()));
  std::atomic<std::size_t> done{0};
  const BatchRun run{quiet, split.workersPerBuild, interrupted, line, !batch};
  WorkerPool builds(split.builds);
  // One task per group: the groups spread over split.builds workers, while a group's INIs are
  // built one after another inside its task.
  builds.Run(groups.size(), [&](std::size_t g, int) {
    // A fresh SharedLog per group, so the INIs of one folder write their panomix.log through one
    // object and never at once.
    SharedLog folderLog;
    for (const std::size_t i : groups[g]) {
      const std::string prefix = named ? iniPaths[i] + ": " : std::string();
      built[i] = BuildOne(iniPaths[i], run, prefix, folderLog);
      // ++done gives each completion its own count, so progress can come from any worker: the
      // third of five INIs shows 0.6.
      const std::size_t finished = ++done;
      if (batch) {
        line.Show(InisBuilt(finished, iniPaths.size()),
                  static_cast<double>(finished) / static_cast<double>(iniPaths.size()));
      }
    }
  });
  // Clears the batch's count line before the summary is printed.
  line.Clear();
  std::size_t failed = 0;
  for (std::size_t i = 0; i < iniPaths.size(); ++i)
    failed += built[i] ? 0 : 1;
  return failed;
}

int RunBatch(const ParsedArguments& parsed) {
  std::vector<std::string> iniPaths = parsed.operands;
  if (const OptionValue* given = parsed.Find(kShard)) {
    // K arrives in integer and N in second. For auto, integer is kFromWord and second is either N
    // or kFromWord.
    Shard shard{static_cast<int>(given->integer), static_cast<int>(given->second)};
    std::string why;
    // Only auto reads the scheduler's variables; an explicit K/N is used as given.
    if (given->integer == kFromWord &&
        !ShardFromEnvironment(
            given->second, [](const char* name) { return std::getenv(name); }, shard, why)) {
      std::fprintf(stderr, "panomix build: %s\n", why.c_str());
      return kExitUsage;
    }
    iniPaths = SelectShard(iniPaths, shard);
    // More runs than folders leave some runs with nothing to build. That counts as success, so a
    // job array larger than the batch still exits 0 in every task.
    if (iniPaths.empty()) {
      std::fprintf(stderr,
                   "panomix build: shard %d/%d selects none of the %zu INI files given; nothing "
                   "to build\n",
                   shard.index, shard.count, parsed.operands.size());
      return kExitOk;
    }
  }
  // Kept by the signal thread, which may outlive this call.
  const auto interrupted = std::make_shared<InterruptReport>();
  // The handler captures the shared pointer by value, so the report lives as long as the handler
  // does.
  EndCleanlyOnInterrupt([interrupted] { interrupted->Say(); });
  const auto start = std::chrono::steady_clock::now();
  const int given = static_cast<int>(parsed.Integer(kWorkers, 0));
  // When -j is absent, Integer gives 0 and DefaultWorkerCount is used.
  const std::size_t failed = BuildGroups(iniPaths, parsed.Has(kQuiet),
                                         given > 0 ? given : DefaultWorkerCount(), *interrupted);
  // Quiet, a batch that built everything says nothing; one that failed still counts.
  if (iniPaths.size() > 1 && (failed > 0 || !parsed.Has(kQuiet))) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "panomix: %zu built, %zu failed in %.1f s\n", iniPaths.size() - failed,
                 failed, took.count());
  }
  // kExitFailed when any selected INI failed, whatever the others did.
  return failed == 0 ? kExitOk : kExitFailed;
}

// The formats that keep a photo's pixels; the fractal format, which a cube specifier may
// name, is refused with the reason, since a cube of it would hold no picture.
ValueRule FormatRule() {
  ValueRule rule = ChoiceRule(PanoramaFormatNames(), true);
  // CompressedFractalFIF is refused with this reason. The format suggested in it is
  // PanoramaBuildOptions' default, so the advice follows any change of that default.
  rule.refused = {{"CompressedFractalFIF",
                   "CompressedFractalFIF stores no pixels (no encoder for it exists), so the "
                   "cube would hold no picture; choose another format, e.g. --format " +
                       PanoramaBuildOptions().format}};
  return rule;
}

// K/N, auto or auto/N.
ValueRule ShardRule() {
  ValueRule rule = AscendingPairRule('/', 0, kNoUpperLimit);
  rule.word = "auto";
  // N must be at least 1, because SelectShard takes each folder's place modulo N.
  rule.secondLow = 1;
  return rule;
}

}  // namespace

CommandSyntax BuildCommandSyntax() {
  CommandSyntax syntax =
      CommandNamed("build", "build the cube file of each cube specifier, or one of panoramas");
  // The first form is kIniForm and the second kPanoramaForm; -q and -j belong to both.
  syntax.forms = {{"[-q]", "[-j]", "[--shard]", "INI..."},
                  {"[-q]", "[-j]", "PANO...", "[-o]", "[--format]", "[--colors]", "[--size]",
                   "[--yaw]", "[--web]"}};
  syntax.options = {
      {.id = kQuiet,
       .shortName = "-q",
       .longName = "--quiet",
       .help = "print errors only: no progress lines, no \"wrote PATH\", and a batch's last "
               "line only when a build failed"},
      {.id = kWorkers,
       .shortName = "-j",
       .argument = "N",
       .help =
           "use N workers, {range} (default: one for each CPU this process may use); -j 1 builds "
           "one INI and one tile at a time",
       .rule = IntegerRule(1, kMaxWorkers),
       .noun = "a number of workers"},
      {.id = kShard,
       .longName = "--shard",
       .argument = "K/N",
       .help = "build only the INIs of the folders whose place among the folders, counted "
               "from 0 in the order given, is K modulo N (for N runs that share one batch, "
               "e.g. a job array); auto takes K/N from the job array (Slurm's "
               "SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT), auto/N K from a Kubernetes "
               "indexed job's JOB_COMPLETION_INDEX",
       .rule = ShardRule()},
      {.id = kOutput,
       .shortName = "-o",
       .longName = "--output",
       .argument = "OUT.cub",
       .help = "panoramas: the cube file (default: the first panorama's name, .cub)",
       .rule = PathRule(),
       .noun = "cube file"},
      {.id = kFormat,
       .longName = "--format",
       .argument = "NAME",
       .help = "panoramas: the storage format (default " + PanoramaBuildOptions().format + ")",
       .rule = FormatRule(),
       .wanted = "use a storage format that panoramas can be stored in: {range}"},
      {.id = kColors,
       .longName = "--colors",
       .argument = "N",
       .help = "panoramas: the palette's colours, {range} (default 256)",
       .rule = IntegerRule(kMinColors, kMaxColors),
       .noun = "a number of colours"},
      {.id = kSize,
       .longName = "--size",
       .argument = "N",
       .help = "panoramas: the face side, {range} (default: from each panorama's width)",
       .rule = ChoiceRule(PanoramaFaceSideNames())},
      {.id = kYaw,
       .longName = "--yaw",
       .argument = "DEG",
       .help = "panoramas: the direction that face 1 looks at, in degrees to the right of each "
               "panorama's centre, {range} (default 0), as faces takes it",
       .rule = RealRule(-kMaxYawDegrees, kMaxYawDegrees),
       .noun = "degrees"},
      {.id = kWeb,
       .longName = "--web",
       .argument = "PAGE.html",
       .help = "panoramas: also write the cube file's web page, as panomix web does",
       .rule = PathRule(),
       .noun = "web page"},
  };
  syntax.operands = {"INI file or panorama", 1, -1};
  syntax.description =
      "Builds one cube file (.cub) next to each cube specifier INI file. INIs of one folder "
      "share its panomix.log and are built one after another, in the order given; INIs of "
      "different folders are built at once.\n"
      "Given 360-degree panoramas (equirectangular PNG, JPEG, TIFF or TGA images) instead, "
      "builds one cube file with one cube per panorama, its palette from the panoramas and "
      "every tile at full detail; the log is panomix.log beside it.\n"
      "Each cube file written is named on stdout: wrote PATH.";
  syntax.examples =
      "examples: panomix build demo/demo.ini   (writes demo/demo.cub; panomix check\n"
      "          first finds mistakes without building)\n"
      "          panomix build photo.jpg        (writes photo.cub beside the photo)\n"
      "          panomix build photo.jpg --web tour.html   (and its web page)\n";
  return syntax;
}

int RunBuildCommand(const Arguments& args) {
  const CommandSyntax syntax = BuildCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  // Any image among the operands chooses the panorama form, and RunFromPanoramas then refuses the
  // INIs among them.
  if (std::any_of(parsed.operands.begin(), parsed.operands.end(), IsImageFile)) {
    return RunFromPanoramas(syntax, parsed);
  }
  // A photo that is no image would otherwise be read as an INI file, and its options
  // refused as an INI's.
  for (const std::string& path : parsed.operands) {
    // A non-empty reason stops the command before any build starts.
    if (const std::string why = WhyNamedImageIsNone(path); !why.empty()) {
      return UsageError(syntax, why + ": give panoramas (PNG, JPEG, TIFF or TGA) or INI files");
    }
  }
  // Options that belong only to the panorama form, such as -o or --format, are refused for INIs.
  if (const auto outside = OptionsOutsideForm(syntax, parsed, kIniForm); !outside.empty()) {
    return UsageError(syntax,
                      outside.front()->given +
                          " is for builds from panoramas; an INI file names its own output, "
                          "format, colours, face sizes and yaw");
  }
  return RunBatch(parsed);
}

}  // namespace panomix::cli
