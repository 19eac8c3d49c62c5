// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb [FILE]: the window; FILE is opened as if chosen with Open.
#include "app/CVistorbApp.h"
#include "plan/MachineResources.h"

int main(int argc, char** argv) {
  // Before Qt starts its threads.
  vistorb::FitAllocatorToAddressSpaceLimit();
  if (const std::optional<int> status = vistorb::AnswerWithoutWindow(argc, argv)) return *status;
  vistorb::CVistorbApp app(argc, argv);
  return app.InitInstance();
}
