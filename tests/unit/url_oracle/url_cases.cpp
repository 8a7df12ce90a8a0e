#include "url_cases.hpp"

#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "window_shell/url.hpp"

namespace urltest {
namespace {

constexpr const char* kIdna2008 = "libidn2 follows IDNA2008, which disallows this code point";
constexpr const char* kHyphens = "libidn2 always applies the hyphen rules to non-ASCII labels";
constexpr const char* kBidi = "the bidi rule over the whole domain, which WebKit applies and Node 20 does not";
constexpr const char* kOpaqueSpace = "engines write a space before ? or # in an opaque path differently";

}  // namespace

const std::vector<TableCase>& table_cases() {
  static const std::vector<TableCase> cases = {
      // A "%" without two hex digits after it, anywhere.
      {"https://app.lumvo.ir/app/quillnest/sale?off=50%"},
      {"https://app.lumvo.ir/app/quillnest#/tag/100%"},
      {"https://app.lumvo.ir/app/quillnest?q=%zz"},
      {"https://app.lumvo.ir/%"},
      {"https://app.lumvo.ir/a%2/b%G0"},
      {"https://a%@app.lumvo.ir/"},
      {"https://u:p%zz@app.lumvo.ir/"},
      // Percent-encoded hosts.
      {"https://%61pp.lumvo.ir/"},
      {"https://%41PP.lumvo.ir/"},
      {"https://app%2Elumvo%2eir/"},
      {"https://app.lumvo.ir%2eevil.example/"},
      {"https://app.lumvo.ir%2f.evil.example/"},
      {"https://app.lumvo.ir%40evil.example/"},
      {"https://app.lumvo.ir%00/"},
      {"https://app.lumvo.ir%25/"},
      {"https://app.lumvo.ir%/"},
      {"https://%c3%bc.example/"},
      {"https://%ff.example/"},
      // IDNA.
      {"https://app\xef\xbc\x8elumvo\xef\xbc\x8eir/"},
      {"https://app\xe3\x80\x82lumvo\xe3\x80\x82ir/"},
      {"https://\xef\xbd\x81pp.lumvo.ir/"},
      {"https://m\xc3\xbcnchen.de/"},
      {"https://M\xc3\x9cNCHEN.de/"},
      {"https://xn--mnchen-3ya.de/"},
      {"https://XN--MNCHEN-3YA.de/"},
      {"https://fa\xc3\x9f.de/"},
      {"https://\xd0\xb0pp.lumvo.ir/"},
      {"https://\xe2\x98\x95.example/", kIdna2008},
      {"https://ab--c.\xc3\xbc.de/", kHyphens},
      {"https://-ab.\xc3\xbc.de/", kHyphens},
      {"https://xn--abc.de/"},
      {"https://xn--.de/"},
      {"https://1a.\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a/", kBidi},
      {"https://\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a.ir/"},
      {"https://a\xe2\x80\x8c" "b.de/"},
      {"https://\xc3\xbc.de./"},
      {"https://\xc3\xbc..de/"},
      {"https://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/"},
      {"https://a\xc2\xad" "b.de/"},
      {"https://\xe2\x80\x8d.lumvo.ir/"},
      // IPv4 number forms.
      {"https://0x7f.1/"},
      {"https://2130706433/"},
      {"https://0177.0.0.1/"},
      {"https://127.1/"},
      {"https://127.0.0.1./"},
      {"https://0x7F000001/"},
      {"https://0x/"},
      {"https://00x1/"},
      {"https://256.0.0.1/"},
      {"https://1.2.3.256/"},
      {"https://1.2.65536/"},
      {"https://4294967295/"},
      {"https://4294967296/"},
      {"https://0x100000000/"},
      {"https://1.2.3.4.5/"},
      {"https://1.2.3.09/"},
      {"https://app.lumvo.1/"},
      {"https://1.lumvo.ir/"},
      {"https://127.0.0.1.lumvo.ir/"},
      {"https://999999999999999999999/"},
      // IPv6.
      {"https://[::1]/"},
      {"https://[0:0:0:0:0:0:0:1]:8443/x"},
      {"https://[::ffff:127.0.0.1]/"},
      {"https://[1:2:3:4:5:6:7:8]/"},
      {"https://[1:0:0:2:0:0:0:3]/"},
      {"https://[FFFF::]/"},
      {"https://[::1/"},
      {"https://[::1]x/"},
      {"https://[1::2::3]/"},
      {"https://[::1%25eth0]/"},
      {"https://[::127.0.0.01]/"},
      {"https://[1:2:3:4:5:6:7:8:9]/"},
      {"https://[1:2:3:4:5:6:7]/"},
      {"https://[::1.2.3]/"},
      {"https://app.lumvo.ir[::1]/"},
      {"https://[app.lumvo.ir]/"},
      // Ports.
      {"https://app.lumvo.ir:0443/"},
      {"https://app.lumvo.ir:00000000000000000000443/"},
      {"https://app.lumvo.ir:443/"},
      {"http://app.lumvo.ir:080/"},
      {"https://app.lumvo.ir:65535/"},
      {"https://app.lumvo.ir:65536/"},
      {"https://app.lumvo.ir:/"},
      {"https://app.lumvo.ir:8a/"},
      {"https://app.lumvo.ir:-1/"},
      {"https://app.lumvo.ir:1:2/"},
      {"ws://app.lumvo.ir:80/"},
      {"wss://app.lumvo.ir:443/"},
      {"ftp://app.lumvo.ir:21/"},
      // Forbidden host code points and odd but allowed ones.
      {"https://app<.lumvo.ir/"},
      {"https://a^b/"},
      {"https://a|b/"},
      {"https://a b/"},
      {"https://a%20b/"},
      {"https://a*b/"},
      {"https://a_b/"},
      {"https://a~b&c$d/"},
      {"https://a\x7f" "b/"},
      {"https://a%7fb/"},
      {"https://a%09b/"},
      // White space and controls.
      {"  https://app.lumvo.ir/ "},
      {"\x01https://app.lumvo.ir/\x1f"},
      {"https://app.lum\tvo.ir/"},
      {"https://app.lumvo\n.ir/"},
      {"https://app.lumvo.ir\r/"},
      {"ht\ntps://app.lumvo.ir/"},
      {"https://app.lumvo.ir/a b"},
      {"https://app.lumvo.ir/?a b#c d"},
      {"https://app.lumvo.ir/\x01?\x02#\x03"},
      // "\" and runs of slashes.
      {"https:\\\\app.lumvo.ir\\x\\y"},
      {"https:app.lumvo.ir"},
      {"https:////app.lumvo.ir/"},
      {"https:/\\/\\app.lumvo.ir/"},
      {"https://evil.example\\@app.lumvo.ir/"},
      {"https://evil.example/@app.lumvo.ir/"},
      {"https://app.lumvo.ir/x?y\\z#w\\v"},
      // User info.
      {"https://evil.example@app.lumvo.ir/"},
      {"https://app.lumvo.ir@evil.example/"},
      {"https://a:b@c@app.lumvo.ir/"},
      {"https://a:b:c@app.lumvo.ir/"},
      {"https://@app.lumvo.ir/"},
      {"https://:@app.lumvo.ir/"},
      {"https://:pw@app.lumvo.ir/"},
      {"https://user@/"},
      {"https://app.lumvo.ir:443@evil.example/"},
      {"https://u\xc3\xbc:p [x]@app.lumvo.ir/"},
      // Case and dots of the host.
      {"https://APP.lumvo.ir./"},
      {"HTTPS://APP.LUMVO.IR/APP"},
      {"https://app.lumvo.ir../"},
      {"https://.app.lumvo.ir/"},
      {"https://./"},
      {"https://../"},
      // Paths, queries and fragments.
      {"https://app.lumvo.ir/a/./b/../c"},
      {"https://app.lumvo.ir/a/%2e%2E/x"},
      {"https://app.lumvo.ir/a/%2e"},
      {"https://app.lumvo.ir/a/.."},
      {"https://app.lumvo.ir/.."},
      {"https://app.lumvo.ir/a^b{c}`d|e"},
      {"https://app.lumvo.ir/\xc3\xbc?\xc3\xbc#\xc3\xbc"},
      {"https://app.lumvo.ir/?q='x'\"<>`"},
      {"https://app.lumvo.ir/#a`b<c>\"d' e"},
      {"https://app.lumvo.ir/?#"},
      {"https://app.lumvo.ir?x"},
      {"https://app.lumvo.ir#x"},
      {"https://app.lumvo.ir/#?#"},
      // Other schemes.
      {"mailto:x@lumvo.ir"},
      {"wsapp://localhost/index.html"},
      {"wsapp://LocalHost/X"},
      {"data:text/html,<b>x</b>"},
      {"javascript:alert(1)"},
      {"web+x:/.//p"},
      {"web+x://h/..//p"},
      {"foo://[::1]/"},
      {"foo://a b/"},
      {"foo://%zz/"},
      {"foo://h:99/"},
      {"foo://h:099999/"},
      {"foo:///x"},
      {"foo:"},
      {"about:blank"},
      {"blob:https://app.lumvo.ir/uuid"},
      {"sc: ?x", kOpaqueSpace},
      {"sc:a b"},
      {"sc:\\x#\x01"},
      // file.
      {"file:///tmp/p"},
      {"file://localhost/etc"},
      {"file://LOCALHOST/etc"},
      {"file:///C|/x/../.."},
      {"file://C:/x"},
      {"file://host/share"},
      {"file:c:\\x"},
      {"file:/x"},
      {"file:"},
      {"file://h%41st/"},
      // Refused by everyone.
      {""},
      {"   "},
      {"/relative/path"},
      {"//app.lumvo.ir/"},
      {"app.lumvo.ir"},
      {"https://"},
      {"https:///"},
      {"https://?x"},
      {"1https://x/"},
      {"https://a:b:c/"},
      {"https://a@/"},
      {"ht tps://x/"},
  };
  return cases;
}

std::vector<std::string> table_inputs() {
  std::vector<std::string> inputs;
  for (const TableCase& c : table_cases()) inputs.push_back(c.input);
  return inputs;
}

namespace {

// UTF-8 code points of a text, so that a mutation never cuts one in half.
std::vector<std::string> code_points(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xc0) == 0x80) ++len;
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

std::vector<std::string> corpus(std::uint32_t seed, std::size_t count) {
  static const std::vector<std::string> bases = {
      "https://app.lumvo.ir/app/quillnest?standalone=1&sv=2.0.0.12",
      "https://app.lumvo.ir/app/quillnest/sale?off=50%",
      "https://app.lumvo.ir/app/quillnest#/tag/100%",
      "https://user:pw@app.lumvo.ir:443/a/b",
      "https://api.lumvo.ir/",
      "https://127.0.0.1:8443/",
      "https://[::1]/x",
      "wsapp://localhost/index.html",
      "file:///tmp/a",
  };
  static const std::vector<std::string> tokens = {
      "%", "%2e", "%2E", "%41", "%zz", "%00", "%ff", "%c3%bc", "%40", "%5c", "\\", "/", "//", "@", ":", ".", "..",
      "./", "#", "?", "[", "]", "::", " ", "\t", "\n", "\r", "\x01", "\x7f", "0x", "0", "00", "1", "255", "256",
      "4294967296", "-", "_", "^", "|", "<", ">", "\"", "`", "{", "}", "'", "evil.example", "APP", "xn--",
      "\xc3\xbc", "\xef\xbc\x8e", "\xe3\x80\x82", "\xef\xbc\xa1", "\xc3\x9f", "\xe2\x80\x8d", "\xc2\xad",
      "\xd8\xa7", "\xe2\x98\x95", ":443", ":0443", ":65536", "https:", "HTTPS://",
  };
  std::mt19937 rng(seed);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::set<std::string> seen;
  std::vector<std::string> out;
  while (out.size() < count) {
    std::vector<std::string> text = code_points(bases[pick(bases.size())]);
    const std::size_t edits = 1 + pick(3);
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = pick(text.size() + 1);
      switch (pick(3)) {
        case 0: text.insert(text.begin() + static_cast<long>(at), tokens[pick(tokens.size())]); break;
        case 1: if (at < text.size()) text.erase(text.begin() + static_cast<long>(at)); break;
        default: if (at < text.size()) text[at] = tokens[pick(tokens.size())]; break;
      }
    }
    std::string joined;
    for (const std::string& piece : text) joined += piece;
    if (seen.insert(joined).second) out.push_back(joined);
  }
  return out;
}

