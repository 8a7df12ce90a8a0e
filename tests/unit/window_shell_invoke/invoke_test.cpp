// Argument readers' texts and the one-shot reply of an invocation.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "window_shell/invoke.hpp"

namespace {

using Json = nlohmann::json;

// One answer as the responder received it, with the thread it was called on.
struct Reply {
  bool ok;
  std::string text;
  std::thread::id thread;
};

// Collects every reply an invocation sends, from any thread.
struct Replies {
  // Guards the list while replies may still come in. The tests read it without the lock once every
  // sender is done or joined.
  std::mutex mutex;
  std::vector<Reply> all;
  // The responder keeps a pointer to this object. An invocation may still reply from its
  // destructor, so a Replies must outlive each call made with it; the tests declare it first.
  ws::Responder responder() {
    return [this](bool ok, std::string text) {
      std::lock_guard lock(mutex);
      all.push_back({ok, std::move(text), std::this_thread::get_id()});
    };
  }
};

// Builds a call around a default AppHandle, which is enough for argument readers and replies. The
// payload must be valid JSON, as the parser throws otherwise. Without a responder the call has
// nobody to answer.
ws::Invocation make_call(const std::string& command, const char* payload, ws::Responder responder = nullptr) {
  return ws::Invocation(ws::AppHandle(), command, std::nullopt, "main", Json::parse(payload), std::move(responder));
}

// Lets a table row choose a reader by value; the readers return different types and could not
// share a column directly.
enum class Reader { String, OptString, OptNumber, OptF32, OptU64, OptBool };

// Flattens a reader's result to text so that one string comparison covers all types: "err:" with
// the message, "none" for an absent optional, "ok:" with the value.
template <class T>
std::string shown(const std::expected<T, std::string>& result) {
  if (!result) return "err:" + result.error();
  // The branch is taken at compile time because a plain string has no empty state to test and
  // cannot be dereferenced twice.
  if constexpr (std::is_same_v<T, std::string>) {
    return "ok:" + *result;
  } else {
    if (!*result) return "none";
    // Strings go in bare, other values as JSON. The dump keeps floats apart from integers: a 2
    // read as a number shows as "ok:2.0", a 7 read as u64 as "ok:7".
    if constexpr (std::is_same_v<typename T::value_type, std::string>) return "ok:" + **result;
    else return "ok:" + Json(**result).dump();
  }
}

std::string read(const ws::Invocation& call, Reader reader, const char* key) {
  switch (reader) {
    case Reader::String: return shown(call.arg_string(key));
    case Reader::OptString: return shown(call.arg_opt_string(key));
    case Reader::OptNumber: return shown(call.arg_opt_number(key));
    case Reader::OptF32: return shown(call.arg_opt_f32(key));
    case Reader::OptU64: return shown(call.arg_opt_u64(key));
    case Reader::OptBool: return shown(call.arg_opt_bool(key));
  }
  // Reached only by a value outside the enum; each named reader returns from the switch.
  return "";
}

// A null expected text stands for the missing-key error. Texts starting with "ok:" and the word
// "none" are compared as they are, and other texts are the tail of an error.
struct ReaderCase {
  const char* payload;
  Reader reader;
  const char* key;
  const char* expected;
};

TEST(ArgumentReaders, AnswerValuesOrTheExactErrorTexts) {
  // Names the key and command used by every row, so a row with a different key would need its own
  // prefix.
  const std::string pre = "err:invalid args `text` for command `tts_speak`: ";
  const std::string missing = pre + "command tts_speak missing required key text";
  // The JSON spelling decides the type: 5.0 is refused as u64 although it is whole. -1 has the
  // right type but a wrong range, hence "invalid value". 18446744073709551615 is the largest u64;
  // one more no longer fits an integer and is parsed as a float. Null means absent to the optional
  // readers but is a type error for the required string.
  const ReaderCase cases[] = {
      {R"({"text":"hello"})", Reader::String, "text", "ok:hello"},
      {R"({"text":""})", Reader::String, "text", "ok:"},
      {R"({})", Reader::String, "text", nullptr},               // missing
      {R"({"Text":"x"})", Reader::String, "text", nullptr},     // names match exactly
      {R"([1,2])", Reader::String, "text", nullptr},            // a non-object payload names nothing
      {R"("text")", Reader::String, "text", nullptr},
      {R"(null)", Reader::String, "text", nullptr},
      {R"({"text":5})", Reader::String, "text", "invalid type: integer `5`, expected a string"},
      {R"({"text":-3})", Reader::String, "text", "invalid type: integer `-3`, expected a string"},
      {R"({"text":1.5})", Reader::String, "text", "invalid type: floating point `1.5`, expected a string"},
      {R"({"text":true})", Reader::String, "text", "invalid type: boolean `true`, expected a string"},
      {R"({"text":null})", Reader::String, "text", "invalid type: null, expected a string"},
      {R"({"text":[1]})", Reader::String, "text", "invalid type: sequence, expected a string"},
      {R"({"text":{"a":1}})", Reader::String, "text", "invalid type: map, expected a string"},
      {R"({"text":"hi"})", Reader::OptString, "text", "ok:hi"},
      {R"({"text":null})", Reader::OptString, "text", "none"},
      {R"({})", Reader::OptString, "text", "none"},
      {R"([1])", Reader::OptString, "text", "none"},
      {R"({"text":false})", Reader::OptString, "text", "invalid type: boolean `false`, expected a string"},
      {R"({"text":2})", Reader::OptNumber, "text", "ok:2.0"},
      {R"({"text":-0.25})", Reader::OptNumber, "text", "ok:-0.25"},
      {R"({"text":"x"})", Reader::OptNumber, "text", "invalid type: string \"x\", expected f64"},
      {R"({"text":"a\"b\\c\nd"})", Reader::OptNumber, "text", R"(invalid type: string "a\"b\\c\nd", expected f64)"},
      {R"({"text":null})", Reader::OptNumber, "text", "none"},
      {R"({"text":true})", Reader::OptF32, "text", "invalid type: boolean `true`, expected f32"},
      {R"({"text":1.5})", Reader::OptF32, "text", "ok:1.5"},
      {R"({"text":7})", Reader::OptU64, "text", "ok:7"},
      {R"({"text":18446744073709551615})", Reader::OptU64, "text", "ok:18446744073709551615"},
      {R"({"text":1.5})", Reader::OptU64, "text", "invalid type: floating point `1.5`, expected u64"},
      {R"({"text":5.0})", Reader::OptU64, "text", "invalid type: floating point `5.0`, expected u64"},
      {R"({"text":-1})", Reader::OptU64, "text", "invalid value: integer `-1`, expected u64"},
      {R"({"text":"5"})", Reader::OptU64, "text", "invalid type: string \"5\", expected u64"},
      // Floats are written as their shortest round trip, with an exponent outside 1e-5..1e16.
      {R"({"text":1e16})", Reader::OptU64, "text", "invalid type: floating point `1e16`, expected u64"},
      {R"({"text":1e15})", Reader::OptU64, "text", "invalid type: floating point `1000000000000000.0`, expected u64"},
      {R"({"text":0.00015})", Reader::OptU64, "text", "invalid type: floating point `0.00015`, expected u64"},
      {R"({"text":0.0000015})", Reader::OptU64, "text", "invalid type: floating point `1.5e-6`, expected u64"},
      {R"({"text":18446744073709551616})", Reader::OptU64, "text",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"text":true})", Reader::OptBool, "text", "ok:true"},
      {R"({"text":1})", Reader::OptBool, "text", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    auto call = make_call("tts_speak", c.payload);
    // For {"text":5} this gives "err:invalid args `text` for command `tts_speak`: " followed by
    // "invalid type: integer `5`, expected a string".
    const std::string expected = !c.expected ? missing
                                 : std::string(c.expected).starts_with("ok:") || std::string(c.expected) == "none"
                                     ? std::string(c.expected)
                                     : pre + c.expected;
    EXPECT_EQ(read(call, c.reader, c.key), expected) << c.payload;
  }
}

