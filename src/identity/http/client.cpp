/*
 * Carries out one HTTP exchange with libcurl and turns its outcome into a response or an
 * `HttpError`. `Exchange::run` sets the options, drives the transfer and then reads the result,
 * while the callbacks record in flags how far it got. Once a response head has arrived, a later
 * failure becomes part of the response; before that it is thrown, marked by whether a connection
 * was up. libcurl keeps pointers into the request and the `Exchange`, so both must stay in place
 * until the transfer ends.
 */
#include "identity/http/client.h"

#include <array>
#include <stop_token>

#include <curl/curl.h>

#include "async/blocking.h"
#include "base/panic.h"
#include "base/scope.h"

namespace tavrin::identity {
namespace {

/// Room for any token reply, so that growing the buffer leaves no copy of one behind.
constexpr std::size_t usual_body_bytes = 32 * 1024;

// The local static makes the initialisation run once, even if several threads get here together;
// later calls only look at the stored result.
void start_curl() {
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) panic("libcurl cannot start");
}

// Good for a single `run`, which moves the body out.
class Exchange {
 public:
  explicit Exchange(const HttpRequest& request) : request_(request) {
    if (!multi_ || !easy_ || !url_) panic("libcurl is out of memory");
    body_.reserve(usual_body_bytes);
  }
  Exchange(const Exchange&) = delete;
  // If `run` throws, what had arrived of the body is still here and must not linger in freed
  // memory.
  ~Exchange() { wipe(body_); }

  HttpResponse run(const std::stop_token& stop) {
    set_target();
    set_trust();
    set_callbacks();
    if (request_.post) set_post(*request_.post);
    const CURLcode result = transfer(stop);
    const auto status = info<long>(CURLINFO_RESPONSE_CODE);
    // A blank line also ends an interim reply such as 100, so the status is checked as well: a
    // transfer that broke off after a 100 has no response to give.
    const bool answered = head_complete_ || result == CURLE_OK;
    if (!answered || status < 200) fail(describe(result));

    HttpResponse response{.url = request_.url,
                          .status = static_cast<std::uint16_t>(status),
                          .body = Secret(std::move(body_)),
                          .over_cap = over_cap_};
    // libcurl reports -1 if the reply declared no length, and the field then stays empty.
    if (const auto length = info<curl_off_t>(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T); length >= 0) {
      response.declared_length = length;
    }
    // Reaching the cap makes libcurl fail too, with a write error that `on_body` provoked.
    // `over_cap` already tells that, so it is not reported as a broken read.
    if (result != CURLE_OK && !over_cap_) response.read_failure = describe(result);
    return response;
  }

 private:
  // curl_easy_setopt is variadic and converts nothing, so the value must have exactly the type the
  // option expects. Hence `1L` and `long{...}` in the calls.
  void set(CURLoption option, auto value) {
    const CURLcode result = curl_easy_setopt(easy_.get(), option, value);
    if (result != CURLE_OK) fail(curl_easy_strerror(result));
  }

  template <typename T>
  T info(CURLINFO what) const {
    T value{};
    curl_easy_getinfo(easy_.get(), what, &value);
    return value;
  }