nlohmann::json our_reading(const std::string& input) {
  const std::optional<ws::Url> url = ws::Url::parse(input);
  if (!url) return nullptr;
  auto prefixed = [](char sign, const std::optional<std::string>& part) {
    return part && !part->empty() ? std::string(1, sign) + *part : std::string();
  };
  return {{"scheme", url->scheme()},
          {"host", url->host().value_or("")},
          {"port", url->port() ? std::to_string(*url->port()) : std::string()},
          {"path", url->path()},
          {"query", prefixed('?', url->query())},
          {"fragment", prefixed('#', url->fragment())},
          {"href", url->serialize()}};
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

void without_known_quirks(Engine engine, nlohmann::json& ours, nlohmann::json& theirs) {
  if (ours.is_null() || theirs.is_null()) return;
  if (engine == Engine::Node) {
    // Node 20 predates "^" joining the path's percent-encode set; WebKit has it.
    for (nlohmann::json* reading : {&ours, &theirs})
      for (const char* key : {"path", "href"}) {
        std::string text = (*reading)[key].get<std::string>();
        replace_all(text, "%5E", "^");
        (*reading)[key] = text;
      }
  } else {
    // WebKit's pathname getter drops the "/." that keeps a host-less path from reading as a host.
    const std::string path = ours["path"].get<std::string>();
    if (ours["host"] == "" && path.starts_with("/.") && theirs["path"] == path.substr(2)) theirs["path"] = path;
  }
}

}  // namespace

