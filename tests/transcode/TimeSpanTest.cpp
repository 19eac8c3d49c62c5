// SPDX-License-Identifier: GPL-3.0-or-later
// The converted span of an input: which timestamps lie inside, how they move, and
// when reading may end.
#include <gtest/gtest.h>

#include "input/TimeSpan.h"

namespace vistorb {
namespace {

using Place = TimeSpan::Place;

constexpr AVRational kVideoTimeBase{1, 15360};
constexpr AVRational kAudioTimeBase{1, 48000};

// A video stream whose first timestamp is at 0.5 s, as some cameras write them.
AVStream Video() {
  AVStream stream{};
  stream.time_base = kVideoTimeBase;
  stream.start_time = 7680;
  return stream;
}

InputChoice Span(double startSeconds, double durationSeconds) {
  InputChoice choice;
  choice.startSeconds = startSeconds;
  choice.durationSeconds = durationSeconds;
  return choice;
}

AVPacket PacketAt(int stream, std::int64_t pts, bool key) {
  AVPacket packet{};
  packet.stream_index = stream;
  packet.pts = pts;
  packet.dts = pts;
  packet.flags = key ? AV_PKT_FLAG_KEY : 0;
  return packet;
}

TEST(TimeSpan, SecondsCountFromTheVideosFirstTimestamp) {
  const TimeSpan span(Span(1.0, 2.0), Video());
  // 1.5 s and 3.5 s on the input's clock.
  const struct Case {
    std::int64_t timestamp;
    AVRational timeBase;
    Place place;
  } cases[] = {
      {23039, kVideoTimeBase, Place::Before}, {23040, kVideoTimeBase, Place::Inside},
      {53759, kVideoTimeBase, Place::Inside}, {53760, kVideoTimeBase, Place::After},
      {71999, kAudioTimeBase, Place::Before}, {72000, kAudioTimeBase, Place::Inside},
      {168000, kAudioTimeBase, Place::After}, {AV_NOPTS_VALUE, kAudioTimeBase, Place::Inside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp);
    EXPECT_EQ(span.PlaceOf(c.timestamp, c.timeBase), c.place);
  }
  EXPECT_EQ(span.StartIn(kVideoTimeBase), 23040);
  EXPECT_EQ(span.StartIn(kAudioTimeBase), 72000);
  AVPacket packet = PacketAt(1, 72480, true);
  span.MoveToStart(packet, kAudioTimeBase);
  EXPECT_EQ(packet.pts, 480);
  EXPECT_EQ(packet.dts, 480);
}

TEST(TimeSpan, WholeInputKeepsEverythingWhereItIs) {
  TimeSpan span(Span(0.0, 0.0), Video());
  EXPECT_TRUE(span.Whole());
  EXPECT_EQ(span.PlaceOf(0, kVideoTimeBase), Place::Inside);
  EXPECT_EQ(span.PlaceOf(-1024, kAudioTimeBase), Place::Inside);
  AVPacket packet = PacketAt(1, 5000, false);
  EXPECT_TRUE(span.Keeps(packet, kAudioTimeBase, true));
  span.MoveToStart(packet, kAudioTimeBase);
  EXPECT_EQ(packet.pts, 5000);
  EXPECT_EQ(span.DurationMicroseconds(4'000'000), 4'000'000);
  EXPECT_EQ(span.DurationMicroseconds(AV_NOPTS_VALUE), AV_NOPTS_VALUE);
  EXPECT_FALSE(span.EveryStreamEnded());
}

// Without a start, nothing before it is dropped (an audio stream's priming packet
// before the video's first picture stays) and nothing moves.
TEST(TimeSpan, DurationAloneCutsOnlyTheEnd) {
  const TimeSpan span(Span(0.0, 2.0), Video());
  EXPECT_FALSE(span.HasStart());
  EXPECT_EQ(span.PlaceOf(-1024, kAudioTimeBase), Place::Inside);
  EXPECT_EQ(span.PlaceOf(119999, kAudioTimeBase), Place::Inside);
  EXPECT_EQ(span.PlaceOf(120000, kAudioTimeBase), Place::After);
  EXPECT_EQ(span.StartIn(kAudioTimeBase), 0);
}

TEST(TimeSpan, DurationIsWhatIsLeftOfTheInput) {
  const TimeSpan toTheEnd(Span(1.0, 0.0), Video());
  const TimeSpan twoSeconds(Span(1.0, 2.0), Video());
  EXPECT_EQ(toTheEnd.DurationMicroseconds(4'000'000), 3'000'000);
  EXPECT_EQ(twoSeconds.DurationMicroseconds(4'000'000), 2'000'000);
  EXPECT_EQ(twoSeconds.DurationMicroseconds(2'500'000), 1'500'000);
  EXPECT_EQ(twoSeconds.DurationMicroseconds(AV_NOPTS_VALUE), 2'000'000);
  EXPECT_EQ(toTheEnd.DurationMicroseconds(500'000), 0);
}

// The pictures of a copied video may depend on those before: its first packet kept
// is a key packet. Sound packets stand alone, however they are flagged.
TEST(TimeSpan, FirstKeptPacketOfACopiedVideoIsAKeyPacket) {
  TimeSpan span(Span(1.0, 2.0), Video());
  EXPECT_FALSE(span.Keeps(PacketAt(2, 23000, true), kVideoTimeBase, true));
  EXPECT_FALSE(span.Keeps(PacketAt(2, 23552, false), kVideoTimeBase, true));
  EXPECT_TRUE(span.Keeps(PacketAt(2, 24064, true), kVideoTimeBase, true));
  EXPECT_TRUE(span.Keeps(PacketAt(2, 24576, false), kVideoTimeBase, true));
  EXPECT_FALSE(span.Keeps(PacketAt(2, 53760, true), kVideoTimeBase, true));

  EXPECT_FALSE(span.Keeps(PacketAt(1, 71000, false), kAudioTimeBase, false));
  EXPECT_TRUE(span.Keeps(PacketAt(1, 72000, false), kAudioTimeBase, false));
}

TEST(TimeSpan, ReadingEndsOnceEveryStreamIsPastTheEnd) {
  TimeSpan span(Span(1.0, 2.0), Video());
  span.AwaitEndOf({0, 1, 2});
  span.Reached(0, 53760, kVideoTimeBase);
  EXPECT_FALSE(span.Keeps(PacketAt(1, 168000, true), kAudioTimeBase, false));
  EXPECT_FALSE(span.EveryStreamEnded());
  // A stream that has ended (subtitles, say) is waited for only so far.
  span.Reached(1, 168000 + 48000 * 9, kAudioTimeBase);
  EXPECT_FALSE(span.EveryStreamEnded());
  span.Reached(1, 168000 + 48000 * 10, kAudioTimeBase);
  EXPECT_TRUE(span.EveryStreamEnded());

  TimeSpan other(Span(1.0, 2.0), Video());
  other.AwaitEndOf({0, 1});
  other.Reached(1, 168000, kAudioTimeBase);
  other.Reached(0, 53760, kVideoTimeBase);
  EXPECT_TRUE(other.EveryStreamEnded());

  TimeSpan endless(Span(1.0, 0.0), Video());
  endless.AwaitEndOf({});
  EXPECT_FALSE(endless.EveryStreamEnded());
}

}  // namespace
}  // namespace vistorb
