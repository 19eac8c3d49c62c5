// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SizeText.h"

#include "common/DecimalText.h"

namespace vistorb {

std::string SizeText(std::uint64_t byteCount) {
  // The count passes through a float on purpose: the shown value is that of the
  // float nearest the count, so large sizes round in float steps (4,294,979,641
  // bytes give "4096.01 M").
  const float bytes = static_cast<float>(byteCount);
  const double mebibytes = bytes * (1.0 / 1024) * (1.0 / 1024);
  return DecimalText(mebibytes, 2) + " M";
}

}  // namespace vistorb