TEST(ArgumentReaders, NoWindowAndNoStateAreErrorsNotCrashes) {
  auto call = make_call("lumvo_gate_open", "{}");
  auto window = call.arg_window();
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "the calling web view is not the web view of a window");
  auto state = call.arg_state<int>();
  ASSERT_FALSE(state);
  // Only the command's name is required in the message; the rest of the wording is left open.
  EXPECT_NE(state.error().find("lumvo_gate_open"), std::string::npos);
}

TEST(Invocation, AnswersExactlyOnceWhateverIsCalledAfterwards) {
  Replies replies;
  {
    // The inner scope destroys the call before the replies are counted, so an extra answer from
    // the destructor would be caught as well.
    auto call = make_call("echo", "{}", replies.responder());
    EXPECT_FALSE(call.answered());
    call.resolve_string("first");
    EXPECT_TRUE(call.answered());
    // Both later calls must be ignored, whether they would succeed or fail.
    call.resolve_null();
    call.reject("late");
  }
  ASSERT_EQ(replies.all.size(), 1u);
  EXPECT_TRUE(replies.all[0].ok);
  // Replies are JSON text, so a string arrives with its quotes.
  EXPECT_EQ(replies.all[0].text, "\"first\"");
}

TEST(Invocation, DroppedUnansweredRepliesOneErrorAndMovesCarryTheDuty) {
  Replies replies;
  {
    auto call = make_call("lumvo_open_window", "{}", replies.responder());
    // From here the duty to reply lies with moved. The emptied call is destroyed too and must stay
    // silent.
    ws::Invocation moved(std::move(call));
    ws::Invocation assigned = make_call("other", "{}", replies.responder());
    // The overwritten call has to send its error before the new one takes its place, or its caller
    // would wait for ever.
    assigned = std::move(moved);  // "other" goes unanswered here
  }
  // Three objects end in this scope but only two calls existed, so there are two replies. "other"
  // comes first because it was dropped by the assignment, the second at the end of the scope.
  ASSERT_EQ(replies.all.size(), 2u);
  EXPECT_FALSE(replies.all[0].ok);
  EXPECT_EQ(replies.all[0].text, "command other was dropped without a reply");
  EXPECT_FALSE(replies.all[1].ok);
  EXPECT_EQ(replies.all[1].text, "command lumvo_open_window was dropped without a reply");
}