Verdict compare(Engine engine, nlohmann::json ours, nlohmann::json theirs) {
  if (ours.is_null()) return theirs.is_null() ? Verdict::Agree : Verdict::RefusedByUs;
  if (theirs.is_null()) return Verdict::AcceptedByUs;
  without_known_quirks(engine, ours, theirs);
  return ours == theirs ? Verdict::Agree : Verdict::Differs;
}

Tally tally(Engine engine, const std::vector<std::string>& inputs, const nlohmann::json& readings) {
  Tally t;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const nlohmann::json ours = our_reading(inputs[i]);
    const nlohmann::json& theirs = readings.at(i);
    ++t.cases;
    switch (compare(engine, ours, theirs)) {
      case Verdict::Agree:
        ++t.agree;
        if (ours != theirs) ++t.quirks;
        break;
      case Verdict::RefusedByUs: t.refused_by_us.push_back(inputs[i]); break;
      default: t.wrong.push_back(nlohmann::json(inputs[i]).dump() + " ours " + ours.dump() + " engine " + theirs.dump());
    }
  }
  return t;
}

namespace {

std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

bool host_is_idna(const nlohmann::json& reading) {
  const std::string host = reading.at("host").get<std::string>();
  return host.starts_with("xn--") || host.find(".xn--") != std::string::npos;
}

}  // namespace

