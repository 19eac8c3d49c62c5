// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up and per-picture cost of the engine's views: the plain canvas, a tilted
// sphere, a scaled canvas, a fixed flat view and a moving one (vistorb-unwarp-bench
// --views).
#pragma once

namespace vistorb {

// Prints a Markdown table of medians; returns the process's exit status.
int PrintViewCosts();

}  // namespace vistorb
