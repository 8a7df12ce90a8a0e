#include "control.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

namespace standin {

namespace {

// libcurl treats a return value other than the number of bytes offered as a write error and aborts
// the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One control call; fails the running test when it does not answer 200.
std::string call(const char* method, const std::string& action, const std::string& body = "") {
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string reply;
  const std::string url = "https://app.lumvo.ir/__control/" + action;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method);
  if (std::string(method) == "POST") curl_easy_setopt(curl.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
  const CURLcode code = curl_easy_perform(curl.get());
  // Stays 0 when no response arrives, so the status check fails as well.
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  EXPECT_EQ(code, CURLE_OK) << "control " << action << ": " << curl_easy_strerror(code);
  EXPECT_EQ(status, 200) << "control " << action << ": " << reply;
  return reply;
}

}  // namespace

void reset() { call("POST", "reset"); }

void route(const nlohmann::json& route) { call("POST", "route", route.dump()); }

nlohmann::json requests() {
  // With exceptions turned off, a malformed reply parses to a discarded value; that is no array,
  // so callers get an empty one.
  auto parsed = nlohmann::json::parse(call("GET", "requests"), nullptr, false);
  return parsed.is_array() ? parsed : nlohmann::json::array();
}

}  // namespace standin
