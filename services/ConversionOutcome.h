// SPDX-License-Identifier: GPL-3.0-or-later
// How one conversion job ended, as a value; and the one text each outcome is shown
// with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vistorb {

// What became of a video's pictures: those written, and those the input's own
// length promised for what was converted.
struct PictureCounts {
  std::int32_t written = 0;
  // From the input's stated length (and frame count) for the span converted; 0 when
  // the input does not tell.
  std::int32_t expected = 0;
  // The pictures ended more than a second before that length: the input was cut
  // short (a copy that stopped part way, say), whatever its index says.
  bool endedEarly = false;

  bool operator==(const PictureCounts&) const = default;
};

struct ConversionOutcome {
  enum class Kind {
    Completed,
    // Complete, but the input side lost pictures (damaged packets); their count has
    // been acknowledged.
    CompletedWithLostPictures,
    Failed,     // reason: why, as acknowledged (empty when the failure was silent)
    Refused,    // before any work; reason as acknowledged
    Cancelled,  // a stop was requested: nothing shown, nothing left behind
  };
  Kind kind = Kind::Failed;
  std::int32_t lostPictures = 0;
  std::string reason;
  // Of a completed video (a photo's stay empty).
  PictureCounts pictures{};

  static ConversionOutcome Of(Kind kind, std::string reason = {}) {
    ConversionOutcome outcome;
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    return outcome;
  }
  static ConversionOutcome WithLostPictures(std::int32_t count) {
    ConversionOutcome outcome = Of(Kind::CompletedWithLostPictures);
    outcome.lostPictures = count;
    return outcome;
  }

  bool Completed() const {
    return kind == Kind::Completed || kind == Kind::CompletedWithLostPictures;
  }
  // Complete as a file, but without some of the input's pictures: lost, or never
  // there because the input ends early. The window says "completed!" all the same;
  // a script needs to hear of it.
  bool MissesPictures() const { return Completed() && (lostPictures > 0 || pictures.endedEarly); }
  bool operator==(const ConversionOutcome&) const = default;
};

inline constexpr const char* kCompletedText = "completed!";
inline constexpr const char* kSaveFailedText = "save fail !";

// The outcome as the user is told it; empty for a cancelled job, which says nothing.
inline std::string OutcomeText(const ConversionOutcome& outcome) {
  if (outcome.kind == ConversionOutcome::Kind::Cancelled) return {};
  return outcome.Completed() ? kCompletedText : kSaveFailedText;
}

}  // namespace vistorb
