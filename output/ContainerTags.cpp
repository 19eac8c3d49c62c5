// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/ContainerTags.h"

#include <cstring>

namespace vistorb {
namespace {

// Tags with a place of their own in an MP4.
bool HasItsOwnBox(const char* key) {
  static constexpr const char* kOwnBoxes[] = {"creation_time", "title", "comment", "location"};
  for (const char* own : kOwnBoxes) {
    if (std::strcmp(key, own) == 0) return true;
  }
  return false;
}

bool IsCarriedTag(const char* key) {
  static constexpr const char* kCarried[] = {"creation_time", "title", "comment",
                                             "location",      "make",  "model"};
  for (const char* carried : kCarried) {
    if (std::strcmp(key, carried) == 0) return true;
  }
  // Phones write their own keys (make, model, location, creation date).
  return std::strncmp(key, "com.apple.quicktime.", 20) == 0;
}

void CopyTag(const AVDictionary* from, AVDictionary** to, const char* key) {
  if (const AVDictionaryEntry* entry = av_dict_get(from, key, nullptr, 0)) {
    av_dict_set(to, key, entry->value, 0);
  }
}

}  // namespace

void CarryStreamTags(const AVStream& input, AVStream& output, bool converted) {
  CopyTag(input.metadata, &output.metadata, "language");
  if (converted) {
    av_dict_set(&output.metadata, "handler_name", kConvertedTrackHandler, 0);
    return;
  }
  CopyTag(input.metadata, &output.metadata, "handler_name");
  const AVDictionaryEntry* handler = av_dict_get(output.metadata, "handler_name", nullptr, 0);
  if (handler && std::strcmp(handler->value, kConvertedTrackHandler) == 0) {
    av_dict_set(&output.metadata, "handler_name", "VideoHandler", 0);
  }
}

bool CarryClipTags(const AVDictionary* input, AVDictionary** output) {
  bool needsMetadataKeys = false;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(input, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    if (!IsCarriedTag(entry->key)) continue;
    av_dict_set(output, entry->key, entry->value, 0);
    if (!HasItsOwnBox(entry->key)) needsMetadataKeys = true;
  }
  return needsMetadataKeys;
}

}  // namespace vistorb
