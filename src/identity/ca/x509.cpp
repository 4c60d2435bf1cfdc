/*
 * Splits a PEM text into its certificates and gives each back as newly encoded PEM with a
 * fingerprint. The blocks are read through one memory BIO until OpenSSL finds no further start
 * line, and each is handed to `describe`. OpenSSL's error queue for the thread tells the normal
 * end of the input from a broken block.
 */
#include "identity/ca/x509.h"

#include <array>

#include <openssl/err.h>
#include <openssl/pem.h>

#include "base/encoding.h"
#include "base/panic.h"
#include "base/scope.h"
#include "identity/error.h"

namespace tavrin::identity {
namespace {

using Buffer = Owned<BIO, BIO_free>;

/// OpenSSL would otherwise ask on the terminal when a block claims to be encrypted.
int no_password(char*, int, int, void*) { return -1; }

RootCertificate describe(const X509& certificate) {
  const Buffer pem(BIO_new(BIO_s_mem()));
  std::array<char, 32> digest{};
  if (!pem || !PEM_write_bio_X509(pem.get(), &certificate) ||
      !X509_digest(&certificate, EVP_sha256(), reinterpret_cast<unsigned char*>(digest.data()),
                   nullptr)) {
    throw IdentityError::config("invalid root cert PEM: cannot encode the certificate");
  }
  // The BIO owns this memory, so the bytes are copied into the result before `pem` is freed.
  char* text = nullptr;
  const long size = BIO_get_mem_data(pem.get(), &text);
  return {.pem = {text, text + size}, .fingerprint = encode_hex({digest.data(), digest.size()})};
}

}  // namespace

std::vector<RootCertificate> parse_pem_certificates(std::string_view pem) {
  // Even a good parse leaves an error queued, the missing start line after the last block. Left
  // there, it could be taken for the failure of a later OpenSSL call on this thread.
  const ScopeExit forget_errors([] { ERR_clear_error(); });
  // An empty view may hold a null pointer, which BIO_new_mem_buf refuses even for length zero.
  const Buffer input(BIO_new_mem_buf(pem.empty() ? "" : pem.data(), static_cast<int>(pem.size())));
  if (!input) panic("OpenSSL is out of memory");
  std::vector<RootCertificate> certificates;
  while (const Owned<X509, X509_free> next{
      PEM_read_bio_X509(input.get(), nullptr, no_password, nullptr)}) {
    certificates.push_back(describe(*next));
  }
  // A damaged block ends the loop just as the end of the input does, and only the queued reason
  // tells them apart. Text without a block has the harmless reason too, hence the check for an
  // empty list below.
  if (const auto code = ERR_peek_last_error(); ERR_GET_REASON(code) != PEM_R_NO_START_LINE) {
    const char* const reason = ERR_reason_error_string(code);
    throw IdentityError::config(
        fmt::format("invalid root cert PEM: {}", reason ? reason : "unreadable"));
  }
  if (certificates.empty()) throw IdentityError::config("no certificates found in PEM input");
  return certificates;
}

}  // namespace tavrin::identity
