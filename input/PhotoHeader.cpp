// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/PhotoHeader.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "input/InputFile.h"

namespace vistorb {
namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1A, '\n'};

int BigEndian16(const unsigned char* bytes) { return bytes[0] << 8 | bytes[1]; }

std::uint32_t BigEndian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

PhotoHeader Unknown(const char* reason) {
  PhotoHeader header;
  header.reason = reason;
  return header;
}

// IHDR is the first chunk: width, height, bit depth, colour type.
PhotoHeader ReadPngHeader(std::istream& file) {
  unsigned char chunk[8 + 13];
  if (!file.read(reinterpret_cast<char*>(chunk), sizeof chunk) ||
      std::string(reinterpret_cast<char*>(chunk + 4), 4) != "IHDR") {
    return Unknown("the PNG has no header");
  }
  const std::uint32_t width = BigEndian32(chunk + 8);
  const std::uint32_t height = BigEndian32(chunk + 12);
  const int bitDepth = chunk[16];
  const int colourType = chunk[17];
  // Samples per pixel by colour type: grey, -, RGB, palette, grey and alpha, -, RGBA.
  constexpr int kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || colourType > 6 ||
      kSamples[colourType] == 0) {
    return Unknown("the PNG's header is not valid");
  }
  PhotoHeader header;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  // A palette picture is decoded into its palette's colours, four bytes each.
  header.decodedBytesPerPixel =
      colourType == 3 ? 4.0 : kSamples[colourType] * (bitDepth > 8 ? 2 : 1);
  return header;
}

// The frame header's sampling: the planes' samples per pixel, each to the full size.
double JpegBytesPerPixel(const unsigned char* frame, int length) {
  const int precision = frame[0];
  const int components = frame[5];
  if (components < 1 || 6 + 3 * components > length) return 0.0;
  int mostHorizontal = 1;
  int mostVertical = 1;
  for (int index = 0; index < components; ++index) {
    const int sampling = frame[6 + 3 * index + 1];
    mostHorizontal = std::max(mostHorizontal, sampling >> 4);
    mostVertical = std::max(mostVertical, sampling & 0x0F);
  }
  double samples = 0.0;
  for (int index = 0; index < components; ++index) {
    const int sampling = frame[6 + 3 * index + 1];
    samples +=
        static_cast<double>((sampling >> 4) * (sampling & 0x0F)) / (mostHorizontal * mostVertical);
  }
  return samples * (precision > 8 ? 2 : 1);
}

// The segments up to the first frame header; a marker's segment length counts its
// own two bytes.
PhotoHeader ReadJpegHeader(std::istream& file) {
  for (;;) {
    unsigned char marker[2];
    if (!file.read(reinterpret_cast<char*>(marker), 2)) return Unknown("the JPEG has no frame");
    if (marker[0] != 0xFF) return Unknown("the JPEG's segments are damaged");
    // Fill bytes before a marker.
    while (marker[1] == 0xFF) {
      if (!file.read(reinterpret_cast<char*>(marker + 1), 1)) {
        return Unknown("the JPEG has no frame");
      }
    }
    const int code = marker[1];
    // Markers without a segment.
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (code == 0xD9 || code == 0xDA) return Unknown("the JPEG has no frame");
    unsigned char lengthBytes[2];
    if (!file.read(reinterpret_cast<char*>(lengthBytes), 2)) {
      return Unknown("the JPEG has no frame");
    }
    const int length = BigEndian16(lengthBytes) - 2;
    if (length < 0) return Unknown("the JPEG's segments are damaged");
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    const bool frameHeader =
        code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (!frameHeader) {
      file.seekg(length, std::ios::cur);
      continue;
    }
    unsigned char frame[6 + 3 * 255];
    const int kept = std::min<int>(length, sizeof frame);
    if (length < 6 || !file.read(reinterpret_cast<char*>(frame), kept)) {
      return Unknown("the JPEG's frame header is damaged");
    }
    PhotoHeader header;
    header.height = BigEndian16(frame + 1);
    header.width = BigEndian16(frame + 3);
    header.decodedBytesPerPixel = JpegBytesPerPixel(frame, kept);
    // A height of 0 is left to a later marker (DNL), which decoders rarely take.
    if (header.width == 0 || header.height == 0 || header.decodedBytesPerPixel <= 0.0) {
      return Unknown("the JPEG's frame header states no size");
    }
    return header;
  }
}

}  // namespace

PhotoHeader ReadPhotoHeader(std::istream& file) {
  unsigned char start[8] = {};
  if (!file.read(reinterpret_cast<char*>(start), sizeof start)) {
    return Unknown("the photo is too short to have a header");
  }
  if (std::equal(kPngSignature.begin(), kPngSignature.end(), start)) return ReadPngHeader(file);
  if (start[0] == 0xFF && start[1] == 0xD8) {
    file.seekg(2);
    return ReadJpegHeader(file);
  }
  return Unknown("the photo is neither a JPEG nor a PNG");
}

PhotoHeader ReadPhotoHeader(const std::string& path) {
  const InputFile file(path);
  InputFileStream stream(file);
  return ReadPhotoHeader(stream);
}

}  // namespace vistorb
