/*
 * Mixes frames taken from the input with calls on the connection's streams, then checks that what
 * the connection has queued to send splits into whole frames of allowed size.
 */
#include <vector>

#include "fuzz.h"
#include "link/multiplexer/connection.h"

namespace tavrin {

// The frames meet a connection whose holders read, write, finish and release between them.
void fuzz(std::string_view input) {
  using namespace link;
  Connection connection(Mode::Client);
  std::vector streams{connection.open_stream({}), connection.open_stream({}),
                      connection.open_stream({})};
  std::string buffer(1000, '\0');
  may_refuse([&] {
    while (const auto frame = take_frame(input)) {
      connection.handle_frame(*frame, {});
      if (auto inbound = connection.accept_stream()) streams.push_back(inbound);
      // The frame's own header picks the stream and the calls on it. A retired stream stays in the
      // list, so a later frame may pick it again.
      StreamCore& stream = *streams[frame->header.length % streams.size()];
      stream.read(buffer, {});
      if (stream.can_write()) stream.write(buffer);
      if (frame->header.has(0x100)) stream.finish();
      if (frame->header.has(0x200)) connection.retire_stream(stream);
    }
  });

  connection.outbox.take(buffer);
  std::string_view sent = buffer;
  while (const auto frame = take_frame(sent)) require(frame->body.size() <= max_write_frame);
  // Bytes left over would be an incomplete frame.
  require(sent.empty());
}

}  // namespace tavrin
