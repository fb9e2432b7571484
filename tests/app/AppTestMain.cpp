/*
 * Runs every app test suite under one QApplication and exits 1 if any failed; with the exit-test
 * variable set, the process acts only as that test's child.
 */
#include <QApplication>

#include "AppTestSupport.h"

int main(int argc, char** argv) {
  using namespace panomix::app::test;
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kExitChildVariable)) return RunExitDuringBuildChild();
  int failed = 0;
  for (auto* suite :
       {RunSettingsTests, RunBuildLaunchTests, RunDialogStatusSinkTests, RunPanomdlgTests,
        RunFirstHourDialogTests, RunProgramExitTests, RunCubeViewerTests}) {
    failed += suite(argc, argv) != 0 ? 1 : 0;
  }
  return failed == 0 ? 0 : 1;
}
