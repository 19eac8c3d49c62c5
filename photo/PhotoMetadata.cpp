// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoMetadata.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <utility>

// exiv2 0.27 hands its images over in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "input/InputFile.h"
#include "photo/MetadataBlocks.h"

namespace vistorb {
namespace {

using ImagePtr = std::unique_ptr<Exiv2::Image>;

void LockXmpToolkit(void* mutex, bool lock) {
  if (lock) {
    static_cast<std::mutex*>(mutex)->lock();
  } else {
    static_cast<std::mutex*>(mutex)->unlock();
  }
}

// Several conversions may run at once: the XMP toolkit is made ready once, with a
// lock. exiv2's own log stays quiet: what fails is thrown and told with its reason.
void PrepareExiv2() {
  static std::once_flag once;
  static std::mutex xmpToolkit;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(LockXmpToolkit, &xmpToolkit);
  });
}

ImagePtr OpenWithMetadata(const std::string& path) {
  ImagePtr image(Exiv2::ImageFactory::open(path).release());
  image->readMetadata();
  return image;
}

// What the input's XMP says of the picture that the panorama contradicts: its own
// panorama facts, its orientation and its size.
bool ContradictsThePanorama(std::string_view key) {
  constexpr std::array<std::string_view, 5> kPictureFacts = {
      "Xmp.tiff.Orientation", "Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength",
      "Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension"};
  if (key.starts_with("Xmp.GPano.")) return true;
  for (std::string_view fact : kPictureFacts) {
    if (key == fact) return true;
  }
  return false;
}

void EraseContradictions(Exiv2::XmpData& xmp) {
  for (auto entry = xmp.begin(); entry != xmp.end();) {
    entry = ContradictsThePanorama(entry->key()) ? xmp.erase(entry) : std::next(entry);
  }
}

void EraseKey(Exiv2::ExifData& exif, const char* key) {
  const auto found = exif.findKey(Exiv2::ExifKey(key));
  if (found != exif.end()) exif.erase(found);
}

// The camera's EXIF as it holds for the written picture of width x height.
Exiv2::ExifData PanoramaExif(Exiv2::ExifData exif, int width, int height) {
  if (exif.empty()) return exif;
  // The thumbnail shows the lens picture, not the panorama.
  Exiv2::ExifThumb(exif).erase();
  // The picture has been turned upright before it was unwrapped.
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
  EraseKey(exif, "Exif.Image.ImageWidth");
  EraseKey(exif, "Exif.Image.ImageLength");
  if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(height);
  }
  return exif;
}

void AddPhotoSphere(Exiv2::XmpData& xmp, const PanoramaFacts& panorama) {
  const PhotoSpherePlacement placed = PlaceOnSphere(panorama);
  xmp["Xmp.GPano.ProjectionType"] = "equirectangular";
  xmp["Xmp.GPano.UsePanoramaViewer"] = "True";
  xmp["Xmp.GPano.FullPanoWidthPixels"] = std::to_string(placed.fullWidth);
  xmp["Xmp.GPano.FullPanoHeightPixels"] = std::to_string(placed.fullHeight);
  xmp["Xmp.GPano.CroppedAreaImageWidthPixels"] = std::to_string(placed.croppedWidth);
  xmp["Xmp.GPano.CroppedAreaImageHeightPixels"] = std::to_string(placed.croppedHeight);
  xmp["Xmp.GPano.CroppedAreaLeftPixels"] = std::to_string(placed.croppedLeft);
  xmp["Xmp.GPano.CroppedAreaTopPixels"] = std::to_string(placed.croppedTop);
}

// The source's metadata, block by block: a block that cannot be read is left out
// with a note, and takes no other block with it.
struct SourceMetadata {
  Exiv2::ExifData exif;
  Exiv2::IptcData iptc;
  Exiv2::XmpData xmp;
  std::vector<Exiv2::byte> iccProfile;
  std::string notes;  // what was left out, and why
};

void AddNote(std::string& notes, const std::string& note) {
  notes += notes.empty() ? note : "; " + note;
}

// An ICC profile's header states its size first and its signature at byte 36;
// exiv2 hands a PNG's profile over as it inflated, whole or not.
bool IsIccProfile(const std::vector<Exiv2::byte>& profile) {
  constexpr std::size_t kHeaderBytes = 128;
  if (profile.size() < kHeaderBytes) return false;
  const std::size_t stated = std::size_t{profile[0]} << 24 | std::size_t{profile[1]} << 16 |
                             std::size_t{profile[2]} << 8 | profile[3];
  return stated == profile.size() && std::equal(profile.begin() + 36, profile.begin() + 40, "acsp");
}

// Reads one block's own file and keeps that block of it.
void ReadBlock(MetadataBlock block, const std::vector<unsigned char>& file,
               SourceMetadata& source) {
  ImagePtr image(Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size())).release());
  image->readMetadata();
  switch (block) {
    case MetadataBlock::Exif:
      source.exif = image->exifData();
      break;
    case MetadataBlock::Iptc:
      source.iptc = image->iptcData();
      break;
    case MetadataBlock::Xmp:
      source.xmp = image->xmpData();
      break;
    case MetadataBlock::IccProfile:
      if (image->iccProfileDefined()) {
        const Exiv2::DataBuf* profile = image->iccProfile();
        source.iccProfile.assign(profile->pData_, profile->pData_ + profile->size_);
        if (!IsIccProfile(source.iccProfile)) source.iccProfile.clear();
      }
      break;
  }
}

