/*
 * Builds an OpenSSL public key from a JWK and checks JWS signatures with it. A caller looks up the
 * algorithm by its JWS name, makes a VerificationKey from the key material, and gives both the
 * algorithm and the signed bytes to verify(). One constant table ties each name to a key family, a
 * digest and a signature form, and verify() refuses an algorithm whose family is not that of the
 * key. Unusable key material and such a mismatch throw, while a signature that does not match only
 * yields false.
 */
#include "identity/sign_in/signature.h"

#include <algorithm>
#include <array>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "base/encoding.h"
#include "base/error.h"

namespace tavrin::identity {

// Stands outside the unnamed namespace because the header declares the type and hands out pointers
// to it.
struct JwsAlgorithm {
  enum Form { Plain, Pss, Ecdsa };

  std::string_view name;
  std::string_view family;  ///< "RSA", or the curve.
  // Null for Ed25519, which hashes on its own: OpenSSL refuses to start its verification with a
  // digest.
  const char* digest;
  Form form;
};

namespace {

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Number = Owned<BIGNUM, BN_free>;
using Parameters = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;

// Has static storage, so a pointer from find_jws_algorithm() stays valid. A name that is not
// listed, such as "none" or "HS256", finds nothing.
constexpr auto algorithms = std::to_array<JwsAlgorithm>({
    {"RS256", "RSA", "SHA256", JwsAlgorithm::Plain},
    {"RS384", "RSA", "SHA384", JwsAlgorithm::Plain},
    {"RS512", "RSA", "SHA512", JwsAlgorithm::Plain},
    {"PS256", "RSA", "SHA256", JwsAlgorithm::Pss},
    {"PS384", "RSA", "SHA384", JwsAlgorithm::Pss},
    {"PS512", "RSA", "SHA512", JwsAlgorithm::Pss},
    {"ES256", "P-256", "SHA256", JwsAlgorithm::Ecdsa},
    {"ES384", "P-384", "SHA384", JwsAlgorithm::Ecdsa},
    {"EdDSA", "Ed25519", nullptr, JwsAlgorithm::Plain},
});

constexpr int min_rsa_bits = 2048;  // RFC 7518, section 3.3.

const unsigned char* unsigned_data(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Empties OpenSSL's error queue of this thread before throwing, so that a later call does not come
// upon errors left by this one.
void check(bool succeeded) {
  if (succeeded) return;
  ERR_clear_error();
  throw Error("the key material is unusable");
}

std::string decode_member(std::string_view text) {
  auto bytes = decode_base64url(text);
  if (!bytes || bytes->empty()) throw Error("a member is missing or is not base64url");
  return std::move(*bytes);
}

// Reads big-endian bytes, so leading zeros, as in a padded half of an ECDSA signature, do not
// change the number.
Number to_number(std::string_view bytes) {
  Number number(BN_bin2bn(unsigned_data(bytes), static_cast<int>(bytes.size()), nullptr));
  check(number != nullptr);
  return number;
}

// The builder refers to the pushed numbers and strings without copying them until
// OSSL_PARAM_BLD_to_param runs here, so the caller must keep them alive during this call.
Key build_key(const char* type, const Parameters& builder) {
  const Owned<OSSL_PARAM, OSSL_PARAM_free> parameters(OSSL_PARAM_BLD_to_param(builder.get()));
  const Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(
      EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY* key = nullptr;
  check(parameters && context && EVP_PKEY_fromdata_init(context.get()) == 1 &&
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) == 1);
  return Key(key);
}

Key rsa_key(const Jwk& jwk) {
  const Number n = to_number(decode_member(jwk.n));
  const Number e = to_number(decode_member(jwk.e));
  // Counts the bits of the number, not the bytes of the member: 256 bytes of which the first is
  // zero hold at most 2040 bits and are refused.
  if (BN_num_bits(n.get()) < min_rsa_bits) throw Error("the RSA key is too short");
  const Parameters builder(OSSL_PARAM_BLD_new());
  check(builder && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) &&
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()));
  return build_key("RSA", builder);
}

Key ec_key(const Jwk& jwk) {
  // The uncompressed point form: the marker byte, then x and y at full width, so 1 + 32 + 32 = 65
  // bytes for P-256. A point of another length fails in the import.
  const std::string point = '\x04' + decode_member(jwk.x) + decode_member(jwk.y);
  const Parameters builder(OSSL_PARAM_BLD_new());
  check(builder &&
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, jwk.crv.c_str(),
                                        0) &&
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                         point.size()));
  return build_key("EC", builder);
}

