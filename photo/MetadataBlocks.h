// SPDX-License-Identifier: GPL-3.0-or-later
// A photo's metadata split into its blocks (EXIF, IPTC, XMP, the ICC profile), each
// given back as a small file of the photo's own format that holds that block alone:
// a reader that cannot parse one block then loses that block only, and every other
// is read from its own file. Only the file's structure is read here (JPEG segments,
// PNG chunks), never a block's content.
//
// Threads: any.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <vector>

namespace vistorb {

enum class MetadataBlock { Exif, Iptc, Xmp, IccProfile };
inline constexpr std::array<MetadataBlock, 4> kMetadataBlocks = {
    MetadataBlock::Exif, MetadataBlock::Iptc, MetadataBlock::Xmp, MetadataBlock::IccProfile};

// "EXIF", "IPTC", "XMP", "ICC profile": the block as a note names it.
const char* MetadataBlockName(MetadataBlock block);

struct SplitMetadata {
  // By block, in kMetadataBlocks' order: a JPEG (start of image, the block's
  // segments, end of image) or a PNG (signature, header, the block's chunks, end),
  // empty when the photo has no such block.
  std::array<std::vector<unsigned char>, 4> files;
  std::string reason;  // the photo's structure could not be read; files then empty
};

// The photo's bytes from its start (a conversion reads them through the input's own
// descriptor, InputFileStream).
SplitMetadata SplitPhotoMetadata(std::istream& photo);

}  // namespace vistorb
