// Our codec against protoc's code, in both directions: what protoc writes we read, and what we then
// write is, byte for byte, what protoc wrote.

#include <random>

#include <gtest/gtest.h>

#include "data.pb.h"
#include "link.pb.h"
#include "link/proto/codec.h"

namespace {

namespace ours = tavrin::link::proto;
namespace link_v2 = quandel::bouncer::link::v2;
namespace data_v1 = quandel::bouncer::data::v1;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// The default seed makes each run draw the same numbers, so a failure comes back on the next run.
// All tests share the generator, so what a test gets depends on which tests ran before it.
std::mt19937_64 generator;

void fill(Message& message);

// A quarter of the numbers are zero. The rest are shifted right by 0 to 63 bits, so small and
// large values, and with them short and long varints, all turn up. Only strings and messages may
// be repeated here, as the setters for numbers take singular fields only.
void set_at_random(Message& message, const FieldDescriptor* field) {
  const auto* reflection = message.GetReflection();
  const std::uint64_t number = generator() % 4 == 0 ? 0 : generator() >> generator() % 64;
  const bool is_bytes = field->type() == FieldDescriptor::TYPE_BYTES;
  // The byte 0xFF is never valid UTF-8, so it goes into bytes fields only; strings get a letter of
  // two bytes instead. Zero gives the empty value.
  const std::string text = number == 0 ? "" : std::to_string(number) + (is_bytes ? "\xFF" : "é");
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return reflection->SetInt32(&message, field, number);
    case FieldDescriptor::CPPTYPE_INT64: return reflection->SetInt64(&message, field, number);
    case FieldDescriptor::CPPTYPE_UINT32: return reflection->SetUInt32(&message, field, number);
    case FieldDescriptor::CPPTYPE_UINT64: return reflection->SetUInt64(&message, field, number);
    case FieldDescriptor::CPPTYPE_BOOL: return reflection->SetBool(&message, field, number);
    case FieldDescriptor::CPPTYPE_ENUM: return reflection->SetEnumValue(&message, field, number);
    case FieldDescriptor::CPPTYPE_STRING:
      return field->is_repeated() ? reflection->AddString(&message, field, text)
                                  : reflection->SetString(&message, field, text);
    default:
      // Filling recurses into the nested message, which counts as present even if all its fields
      // end up with default values.
      return fill(field->is_repeated() ? *reflection->AddMessage(&message, field)
                                       : *reflection->MutableMessage(&message, field));
  }
}

// Draws as many fields as there are, with repetition: of three fields, the draws 0, 2, 2 leave
// field 1 unset and set field 2 twice, or give it two elements if it is repeated. In a oneof the
// last draw wins. A message without fields skips the loop, and so the division by zero.
void fill(Message& message) {
  const auto* descriptor = message.GetDescriptor();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    set_at_random(message, descriptor->field(generator() % descriptor->field_count()));
  }
}

template <typename Ours, typename Theirs>
void cross_check() {
  for (int round = 0; round < 3000; ++round) {
    Theirs message;
    fill(message);
    const std::string bytes = message.SerializeAsString();
    const std::string encoded = encode(ours::decode<Ours>(bytes));
    // Equal bytes also demand the same order of fields and the same choice of which defaults to
    // leave out.
    ASSERT_EQ(encoded, bytes) << message.DebugString();
    // Sized before it was written, so never grown.
    std::string reserved;
    // A string may round its capacity up, or hold short text in place, so the measure is what
    // `reserve` gives for this size and not the size itself.
    reserved.reserve(encoded.size());
    ASSERT_EQ(encoded.capacity(), reserved.capacity()) << message.DebugString();
  }
}

// Both namespaces must use the same message name. The tests share one suite, so a name can appear
// only once, whichever package it is from.
#define CROSS_CHECK(package, Name) \
  TEST(Protoc, Name) { cross_check<ours::Name, package::Name>(); }

CROSS_CHECK(link_v2, ClientHello)
CROSS_CHECK(link_v2, HelloReply)
CROSS_CHECK(link_v2, Control)
CROSS_CHECK(link_v2, ListResult)
CROSS_CHECK(link_v2, InspectResult)
CROSS_CHECK(link_v2, CatalogResult)
CROSS_CHECK(link_v2, UpResult)
CROSS_CHECK(link_v2, LifecycleResult)
CROSS_CHECK(link_v2, RenameResult)
CROSS_CHECK(link_v2, ExecResult)
CROSS_CHECK(link_v2, DataAccessResult)
CROSS_CHECK(data_v1, DataHello)
CROSS_CHECK(data_v1, DataReply)

}  // namespace
