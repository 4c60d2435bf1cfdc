#include "share/signed_in.h"

#include <algorithm>

namespace tavrin::share {
namespace {

constexpr std::uint16_t session_setup = 1;
constexpr std::uint16_t guest_or_anonymous = 0x0001 | 0x0002;

std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t index = bytes.size(); index-- > 0;) value = value << 8 | bytes[index];
  return value;
}

}  // namespace

bool SignInWatch::see(std::span<const char> bytes) {
  while (!signed_in_ && !bytes.empty()) {
    if (left_ == 0) {
      frame_[framed_++] = static_cast<std::uint8_t>(bytes.front());
      bytes = bytes.subspan(1);
      if (framed_ < frame_.size()) continue;
      // A zero, then the length in three bytes, most significant first.
      left_ = std::size_t{frame_[1]} << 16 | std::size_t{frame_[2]} << 8 | frame_[3];
      framed_ = skip_ = held_ = 0;
      header_due_ = true;
      continue;
    }
    const std::size_t passed = std::min({skip_, left_, bytes.size()});
    skip_ -= passed;
    left_ -= passed;
    bytes = bytes.subspan(passed);
    if (skip_ > 0 || left_ == 0 || bytes.empty()) {
      if (left_ == 0 && header_due_ && held_ > 0) judge();
      continue;
    }
    if (!header_due_) {
      // Nothing more of this message matters.
      skip_ = left_;
      continue;
    }
    const std::size_t taken = std::min({kept - held_, left_, bytes.size()});
    std::copy_n(bytes.begin(), taken, header_.begin() + held_);
    held_ += taken;
    left_ -= taken;
    bytes = bytes.subspan(taken);
    if (held_ == kept || left_ == 0) judge();
  }
  return signed_in_;
}

void SignInWatch::judge() {
  header_due_ = false;
  const std::span<const std::uint8_t> header(header_.data(), held_);
  if (held_ < 4 || header[1] != 'S' || header[2] != 'M' || header[3] != 'B') return;
  // Sealed with the keys of a signed-in session. A packed message cannot be read without unpacking
  // it; smbd packs none, and should it, a client that may hold files keeps its place.
  if (header[0] == 0xfd || header[0] == 0xfc) {
    signed_in_ = true;
    return;
  }
  if (header[0] != 0xfe || held_ < 24) return;
  const std::uint32_t status = little_endian(header.subspan(8, 4));
  const auto command = static_cast<std::uint16_t>(little_endian(header.subspan(12, 2)));
  if (command == session_setup && status == 0 && held_ == kept) {
    const auto flags = static_cast<std::uint16_t>(little_endian(header.subspan(66, 2)));
    if ((flags & guest_or_anonymous) == 0) {
      signed_in_ = true;
      return;
    }
  }
  // The next of a compound starts that far from the start of this header.
  const std::uint32_t next = little_endian(header.subspan(20, 4));
  if (next < kept || next - held_ > left_) return;
  skip_ = next - held_;
  held_ = 0;
  header_due_ = true;
}

}  // namespace tavrin::share