Key ed25519_key(const Jwk& jwk) {
  const std::string x = decode_member(jwk.x);
  // Returns null unless x has exactly 32 bytes, which check() turns into an error.
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, unsigned_data(x), x.size()));
  check(key != nullptr);
  return key;
}

Key import_key(const Jwk& jwk) {
  if (jwk.kty == "RSA") return rsa_key(jwk);
  // The curve is matched before ec_key() passes its name to OpenSSL as the group, so no other
  // group can be chosen by the JWK.
  if (jwk.kty == "EC" && (jwk.crv == "P-256" || jwk.crv == "P-384")) return ec_key(jwk);
  if (jwk.kty == "OKP" && jwk.crv == "Ed25519") return ed25519_key(jwk);
  throw Error("unsupported key type or curve");
}

/// A token holds r and s side by side, each as long as the curve's order; OpenSSL wants DER.
std::string ecdsa_to_der(std::string_view signature, const EVP_PKEY& key) {
  // P-256 gives 256 / 8 = 32 bytes for each half and P-384 gives 48, so a signature must have 64
  // or 96 bytes. Another length yields an empty string, which fails in verify() as a bad signature
  // instead of throwing.
  const auto half = static_cast<std::size_t>(EVP_PKEY_get_bits(&key) / 8);
  if (signature.size() != 2 * half) return {};
  Number r = to_number(signature.substr(0, half));
  Number s = to_number(signature.substr(half));
  const Owned<ECDSA_SIG, ECDSA_SIG_free> pair(ECDSA_SIG_new());
  // On success the pair owns r and s, hence the release().
  check(pair && ECDSA_SIG_set0(pair.get(), r.release(), s.release()));
  // The first call only measures. The second writes and moves its pointer past the end, so it gets
  // a copy of the pointer.
  std::string der(i2d_ECDSA_SIG(pair.get(), nullptr), '\0');
  auto* end = reinterpret_cast<unsigned char*>(der.data());
  i2d_ECDSA_SIG(pair.get(), &end);
  return der;
}

}  // namespace

const JwsAlgorithm* find_jws_algorithm(std::string_view name) {
  const auto* const match = std::ranges::find(algorithms, name, &JwsAlgorithm::name);
  return match == algorithms.end() ? nullptr : match;
}

// The family has to be spelled as in the algorithm table: an EC key on P-384 gets "P-384", which
// rules out ES256, while an RSA key gets "RSA" and serves both RS256 and PS256.
VerificationKey::VerificationKey(const Jwk& jwk)
    : family_(jwk.kty == "RSA" ? jwk.kty : jwk.crv), key_(import_key(jwk)) {}

bool VerificationKey::verify(const JwsAlgorithm& algorithm, std::string_view message,
                             std::string_view signature) const {
  if (algorithm.family != family_) {
    throw Error(
        fmt::format("{} cannot be used with a key of the kind {}", algorithm.name, family_));
  }
  const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  // Belongs to the digest context and must not be freed here.
  EVP_PKEY_CTX* options = nullptr;
  check(context && EVP_DigestVerifyInit_ex(context.get(), &options, algorithm.digest, nullptr,
                                           nullptr, key_.get(), nullptr) == 1);
  if (algorithm.form == JwsAlgorithm::Pss) {
    // RSA keys default to PKCS #1 v1.5 padding, which is why the plain form sets nothing. For PSS
    // the salt must be as long as the digest, 32 bytes for PS256.
    check(EVP_PKEY_CTX_set_rsa_padding(options, RSA_PKCS1_PSS_PADDING) > 0 &&
          EVP_PKEY_CTX_set_rsa_pss_saltlen(options, RSA_PSS_SALTLEN_DIGEST) > 0);
  }
  const std::string bytes = algorithm.form == JwsAlgorithm::Ecdsa ? ecdsa_to_der(signature, *key_)
                                                                  : std::string(signature);
  // The one-shot call is needed because Ed25519 cannot take its message in pieces. It returns 0
  // for a mismatch and may return a negative value for a malformed signature, so only 1 counts as
  // valid.
  const int verdict = EVP_DigestVerify(context.get(), unsigned_data(bytes), bytes.size(),
                                       unsigned_data(message), message.size());
  ERR_clear_error();
  return verdict == 1;
}

}  // namespace tavrin::identity
