// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/MetadataBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace vistorb {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::size_t Index(MetadataBlock block) { return static_cast<std::size_t>(block); }

bool StartsWith(const Bytes& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

void Append(Bytes& to, const unsigned char* bytes, std::size_t size) {
  if (size == 0) return;
  const std::size_t at = to.size();
  to.resize(at + size);
  std::memcpy(to.data() + at, bytes, size);
}

// The JPEG segments that hold metadata, by their marker and signature.
std::optional<MetadataBlock> JpegBlockOf(int code, const Bytes& payload) {
  if (code == 0xE1 && StartsWith(payload, std::string_view("Exif\0\0", 6))) {
    return MetadataBlock::Exif;
  }
  if (code == 0xE1 &&
      (StartsWith(payload, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)) ||
       StartsWith(payload, "http://ns.adobe.com/xmp/extension/"))) {
    return MetadataBlock::Xmp;
  }
  if (code == 0xE2 && StartsWith(payload, std::string_view("ICC_PROFILE\0", 12))) {
    return MetadataBlock::IccProfile;
  }
  if (code == 0xED && StartsWith(payload, "Photoshop 3.0")) return MetadataBlock::Iptc;
  return std::nullopt;
}

// The segments before the first scan; each block's own file is the start of image,
// its segments in their order, the end of image.
SplitMetadata SplitJpeg(std::istream& file) {
  SplitMetadata split;
  for (;;) {
    unsigned char marker[2];
    if (!file.read(reinterpret_cast<char*>(marker), 2) || marker[0] != 0xFF) break;
    while (marker[1] == 0xFF && file.read(reinterpret_cast<char*>(marker + 1), 1)) {
    }
    const int code = marker[1];
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (code == 0xD9 || code == 0xDA) break;
    unsigned char length[2];
    if (!file.read(reinterpret_cast<char*>(length), 2)) break;
    const int payloadSize = (length[0] << 8 | length[1]) - 2;
    if (payloadSize < 0) break;
    Bytes payload(static_cast<std::size_t>(payloadSize));
    if (!file.read(reinterpret_cast<char*>(payload.data()), payloadSize)) break;
    const std::optional<MetadataBlock> block = JpegBlockOf(code, payload);
    if (!block) continue;
    Bytes& out = split.files[Index(*block)];
    if (out.empty()) out = {0xFF, 0xD8};
    Append(out, marker, 2);
    Append(out, length, 2);
    Append(out, payload.data(), payload.size());
  }
  for (Bytes& out : split.files) {
    if (!out.empty()) out.insert(out.end(), {0xFF, 0xD9});
  }
  return split;
}

std::uint32_t BigEndian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The text chunks' keyword: the bytes before the first zero.
std::string Keyword(const Bytes& data) {
  const auto end = std::find(data.begin(), data.end(), 0);
  return std::string(data.begin(), end);
}

std::optional<MetadataBlock> PngBlockOf(const std::string& type, const Bytes& data) {
  if (type == "iCCP") return MetadataBlock::IccProfile;
  if (type == "eXIf") return MetadataBlock::Exif;
  if (type != "iTXt" && type != "zTXt" && type != "tEXt") return std::nullopt;
  const std::string keyword = Keyword(data);
  if (keyword == "XML:com.adobe.xmp" || keyword == "Raw profile type xmp") {
    return MetadataBlock::Xmp;
  }
  if (keyword == "Raw profile type exif" || keyword == "Raw profile type APP1") {
    return MetadataBlock::Exif;
  }
  if (keyword == "Raw profile type iptc") return MetadataBlock::Iptc;
  return std::nullopt;
}

void AppendChunk(Bytes& out, const unsigned char header[8], const Bytes& data,
                 const unsigned char checksum[4]) {
  Append(out, header, 8);
  Append(out, data.data(), data.size());
  Append(out, checksum, 4);
}

// Every chunk, the picture's data skipped; each block's own file is the signature,
// the header chunk, its chunks in their order, the end chunk.
SplitMetadata SplitPng(std::istream& file) {
  SplitMetadata split;
  Bytes headerChunk;
  // Metadata chunks are small; a larger one is no block of ours.
  constexpr std::uint32_t kLargestBlock = 64u << 20;
  for (;;) {
    unsigned char header[8];
    if (!file.read(reinterpret_cast<char*>(header), 8)) break;
    const std::uint32_t length = BigEndian32(header);
    const std::string type(reinterpret_cast<const char*>(header + 4), 4);
    if (type == "IEND") break;
    if (type == "IHDR" || (type != "IDAT" && length <= kLargestBlock)) {
      Bytes data(length);
      unsigned char checksum[4];
      if (!file.read(reinterpret_cast<char*>(data.data()), length) ||
          !file.read(reinterpret_cast<char*>(checksum), 4)) {
        break;
      }
      if (type == "IHDR") {
        AppendChunk(headerChunk, header, data, checksum);
        continue;
      }
      const std::optional<MetadataBlock> block = PngBlockOf(type, data);
      if (!block || headerChunk.empty()) continue;
      Bytes& out = split.files[Index(*block)];
      if (out.empty()) {
        Append(out, kPngSignature, sizeof kPngSignature);
        Append(out, headerChunk.data(), headerChunk.size());
      }
      AppendChunk(out, header, data, checksum);
    } else {
      file.seekg(std::streamoff{length} + 4, std::ios::cur);
    }
  }
  constexpr unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  for (Bytes& out : split.files) {
    if (!out.empty()) Append(out, kEnd, sizeof kEnd);
  }
  return split;
}

}  // namespace

const char* MetadataBlockName(MetadataBlock block) {
  switch (block) {
    case MetadataBlock::Exif:
      return "EXIF";
    case MetadataBlock::Iptc:
      return "IPTC";
    case MetadataBlock::Xmp:
      return "XMP";
    case MetadataBlock::IccProfile:
      break;
  }
  return "ICC profile";
}

SplitMetadata SplitPhotoMetadata(std::istream& file) {
  unsigned char start[8] = {};
  if (!file.read(reinterpret_cast<char*>(start), 2)) {
    return {{}, "the photo cannot be read"};
  }
  if (start[0] == 0xFF && start[1] == 0xD8) return SplitJpeg(file);
  if (file.read(reinterpret_cast<char*>(start + 2), 6) &&
      std::memcmp(start, kPngSignature, sizeof kPngSignature) == 0) {
    return SplitPng(file);
  }
  return {{}, "the photo is neither a JPEG nor a PNG"};
}

}  // namespace vistorb
