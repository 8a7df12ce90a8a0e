// ws::Url against the two readers that follow the URL standard: WebKitGTK's own `new URL` in a
// real web view, and Node's `URL`. Both read the same table and the same fixed-seed corpus.
#include <gtest/gtest.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>

#include "test_support.hpp"
#include "url_cases.hpp"

namespace {

constexpr std::uint32_t kSeed = 20261231;
constexpr std::size_t kCorpusSize = 4000;

const std::vector<std::string>& corpus_inputs() {
  static const std::vector<std::string> inputs = urltest::corpus(kSeed, kCorpusSize);
  return inputs;
}

TEST(UrlCorpus, IsTheSameForTheSameSeed) {
  EXPECT_EQ(urltest::corpus(kSeed, 50), std::vector<std::string>(corpus_inputs().begin(), corpus_inputs().begin() + 50));
  EXPECT_EQ(corpus_inputs().size(), kCorpusSize);
}

// Node: the texts go in a JSON file, the readings come back on standard output.
nlohmann::json node_readings(const std::vector<std::string>& inputs) {
  const char* node = NODE_EXECUTABLE;
  const std::string file = wstest::sandbox_home() + "/url-inputs.json";
  std::ofstream(file) << nlohmann::json(inputs).dump();
  const char* argv[] = {node, URL_ORACLE_JS, file.c_str(), nullptr};
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  g_autoptr(GError) error = nullptr;
  int status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                    &error) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    ADD_FAILURE() << "node failed: " << (error ? error->message : err ? err : "");
    return nullptr;
  }
  return nlohmann::json::parse(out);
}

TEST(UrlOracle, AgreesWithNode) {
  const std::vector<std::string> table = urltest::table_inputs();
  const nlohmann::json table_readings = node_readings(table);
  const nlohmann::json corpus_readings = node_readings(corpus_inputs());
  ASSERT_TRUE(table_readings.is_array() && corpus_readings.is_array());
  urltest::check_against(urltest::Engine::Node, table, table_readings, corpus_inputs(), corpus_readings);
}

class UrlEngineOracle : public wstest::WindowFixture {
 protected:
  // Evaluates the oracle over all texts at once in the page and returns its readings.
  nlohmann::json engine_readings(const ws::Window& window, const std::vector<std::string>& inputs) {
    const std::string script =
        urltest::oracle_script() + "\nJSON.stringify(readUrls(" + nlohmann::json(inputs).dump() + "));";
    struct Result {
      bool done = false;
      std::string text, error;
    } result;
    (void)window.with_webview([&](WebKitWebView* view) {
      webkit_web_view_evaluate_javascript(
          view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<Result*>(data);
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
            if (value) {
              g_autofree char* text = jsc_value_to_string(value);
              out->text = text;
            } else {
              out->error = error ? error->message : "no value";
            }
            out->done = true;
          },
          &result);
    });
    if (!wstest::pump_until([&] { return result.done; }, std::chrono::seconds(30)) || !result.error.empty()) {
      ADD_FAILURE() << "evaluation failed: " << result.error;
      return nullptr;
    }
    return nlohmann::json::parse(result.text);
  }
};

TEST_F(UrlEngineOracle, AgreesWithWebKit) {
  auto window = build(ws::WindowBuilder(m_app, "url-oracle", ws::ExternalUrl{"data:text/html,<p>oracle</p>"}));
  ASSERT_TRUE(wstest::pump_until([&] { return window.url().value_or("").starts_with("data:"); }));
  const std::vector<std::string> table = urltest::table_inputs();
  const nlohmann::json table_readings = engine_readings(window, table);
  const nlohmann::json corpus_readings = engine_readings(window, corpus_inputs());
  ASSERT_TRUE(table_readings.is_array() && corpus_readings.is_array());
  urltest::check_against(urltest::Engine::WebKit, table, table_readings, corpus_inputs(), corpus_readings);
}

}  // namespace
