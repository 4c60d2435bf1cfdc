#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "base/error.h"
#include "base/secret.h"
#include "base/time.h"
#include "identity/http/web_roots.h"

namespace tavrin::identity {

struct HttpPost {
  std::string_view content_type;
  Secret body;
};

/// What a request may take unless it says otherwise.
inline constexpr Duration request_time_limit = 30s;

struct HttpRequest {
  std::string url;
  std::optional<HttpPost> post;  ///< None for a GET.

  /// The only certificates to trust, as PEM. None accepts any server.
  std::optional<std::string> roots = std::string(web_roots);

  /// For the whole exchange.
  Duration time_limit = request_time_limit;
  std::size_t max_body_bytes = 1024 * 1024;
};

struct HttpResponse {
  std::string url;
  std::uint16_t status = 0;
  std::optional<std::uint64_t> declared_length;

  /// Only a beginning if `read_failure` is set, and exactly the cap if `over_cap` is.
  Secret body;
  bool over_cap = false;
  std::optional<std::string> read_failure;

  bool is_success() const { return status >= 200 && status < 300; }
  bool is_client_error() const { return status >= 400 && status < 500; }
};

enum class HttpErrorKind { NotSent, MayHaveBeenSent };

/// No response has arrived: "GET <url>: <cause>".
using HttpError = ErrorOf<HttpErrorKind>;

/// One HTTP/1.1 exchange on a connection of its own. It follows no redirect and repeats nothing.
/// Cancelling abandons it at once.
Task<HttpResponse> send_request(HttpRequest request);

}  // namespace tavrin::identity