  // An embedded null would end the string early at `c_str()` and send the request to a shorter URL
  // than the one given, so it is refused.
  void set_target() {
    // Parsed apart, because libcurl would otherwise guess a missing scheme to be http.
    if (request_.url.contains('\0') ||
        curl_url_set(url_.get(), CURLUPART_URL, request_.url.c_str(), 0) != CURLUE_OK) {
      fail("not an absolute URL");
    }
    set(CURLOPT_CURLU, url_.get());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(request_.time_limit / 1ms));
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_QUICK_EXIT, 1L);  // Giving up must not wait for a name to be resolved.
  }

  void set_trust() {
    set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
    set(CURLOPT_CAINFO, nullptr);
    set(CURLOPT_CAPATH, nullptr);
    if (!request_.roots) {
      set(CURLOPT_SSL_VERIFYPEER, 0L);
      set(CURLOPT_SSL_VERIFYHOST, 0L);
      return;
    }
    // With CURL_BLOB_NOCOPY libcurl reads the request's own string during the transfer. Only the
    // small `curl_blob` struct is copied, so that may be local.
    curl_blob roots{const_cast<char*>(request_.roots->data()), request_.roots->size(),
                    CURL_BLOB_NOCOPY};
    set(CURLOPT_CAINFO_BLOB, &roots);
  }

  // libcurl copies neither the header list nor the body: `headers_` keeps the one and the request
  // the other. The bare "Expect:" removes the header that libcurl may add to a larger POST, which
  // would make it wait for a 100 reply first.
  void set_post(const HttpPost& post) {
    const std::string type = fmt::format("Content-Type: {}", post.content_type);
    headers_.reset(curl_slist_append(curl_slist_append(nullptr, type.c_str()), "Expect:"));
    set(CURLOPT_HTTPHEADER, headers_.get());
    set(CURLOPT_POSTFIELDSIZE, static_cast<long>(post.body.expose().size()));
    set(CURLOPT_POSTFIELDS, std::to_address(post.body.expose().begin()));
  }

  void set_callbacks() {
    set(CURLOPT_ERRORBUFFER, detail_.data());
    set(CURLOPT_PREREQFUNCTION, on_connected);
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_WRITEFUNCTION, on_body);
    for (const auto option : {CURLOPT_PREREQDATA, CURLOPT_HEADERDATA, CURLOPT_WRITEDATA}) {
      set(option, this);
    }
  }

  // libcurl calls this when the connection is ready, TLS included, and just before it sends the
  // request. A failure without this call therefore proves that nothing was sent.
  static int on_connected(void* self, char*, char*, int, int) noexcept {
    static_cast<Exchange*>(self)->connected_ = true;
    return CURL_PREREQFUNC_OK;
  }

  static std::size_t on_header(char* line, std::size_t, std::size_t size, void* self) noexcept {
    const std::string_view text(line, size);
    static_cast<Exchange*>(self)->head_complete_ |= text == "\r\n" || text == "\n";
    return size;
  }

  // Returning less than `size` tells libcurl to abort the transfer.
  static std::size_t on_body(char* bytes, std::size_t, std::size_t size, void* self) noexcept {
    return static_cast<Exchange*>(self)->take({bytes, size}) ? size : 0;
  }

  // With a cap of 10 and 8 bytes held, a chunk of 5 finds room for 2: these are kept, and the
  // transfer stops with the body exactly at the cap. A body that just fills the cap is not over
  // it. `body_` never outgrows the cap, so the subtraction cannot wrap.
  bool take(std::string_view chunk) {
    const std::size_t room = request_.max_body_bytes - body_.size();
    body_ += chunk.substr(0, room);
    over_cap_ = chunk.size() > room;
    return !over_cap_;
  }

  CURLcode transfer(const std::stop_token& stop) {
    curl_multi_add_handle(multi_.get(), easy_.get());
    // Also covers a throw from `check`, so the easy handle is detached before either handle is
    // cleaned up.
    const ScopeExit remove([&] { curl_multi_remove_handle(multi_.get(), easy_.get()); });
    // Polled, because the semaphore inside `std::stop_callback` can lose its wake-up on Windows.
    while (!stop.stop_requested()) {
      int count = 0;
      check(curl_multi_perform(multi_.get(), &count));
      if (const CURLMsg* done = curl_multi_info_read(multi_.get(), &count))
        return done->data.result;
      // Waits for at most 50 ms, which bounds how late a stop request is noticed here.
      check(curl_multi_poll(multi_.get(), nullptr, 0, 50, nullptr));
    }
    // After the head has arrived, a stop thus yields a response with `read_failure` set instead of
    // an exception.
    return CURLE_ABORTED_BY_CALLBACK;
  }

  void check(CURLMcode result) const {
    if (result != CURLM_OK) fail(curl_multi_strerror(result));
  }

  // The buffer starts out zeroed, so an empty first byte means that libcurl gave no detail and its
  // general text has to do.
  std::string describe(CURLcode result) const {
    return detail_.front() ? detail_.data() : curl_easy_strerror(result);
  }

  // A refused connection gives `NotSent`, a time-out while waiting for the reply
  // `MayHaveBeenSent`.
  [[noreturn]] void fail(std::string_view cause) const {
    throw HttpError(connected_ ? HttpErrorKind::MayHaveBeenSent : HttpErrorKind::NotSent,
                    fmt::format("{} {}: {}", request_.post ? "POST" : "GET", request_.url, cause));
  }

  const HttpRequest& request_;
  std::array<char, CURL_ERROR_SIZE> detail_{};
  std::string body_;
  bool connected_ = false;
  bool head_complete_ = false;
  bool over_cap_ = false;
  // Members are destroyed from the last to the first, so the easy handle goes before the header
  // list and the URL it refers to.
  Owned<CURLU, curl_url_cleanup> url_{curl_url()};
  Owned<curl_slist, curl_slist_free_all> headers_;
  Owned<CURLM, curl_multi_cleanup> multi_{curl_multi_init()};
  Owned<CURL, curl_easy_cleanup> easy_{curl_easy_init()};
};

}  // namespace

Task<HttpResponse> send_request(HttpRequest request) {
  // The closure owns the request, which `Exchange` holds only by reference.
  return async::run_blocking([request = std::move(request)](const std::stop_token& stop) {
    start_curl();
    return Exchange(request).run(stop);
  });
}

}  // namespace tavrin::identity
