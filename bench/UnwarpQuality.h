// SPDX-License-Identifier: GPL-3.0-or-later
// The quality of the unwarp engine's samplings: PSNR of the unwrapped strip against
// a reference unwrap of a synthetic lens picture, both supersampled 4 x 4.
#pragma once

namespace vistorb {

// Prints the PSNR of nearest and linear sampling (and of cv::remap INTER_LINEAR at
// the same coordinates); returns the process's exit status.
int PrintSamplingQuality();

}  // namespace vistorb
