// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/FirstPictures.h"

#include <utility>

namespace vistorb {

FirstPictures::FirstPictures(const ConversionContext& context, InputSide& input)
    : context_(context), input_(input) {}

FirstPictures::Result FirstPictures::Read(const PictureTest& isTheOne) {
  bool pending = true;
  const InputSide::PictureHandler test = [&](const AVFrame& picture) {
    if (pending && isTheOne(picture)) pending = false;
  };
  Packet packet(av_packet_alloc());
  if (!packet) return Result::Ended;
  while (pending && !context_.Stopped() && input_.ReadPacket(*packet)) {
    if (input_.IsConvertedVideo(*packet)) {
      input_.CountVideoPacket(*packet);
      if (packet->size > 0) input_.Decode(packet.get(), test);
    }
    Packet held(av_packet_alloc());
    if (!held) return Result::Ended;
    av_packet_move_ref(held.get(), packet.get());
    packets_.push_back(std::move(held));
  }
  if (context_.Stopped()) return Result::Ended;
  // The input ended first: the decoder may still hold pictures.
  if (pending) input_.Decode(nullptr, test);
  input_.ResetDecoder();
  if (pending) return Result::NoPicture;
  return context_.Stopped() ? Result::Ended : Result::Found;
}

}  // namespace vistorb
