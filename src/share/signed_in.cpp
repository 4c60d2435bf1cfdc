#include "share/signed_in.h"

#include <algorithm>

namespace tavrin::share {
namespace {

constexpr std::uint16_t session_setup = 1, logoff = 2;
constexpr std::uint32_t related_flag = 0x04, signed_flag = 0x08;
constexpr std::uint32_t user_session_deleted = 0xc0000203;

std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t index = bytes.size(); index-- > 0;) value = value << 8 | bytes[index];
  return value;
}

/// After which smbd has no such session. A refused login again does not tell it: smbd keeps the
/// session after one refused for its signature or for the sizes of its request, and ends it after
/// a wrong password or a token that it cannot read, giving the sizes and the token one status. The
/// next request on an ended session is answered as this says.
bool ends(std::uint16_t command, std::uint32_t status) {
  return status == user_session_deleted || (command == logoff && status == 0);
}

}  // namespace

bool SignInWatch::see(std::span<const char> bytes) {
  while (!bytes.empty()) {
    if (left_ == 0) {
      frame_[framed_++] = static_cast<std::uint8_t>(bytes.front());
      bytes = bytes.subspan(1);
      if (framed_ < frame_.size()) continue;
      // A zero, then the length in three bytes, most significant first.
      left_ = std::size_t{frame_[1]} << 16 | std::size_t{frame_[2]} << 8 | frame_[3];
      framed_ = skip_ = held_ = 0;
      header_due_ = true;
      part_before_.reset();
      continue;
    }
    const std::size_t passed = std::min({skip_, left_, bytes.size()});
    skip_ -= passed;
    left_ -= passed;
    bytes = bytes.subspan(passed);
    if (skip_ > 0 || left_ == 0 || bytes.empty()) continue;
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
  return signed_in();
}

void SignInWatch::judge() {
  header_due_ = false;
  const std::span<const std::uint8_t> header(header_.data(), held_);
  if (held_ < 4 || header[1] != 'S' || header[2] != 'M' || header[3] != 'B') return;
  if (header[0] == 0xfe && held_ == kept) judge_smb2(header);
}

void SignInWatch::judge_smb2(std::span<const std::uint8_t> header) {
  const auto status = static_cast<std::uint32_t>(little_endian(header.subspan(8, 4)));
  const auto command = static_cast<std::uint16_t>(little_endian(header.subspan(12, 2)));
  const auto flags = static_cast<std::uint32_t>(little_endian(header.subspan(16, 4)));
  const std::uint64_t named = little_endian(header.subspan(40, 8));
  // smbd answers a related part with the id that the part named, not that of the session it acted
  // on, which is the part before's; but a session setup's answer names its session.
  const bool related = (flags & related_flag) != 0 && command != session_setup;
  const std::optional<std::uint64_t> session = related ? part_before_ : named;
  if (command == session_setup && status == 0) {
    completed(named, (flags & signed_flag) != 0);
  } else if (session && ends(command, status)) {
    ended(*session);
  }
  part_before_ = session;
  // The next of a compound starts that far from the start of this header.
  const auto next = static_cast<std::uint32_t>(little_endian(header.subspan(20, 4)));
  if (next < kept || next - held_ > left_) return;
  skip_ = next - held_;
  held_ = 0;
  header_due_ = true;
}

void SignInWatch::completed(std::uint64_t session, bool is_signed) {
  if (crowded_ || std::ranges::find(sessions_, session, &Session::id) != sessions_.end()) return;
  if (sessions_.size() == remembered) {
    crowded_ = true;
    return;
  }
  sessions_.push_back({.id = session, .counts = is_signed});
}

void SignInWatch::ended(std::uint64_t session) {
  std::erase_if(sessions_,
                [session](const Session& known) { return known.counts && known.id == session; });
}

bool SignInWatch::signed_in() const { return std::ranges::any_of(sessions_, &Session::counts); }

}  // namespace tavrin::share
