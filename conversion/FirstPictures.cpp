// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/FirstPictures.h"

#include <utility>

namespace vistorb {

FirstPictures::FirstPictures(const ConversionContext& context, InputSide& input)
    : context_(context), input_(input) {}

void FirstPictures::KeepNoPictures() {
  picturesKept_ = false;
  for (HeldPacket& held : packets_) {
    held.pictures.clear();
    held.decodeFailed = false;
  }
}

FirstPictures::Result FirstPictures::Read(const PictureTest& isTheOne, const PictureTest& kept) {
  bool pending = true;
  // The pictures of the packet being decoded.
  std::vector<Frame>* picturesOfPacket = nullptr;
  const InputSide::PictureHandler test = [&](const AVFrame& picture) {
    if (pending && isTheOne(picture)) pending = false;
    if (!picturesKept_ || picturesOfPacket == nullptr || !kept(picture)) return;
    if (keptPictures_ == kMostKeptPictures) {
      KeepNoPictures();
      return;
    }
    Frame copy(av_frame_clone(&picture));
    if (!copy) {
      KeepNoPictures();
      return;
    }
    picturesOfPacket->push_back(std::move(copy));
    ++keptPictures_;
  };
  Packet packet(av_packet_alloc());
  if (!packet) return Result::Ended;
  while (pending && !context_.Stopped() && input_.ReadPacket(*packet)) {
    HeldPacket held{.packet = Packet(av_packet_alloc()), .pictures = {}, .decodeFailed = false};
    if (!held.packet) return Result::Ended;
    if (input_.IsConvertedVideo(*packet)) {
      input_.CountVideoPacket(*packet);
      if (packet->size > 0) {
        picturesOfPacket = &held.pictures;
        held.decodeFailed = !input_.Decode(packet.get(), test) && picturesKept_;
        picturesOfPacket = nullptr;
      }
    }
    av_packet_move_ref(held.packet.get(), packet.get());
    packets_.push_back(std::move(held));
  }
  if (context_.Stopped()) return Result::Ended;
  // The input ended first: the decoder may still hold pictures, which belong to no
  // packet; the frame loop decodes everything again.
  if (pending) {
    KeepNoPictures();
    input_.Decode(nullptr, test);
  }
  if (!picturesKept_) input_.ResetDecoder();
  if (pending) return Result::NoPicture;
  return context_.Stopped() ? Result::Ended : Result::Found;
}

}  // namespace vistorb
