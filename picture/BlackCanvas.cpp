// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/BlackCanvas.h"

#include <sys/mman.h>

namespace vistorb {

BlackCanvas::~BlackCanvas() { Release(); }

bool BlackCanvas::Make(int width, int height, const cv::Rect& placement) {
  Release();
  const bool fullWidthRows = width > 0 && height > 0 && placement.x == 0 &&
                             placement.width == width && placement.y >= 0 && placement.height > 0 &&
                             placement.y + placement.height <= height;
  if (!fullWidthRows) return false;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  // Anonymous pages are zero-filled by the kernel, and not backed until written.
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return false;
  pages_ = pages;
  size_ = size;
  image_ = cv::Mat(height, width, CV_8UC3, pages_);
  placed_ = image_.rowRange(placement.y, placement.y + placement.height);
  return true;
}

void BlackCanvas::Release() {
  placed_.release();
  image_.release();
  if (pages_) munmap(pages_, size_);
  pages_ = nullptr;
  size_ = 0;
}

}  // namespace vistorb