TEST(Invocation, CanBeAnsweredFromAnotherThread) {
  Replies replies;
  auto call = make_call("spawned", "{}", replies.responder());
  std::thread::id worker_id;
  // The lambda takes over the call, and it is mutable because answering changes the captured
  // object. The worker's id is written by reference and read only after the join.
  std::thread worker([c = std::move(call), &worker_id]() mutable {
    worker_id = std::this_thread::get_id();
    c.resolve_json(R"({"done":true})");
  });
  worker.join();
  ASSERT_EQ(replies.all.size(), 1u);
  EXPECT_EQ(replies.all[0].text, R"({"done":true})");
  // The responder runs on the thread that answers; the reply is not passed on to another thread
  // first.
  EXPECT_EQ(replies.all[0].thread, worker_id);
}

TEST(Invocation, ValuesBecomeValidJson) {
  Replies replies;
  // Each temporary is answered and destroyed within its own statement, so the replies arrive in
  // order and no dropped-call error is added. The byte ff never occurs in valid UTF-8 and must not
  // reach the reply as it is.
  make_call("a", "{}", replies.responder()).resolve_string("bad \xff utf8 \"q\"");
  make_call("b", "{}", replies.responder()).resolve_number(std::nan(""));
  make_call("c", "{}", replies.responder()).resolve_number(2.5);
  make_call("d", "{}", replies.responder()).resolve_bool(false);
  ASSERT_EQ(replies.all.size(), 4u);
  for (const auto& reply : replies.all) EXPECT_TRUE(Json::accept(reply.text)) << reply.text;
  // Parses the reply back and looks for the quoted q. What replaces the bad byte is left open; the
  // text around it and the escaped quotes must survive.
  EXPECT_NE(Json::parse(replies.all[0].text).get<std::string>().find("\"q\""), std::string::npos);
  // JSON has no notation for NaN, so it is sent as null.
  EXPECT_EQ(replies.all[1].text, "null");
  EXPECT_EQ(replies.all[2].text, "2.5");
  EXPECT_EQ(replies.all[3].text, "false");
}

}  // namespace
