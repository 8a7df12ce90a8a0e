/*
 * Sends one JSON POST to the sign-in origin through libcurl and returns the status and body, or a
 * network error. post_json builds a fresh easy handle for each call, sets its options and hands it
 * to Impl::run, which drives it on a multi handle of its own so that it can apply separate
 * deadlines to headers and body. The curl callbacks report progress through a Transfer on run's
 * stack, which run reads after each step.
 */
#include "shared_signin/net.hpp"

#include <curl/curl.h>

#include <mutex>

namespace shared_signin {

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait, so the loop looks at its deadlines at least this often while the
// connection is quiet.
constexpr std::chrono::milliseconds POLL_STEP{50};

// CURL and CURLM are both void, so each gets its own deleter.
struct EasyFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiFree {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// curl_slist_append answers null when it fails and leaves the list as it was: the list stays owned.
bool append_header(HeaderList& list, const std::string& line) {
  // With an empty list this passes null, and curl starts a new list.
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) return false;
  (void)list.release();
  // The old pointer was released first because the longer list contains its nodes; a plain reset
  // would free them.
  list.reset(longer);
  return true;
}

// What the callbacks see of one transfer.
struct Transfer {
  // Needed by on_header to ask curl for the status while the transfer is still running.
  CURL* handle = nullptr;
  long status = 0;
  bool headers_done = false;
  Clock::time_point headers_at{};
  std::string body;
};

// Curl calls this once per header line; the blank line marks the end of a header block.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // Interim 1xx answers are followed by the real status and headers.
    if (status >= 200 && !transfer.headers_done) {
      // Set once, for the first final answer, which also starts the body's deadline.
      transfer.status = status;
      transfer.headers_done = true;
      transfer.headers_at = Clock::now();
    }
  }
  // Any other count would make curl abort the transfer.
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

bool is_2xx(long status) { return status >= 200 && status <= 299; }

// A valid header value holds no control character but tab.
bool is_header_value(std::string_view value) {
  // Keeps a line break in the value from ending the header early and starting another.
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

void init_curl_once() {
  // Concurrent first calls wait here until the one global set-up is done.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Impl {
  std::string user_agent = "LumvoDesktop-Signin/0.1.0";
  std::chrono::milliseconds connect_timeout{4000};
  std::chrono::milliseconds total_timeout{8000};

  std::expected<HttpResponse, NetErrorKind> run(CURL* handle) const;
};

// Drives one transfer: status and headers within the total time-out, then the body within as much again.
std::expected<HttpResponse, NetErrorKind> HttpClient::Impl::run(CURL* handle) const {
  // Curl keeps pointers to this local, so the handle must not be driven again after run returns.
  Transfer transfer;
  transfer.handle = handle;
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  const std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return std::unexpected(NetErrorKind::Network);
  const auto headers_deadline = Clock::now() + total_timeout;
  std::optional<CURLcode> finished;
  while (!finished) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    int queued = 0;
    // Only one handle is attached, so a DONE message is about this transfer.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) finished = message->data.result;
    }
    if (transfer.headers_done && !is_2xx(transfer.status)) break;  // the body of a refusal is not read
    const auto now = Clock::now();
    // With the default 8 s, headers that arrive after 3 s leave the body until second 11.
    const auto deadline = transfer.headers_done ? transfer.headers_at + total_timeout : headers_deadline;
    if (finished || now >= deadline) break;
    const auto wait = std::min<Clock::duration>(deadline - now, POLL_STEP);
    // Rounded up, since a remainder under 1 ms would otherwise become a wait of 0 and spin.
    const int wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
  }
  // Detached before the multi handle is cleaned up on return; the easy handle stays the caller's
  // to free.
  curl_multi_remove_handle(multi.get(), handle);
  // Once the final headers are in, a later failure is no longer an error here; it shows as
  // body_complete = false.
  if (!transfer.headers_done) return std::unexpected(NetErrorKind::Network);
  HttpResponse response{transfer.status, {}, true};
  if (is_2xx(transfer.status)) {
    response.body = std::move(transfer.body);
    response.body_complete = finished && *finished == CURLE_OK;
  }
  return response;
}

HttpClient::HttpClient() : m_impl(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

std::expected<HttpResponse, NetErrorKind> HttpClient::post_json(std::string_view path, const std::string& json_body,
                                                                const std::string* bearer) const {
  // A moved-from client has no m_impl and answers with an error rather than dereference null.
  if (!m_impl || (bearer != nullptr && !is_header_value(*bearer))) return std::unexpected(NetErrorKind::Network);
  init_curl_once();
  const std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
  if (!handle) return std::unexpected(NetErrorKind::Network);
  // No "Expect: 100-continue" round trip for longer bodies.
  HeaderList headers;
  if (!append_header(headers, "Content-Type: application/json") || !append_header(headers, "Expect:") ||
      (bearer != nullptr && !append_header(headers, "Authorization: Bearer " + *bearer))) {
    return std::unexpected(NetErrorKind::Network);
  }
  const std::string url = signin_origin() + std::string(path);
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Any other scheme in the address makes the transfer fail.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // The size must be set before COPYPOSTFIELDS, which otherwise measures the body with strlen when
  // it copies it.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
  curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, json_body.c_str());
  // Curl does not copy the list, so headers has to outlive run.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, m_impl->user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_impl->connect_timeout.count()));
  return m_impl->run(h);
}

HttpClient signin_http_client() { return HttpClient(); }

}  // namespace shared_signin
