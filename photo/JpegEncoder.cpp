// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace vistorb {
namespace {

// libjpeg's default error handler ends the process; this one jumps back with the
// library's message.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr codec) {
  auto* error = reinterpret_cast<ErrorJump*>(codec->err);
  (*codec->err->format_message)(codec, error->message);
  std::longjmp(error->jump, 1);
}

struct FreeWithFree {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// Only plain C objects live between setjmp and longjmp, so the jump skips no
// destructor.
bool Encode(const cv::Mat& picture, int quality, unsigned char** bytes, unsigned long* size,
            ErrorJump& error) {
  jpeg_compress_struct codec;
  codec.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpOnError;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&codec);
    return false;
  }
  jpeg_create_compress(&codec);
  jpeg_mem_dest(&codec, bytes, size);
  codec.image_width = static_cast<JDIMENSION>(picture.cols);
  codec.image_height = static_cast<JDIMENSION>(picture.rows);
  codec.input_components = 3;
  codec.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, quality, TRUE);
  // 4:2:0: the luma sampled twice as often as each chroma plane, in both directions.
  codec.comp_info[0].h_samp_factor = 2;
  codec.comp_info[0].v_samp_factor = 2;
  codec.comp_info[1].h_samp_factor = codec.comp_info[1].v_samp_factor = 1;
  codec.comp_info[2].h_samp_factor = codec.comp_info[2].v_samp_factor = 1;
  codec.optimize_coding = TRUE;
  jpeg_start_compress(&codec, TRUE);
  while (codec.next_scanline < codec.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(picture.ptr<unsigned char>(static_cast<int>(codec.next_scanline)));
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  return true;
}

}  // namespace

std::string EncodeJpeg(const cv::Mat& picture, int quality, std::vector<unsigned char>& bytes) {
  if (picture.empty() || picture.type() != CV_8UC3) return "no picture to encode";
  ErrorJump error{};
  unsigned char* encoded = nullptr;
  unsigned long size = 0;
  const bool done = Encode(picture, quality, &encoded, &size, error);
  const std::unique_ptr<unsigned char, FreeWithFree> owned(encoded);
  if (!done) return std::string("JPEG encoding failed: ") + error.message;
  bytes.assign(owned.get(), owned.get() + size);
  return {};
}

}  // namespace vistorb
