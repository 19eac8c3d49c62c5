// SPDX-License-Identifier: GPL-3.0-or-later
// The input size field's text: the byte count, through single precision, in
// mebibytes with two decimals and " M".
#pragma once

#include <cstdint>
#include <string>

namespace vistorb {

std::string SizeText(std::uint64_t byteCount);

}  // namespace vistorb
