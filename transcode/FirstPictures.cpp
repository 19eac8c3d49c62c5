#include "transcode/FirstPictures.h"

#include <utility>

namespace vistorb {

FirstPictures::FirstPictures(const ConversionContext& context, InputSide& input)
    : context_(context), input_(input) {}

FirstPictures::Result FirstPictures::Read(const PictureTest& isTheOne,
                                          const FailureHandler& failFrame) {
  pending_ = true;
  const InputSide::PictureHandler holdBack = [&](const AVFrame& picture) {
    HoldBack(picture, isTheOne, failFrame);
  };
  Packet packet(av_packet_alloc());
  if (!packet) return Result::Ended;
  while (pending_ && !context_.Stopped() && input_.ReadPacket(*packet)) {
    if (input_.IsConvertedVideo(*packet)) {
      input_.CountVideoPacket();
      if (packet->size > 0 && !input_.Decode(packet.get(), holdBack)) failFrame();
      av_packet_unref(packet.get());
    } else {
      Packet held(av_packet_alloc());
      if (!held) return Result::Ended;
      av_packet_move_ref(held.get(), packet.get());
      packets_.push_back(std::move(held));
    }
  }
  if (context_.Stopped()) return Result::Ended;
  // The input ended first: the decoder may still hold pictures.
  if (pending_ && !input_.Decode(nullptr, holdBack)) failFrame();
  if (pending_) return Result::NoPicture;
  return context_.Stopped() ? Result::Ended : Result::Found;
}

void FirstPictures::HoldBack(const AVFrame& picture, const PictureTest& isTheOne,
                             const FailureHandler& failFrame) {
  if (pending_ && isTheOne(picture)) pending_ = false;
  Frame held(av_frame_clone(&picture));
  if (!held) {
    // A picture that cannot wait for the output is lost: counted like any other.
    failFrame();
    return;
  }
  pictures_.push_back(std::move(held));
}

}  // namespace vistorb
