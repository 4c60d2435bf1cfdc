#pragma once

#include "base/encoding.h"
#include "base/text.h"
#include "link/multiplexer/mux.h"
#include "support/memory_pipe.h"
#include "support/support.h"

namespace tavrin::link {

/// Bytes from hexadecimal digits, which may be set apart by blanks.
inline std::string hex(std::string_view digits) {
  return *decode_hex(replace_all(digits, " ", ""));
}

/// Two carriers that lead to each other.
class Cable {
 public:
  std::unique_ptr<Carrier> near_end() const { return std::make_unique<End>(down, up); }
  std::unique_ptr<Carrier> far_end() const { return std::make_unique<End>(up, down); }

  using Pipe = std::shared_ptr<test::MemoryPipe>;
  const Pipe up = std::make_shared<test::MemoryPipe>();
  const Pipe down = std::make_shared<test::MemoryPipe>();

 private:
  struct End final : Carrier {
    End(Pipe from, Pipe to) : in(std::move(from)), out(std::move(to)) {}
    ~End() override {
      in->close();
      out->close();
    }
    async::ByteReader& reader() override { return *in; }
    async::ByteWriter& writer() override { return *out; }

    Pipe in;
    Pipe out;
  };
};

}  // namespace tavrin::link