void check_against(Engine engine, const std::vector<std::string>& table_inputs,
                   const nlohmann::json& table_readings, const std::vector<std::string>& corpus_inputs,
                   const nlohmann::json& corpus_readings) {
  const char* engine_name = engine == Engine::Node ? "node" : "webkit";
  const Tally table = tally(engine, table_inputs, table_readings);
  const Tally mutated = tally(engine, corpus_inputs, corpus_readings);
  std::cout << engine_name << ": table " << table.agree << "/" << table.cases << " agree (" << table.quirks
            << " by a known engine quirk), corpus " << mutated.agree << "/" << mutated.cases << " agree ("
            << mutated.quirks << " by a known engine quirk)\n";
  for (const std::string& wrong : table.wrong) ADD_FAILURE() << engine_name << " table: " << wrong;
  for (const std::string& wrong : mutated.wrong) ADD_FAILURE() << engine_name << " corpus: " << wrong;
  // Every table case we refuse carries its reason; every case that names one is refused.
  for (const TableCase& c : table_cases()) {
    const bool refused = std::find(table.refused_by_us.begin(), table.refused_by_us.end(), c.input) != table.refused_by_us.end();
    if (refused) std::cout << "  refused by us: " << quoted(c.input) << " (" << (c.refused_because ? c.refused_because : "?") << ")\n";
    if (refused && !c.refused_because) ADD_FAILURE() << engine_name << " loads " << quoted(c.input) << ", we refuse it";
    if (c.refused_because) {
      EXPECT_FALSE(ws::Url::parse(c.input).has_value()) << quoted(c.input);
    }
  }
  // In the corpus a refusal by us is only ever an internationalised host that libidn2 refuses.
  for (std::size_t i = 0; i < corpus_inputs.size(); ++i) {
    if (compare(engine, our_reading(corpus_inputs[i]), corpus_readings.at(i)) != Verdict::RefusedByUs) continue;
    const bool idna = host_is_idna(corpus_readings.at(i));
    std::cout << "  corpus, refused by us: " << quoted(corpus_inputs[i]) << " -> " << corpus_readings.at(i).at("href")
              << (idna ? " (host through libidn2)" : "") << "\n";
    if (!idna) ADD_FAILURE() << engine_name << " loads " << quoted(corpus_inputs[i]) << ", we refuse it";
  }
}

std::string oracle_script() {
  std::ifstream in(URL_ORACLE_JS);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace urltest
