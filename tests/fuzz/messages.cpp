#include "fuzz.h"
#include "link/proto/codec.h"

namespace tavrin {
namespace {

using namespace link::proto;

/// Whatever decodes has an encoding that decodes to the same.
template <typename Message>
void round_trip(std::string_view input) {
  std::string canonical;
  may_refuse([&] { canonical = encode(decode<Message>(input)); });
  require(encode(decode<Message>(canonical)) == canonical);
}

}  // namespace

void fuzz(std::string_view input) {
  round_trip<HelloReply>(input);
  round_trip<DataReply>(input);
  round_trip<Control>(input);
  round_trip<ListResult>(input);
  round_trip<UpResult>(input);
  round_trip<LifecycleResult>(input);
  round_trip<ExecResult>(input);
  round_trip<DataAccessResult>(input);
}

}  // namespace tavrin
