#pragma once

#include <string>
#include <vector>

#include "foundation/Options.h"

namespace panomix::cli {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

using Arguments = std::vector<std::string>;

// Each command gets the words after its name.
int RunBuildCommand(const Arguments& args);
int RunCheckCommand(const Arguments& args);
int RunDemoCommand(const Arguments& args);
int RunPaletteCommand(const Arguments& args);
int RunInspectCommand(const Arguments& args);
int RunExtractCommand(const Arguments& args);
int RunFacesCommand(const Arguments& args);
int RunRenderCommand(const Arguments& args);
int RunViewCommand(const Arguments& args);
int RunWebCommand(const Arguments& args);

// Each command's table of options, in the file of the command.
CommandSyntax BuildCommandSyntax();
CommandSyntax CheckCommandSyntax();
CommandSyntax DemoCommandSyntax();
CommandSyntax PaletteCommandSyntax();
CommandSyntax InspectCommandSyntax();
CommandSyntax ExtractCommandSyntax();
CommandSyntax FacesCommandSyntax();
CommandSyntax RenderCommandSyntax();
CommandSyntax ViewCommandSyntax();
CommandSyntax WebCommandSyntax();

// A yaw in degrees, as faces and render take it: up to a whole turn either way.
inline constexpr double kMaxYawDegrees = 360;

}  // namespace panomix::cli
