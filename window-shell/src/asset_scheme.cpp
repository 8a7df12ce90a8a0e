// The app's local origin: our own URI scheme serving the embedded asset table, decompressed.
#include <array>
#include <memory>

#include <brotli/decode.h>
#include <libsoup/soup.h>

#include "internal.hpp"

namespace ws {
namespace {

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ContentType, 20> kContentTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "application/xml"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/vnd.microsoft.icon"},
    {".wasm", "application/wasm"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
}};

using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

void respond(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
             const std::string& body, const std::optional<std::string>& csp) {
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  auto stream = adopt_gobject(g_memory_input_stream_new_from_bytes(bytes));
  auto response = adopt_gobject(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // No configured policy means no header at all, not an empty one.
  if (csp && !csp->empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::optional<std::string> asset_path(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  g_autofree char* decoded = g_uri_unescape_string(raw ? raw : "", nullptr);
  if (!decoded) return std::nullopt;
  std::string path = decoded;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path == "/") path = "/index.html";
  return path;
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const AppState& app = *static_cast<AppState*>(data);
  const auto path = asset_path(request);
  const auto found = path ? app.context.assets.find(*path) : app.context.assets.end();
  if (found == app.context.assets.end()) {
    respond(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", std::nullopt);
    return;
  }
  const auto body = decompress_asset(found->second);
  if (!body) {
    respond(request, 500, "Internal Server Error", "text/plain; charset=utf-8", "bad asset", std::nullopt);
    return;
  }
  respond(request, 200, "OK", content_type_for(*path), *body, app.context.config.csp);
}

}  // namespace

std::optional<std::string> decompress_asset(const std::vector<std::uint8_t>& compressed) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  size_t avail_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::array<std::uint8_t, 16384> chunk;
  while (true) {
    size_t avail_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Truncated data, corrupt data and trailing bytes after the stream all fail.
    if (result == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0) return out;
    return std::nullopt;
  }
}

std::string content_type_for(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string extension(path.substr(dot));
  for (char& c : extension) c = g_ascii_tolower(c);
  for (const auto& entry : kContentTypes)
    if (entry.extension == extension) return std::string(entry.type);
  return "application/octet-stream";
}

void register_asset_scheme(AppState& app) {
  webkit_web_context_register_uri_scheme(app.web_context.get(), app.local_scheme.c_str(), serve_asset, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, app.local_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app.local_scheme.c_str());
}

}  // namespace ws
