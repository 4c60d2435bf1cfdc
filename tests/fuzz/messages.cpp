/*
 * Decodes one input as several message types and checks that their encoding is stable, then passes
 * it through the decoders that turn a verb's result into a value.
 */
#include "fuzz.h"
#include "link/proto/codec.h"
#include "link/verbs/records.h"
#include "link/verbs/results.h"

namespace tavrin {
namespace {

using namespace link::proto;

/// Whatever decodes has an encoding that decodes to the same.
template <typename Message>
void round_trip(std::string_view input) {
  std::string canonical;
  // A refused input leaves this empty, so the check below then runs on an empty message.
  may_refuse([&] { canonical = encode(decode<Message>(input)); });
  // Compared with the first encoding and not with the input, which may spell the same message in
  // another way. It stands outside may_refuse, so an Error on our own encoding ends the run.
  require(encode(decode<Message>(canonical)) == canonical);
}

/// A verb's result becomes a value that its record reads, or is refused.
template <typename Record>
void read_result(const Params& params, std::string_view input, Record (*read)(const Json&)) {
  may_refuse([&] { return read(link::result_decoder_for(params)(input)); });
}

}  // namespace

void fuzz(std::string_view input) {
  round_trip<HelloReply>(input);
  round_trip<DataReply>(input);
  round_trip<Control>(input);
  round_trip<ListResult>(input);
  round_trip<UpResult>(input);
  round_trip<LifecycleResult>(input);
  round_trip<InspectResult>(input);
  round_trip<CatalogResult>(input);
  round_trip<RenameResult>(input);
  round_trip<ExecResult>(input);
  round_trip<DataAccessResult>(input);

  read_result(ListParams{}, input, link::visit_list_container_elements);
  read_result(UpParams{}, input, link::up_result_from_value);
  read_result(StopParams{}, input, link::lifecycle_single_from_value);
  // For these only the decoder runs, with no record reader after it.
  for (const Params& params : {Params(InspectParams{}), Params(CatalogParams{}),
                               Params(RenameParams{}), Params(ExecParams{})}) {
    may_refuse([&] { return link::result_decoder_for(params)(input); });
  }
}

}  // namespace tavrin