bool BlockIsEmpty(MetadataBlock block, const SourceMetadata& source) {
  switch (block) {
    case MetadataBlock::Exif:
      return source.exif.empty();
    case MetadataBlock::Iptc:
      return source.iptc.empty();
    case MetadataBlock::Xmp:
      return source.xmp.empty();
    case MetadataBlock::IccProfile:
      break;
  }
  return source.iccProfile.empty();
}

SourceMetadata ReadSourceMetadata(std::istream& photo) {
  SourceMetadata source;
  const SplitMetadata split = SplitPhotoMetadata(photo);
  if (!split.reason.empty()) {
    AddNote(source.notes,
            "the photo's metadata cannot be read, none is carried over: " + split.reason);
    return source;
  }
  for (const MetadataBlock block : kMetadataBlocks) {
    const std::vector<unsigned char>& file = split.files[static_cast<std::size_t>(block)];
    if (file.empty()) continue;
    const std::string leftOut =
        std::string("the photo's ") + MetadataBlockName(block) + " cannot be read and is left out";
    try {
      ReadBlock(block, file, source);
      // exiv2 passes over some damage without a word (a profile that does not
      // inflate): a block that is there and gives nothing is unreadable too.
      if (BlockIsEmpty(block, source)) AddNote(source.notes, leftOut);
    } catch (const std::exception& error) {
      AddNote(source.notes, leftOut + ": " + error.what());
    }
  }
  return source;
}

}  // namespace

// Behind a pointer, so that the header needs none of exiv2's.
struct PhotoMetadata::Blocks {
  SourceMetadata source;
};

PhotoMetadata::PhotoMetadata(std::unique_ptr<Blocks> blocks) : blocks_(std::move(blocks)) {
  try {
    const Exiv2::ExifData& exif = blocks_->source.exif;
    const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (found == exif.end() || found->count() == 0) return;
    const long orientation = found->toLong();
    if (orientation >= 1 && orientation <= 8) orientation_ = static_cast<int>(orientation);
  } catch (const std::exception&) {
    // As stored.
  }
}

PhotoMetadata::PhotoMetadata(PhotoMetadata&&) noexcept = default;
PhotoMetadata& PhotoMetadata::operator=(PhotoMetadata&&) noexcept = default;
PhotoMetadata::~PhotoMetadata() = default;

PhotoMetadata PhotoMetadata::Read(std::istream& photo) {
  PrepareExiv2();
  auto blocks = std::make_unique<Blocks>();
  blocks->source = ReadSourceMetadata(photo);
  return PhotoMetadata(std::move(blocks));
}

PhotoMetadata PhotoMetadata::Read(const std::string& path) {
  const InputFile file(path);
  InputFileStream stream(file);
  return Read(stream);
}

MetadataWritten PhotoMetadata::GiveTo(std::vector<unsigned char>& photoBytes, int width, int height,
                                      const std::optional<PanoramaFacts>& panorama) const {
  const SourceMetadata& source = blocks_->source;
  MetadataWritten written;
  PrepareExiv2();
  written.note = source.notes;
  try {
    ImagePtr photo(
        Exiv2::ImageFactory::open(photoBytes.data(), static_cast<long>(photoBytes.size()))
            .release());
    photo->readMetadata();
    photo->setExifData(PanoramaExif(source.exif, width, height));
    photo->setIptcData(source.iptc);
    Exiv2::XmpData xmp = source.xmp;
    EraseContradictions(xmp);
    if (!source.iccProfile.empty()) {
      Exiv2::DataBuf profile(source.iccProfile.data(), static_cast<long>(source.iccProfile.size()));
      photo->setIccProfile(profile, false);
    }
    if (panorama) AddPhotoSphere(xmp, *panorama);
    photo->setXmpData(xmp);
    photo->writeMetadata();
    // The photo with its metadata, in exiv2's memory.
    Exiv2::BasicIo& io = photo->io();
    const Exiv2::byte* bytes = io.mmap();
    photoBytes.assign(bytes, bytes + io.size());
    io.munmap();
  } catch (const std::exception& error) {
    written.error = std::string("cannot write the photo's metadata: ") + error.what();
  }
  return written;
}

int ReadOrientation(const std::string& path) {
  try {
    return PhotoMetadata::Read(path).orientation();
  } catch (const std::exception&) {
    return 1;
  }
}

MetadataWritten WritePhotoMetadata(const std::string& sourcePath, const std::string& photoPath,
                                   const PanoramaFacts& panorama) {
  std::ifstream in(photoPath, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (!in.eof() && !in) return {"cannot read the photo", {}};
  MetadataWritten written =
      PhotoMetadata::Read(sourcePath).GiveTo(bytes, panorama.width, panorama.height, panorama);
  if (!written.error.empty()) return written;
  std::ofstream out(photoPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) written.error = "cannot write the photo";
  return written;
}

std::string CheckWrittenPhoto(const std::string& path, int width, int height, bool sphere) {
  try {
    PrepareExiv2();
    const ImagePtr image = OpenWithMetadata(path);
    if (image->pixelWidth() != width || image->pixelHeight() != height) {
      return "it reads back as " + std::to_string(image->pixelWidth()) + " x " +
             std::to_string(image->pixelHeight()) + " pixels";
    }
    const bool marked = image->xmpData().findKey(Exiv2::XmpKey("Xmp.GPano.ProjectionType")) !=
                        image->xmpData().end();
    if (sphere && !marked) return "it reads back without its panorama metadata";
    if (!sphere && marked) return "it reads back with panorama metadata";
    return {};
  } catch (const std::exception& error) {
    return std::string("it does not read back: ") + error.what();
  }
}

}  // namespace vistorb

#pragma GCC diagnostic pop
