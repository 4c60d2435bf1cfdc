#include "openssh/certificate.h"

#include <algorithm>
#include <utility>

#include "base/encoding.h"
#include "base/error.h"
#include "openssh/public_key.h"
#include "openssh/wire.h"

// The format is that of OpenSSH's PROTOCOL.certkeys.
namespace tavrin::openssh {
namespace {

using std::chrono::sys_seconds;

/// A day short of the year 10000, so that it has four digits in every time zone.
constexpr sys_seconds last_date = std::chrono::sys_days(std::chrono::year(9999) / 12 / 31);

std::string certified_key_type(std::string_view type) {
  constexpr std::string_view suffix = "-cert-v01@openssh.com";
  if (!type.ends_with(suffix)) throw Error("not a certificate");
  type.remove_suffix(suffix.size());
  return std::string(type) + (type.starts_with("sk-") ? "@openssh.com" : "");
}

std::vector<std::string> read_principals(std::string_view packed) {
  std::vector<std::string> principals;
  for (WireReader reader(packed); !reader.at_end();) principals.push_back(reader.text());
  return principals;
}

std::optional<CertValidity> read_validity(WireReader& reader) {
  const std::uint64_t after = reader.u64();
  const std::uint64_t before = reader.u64();
  if (std::cmp_greater(std::max(after, before), last_date.time_since_epoch().count())) {
    return std::nullopt;
  }
  return CertValidity{.valid_after = sys_seconds(std::chrono::seconds(after)),
                      .valid_before = sys_seconds(std::chrono::seconds(before))};
}

}  // namespace

std::string Certificate::to_openssh() const { return type + ' ' + encode_base64(blob); }

Certificate certificate_from_blob(std::string_view blob) {
  WireReader reader(blob);
  Certificate certificate;
  certificate.blob = blob;
  certificate.type = reader.text();
  reader.string();  // The nonce.
  skip_key_material(reader, certified_key_type(certificate.type));
  reader.u64();  // The serial number.
  reader.u32();  // User or host.
  certificate.key_id = reader.text();
  certificate.principals = read_principals(reader.string());
  certificate.validity = read_validity(reader);
  // Critical options, extensions, a reserved field, the authority's key and its signature.
  for (int field = 0; field < 5; ++field) reader.string();
  reader.expect_end();
  return certificate;
}

Certificate parse_certificate(std::string_view text) {
  return certificate_from_blob(blob_of_line(text));
}

std::optional<CertValidity> read_cert_validity(std::string_view text) {
  try {
    return parse_certificate(text).validity;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace tavrin::openssh
