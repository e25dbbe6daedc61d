/*
 * Tests the Dispatcher from the outside: a command name and JSON arguments go in, a Reply comes
 * out. The fixture wires it to a fake host, a real BlockingPool, FileAccess on a temporary
 * directory and a tool function that records each run and echoes its input. Most tests go through
 * call_sync and then look at both the reply and what the fakes recorded, so a rejected call can be
 * shown to have had no effect. The last test covers the envelope text alone.
 */
#include "lib/command_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/call_sync.h"
#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using testing::call_sync;

// Reports that native fullscreen is off and counts the simple fullscreen calls, so a test can tell
// whether the window was touched at all and with which value.
class FakeWindow : public WindowOps {
 public:
  Result<bool> is_native_fullscreen() override { return Result<bool>::success(false); }
  std::optional<std::string> leave_native_fullscreen() override { return std::nullopt; }
  std::optional<std::string> set_simple_fullscreen(bool enable) override {
    ++calls;
    last = enable;
    return std::nullopt;
  }
  int calls = 0;
  bool last = false;
};

class FakeHost : public ShellHost {
 public:
  // Only main has a window here; any other label gets a null pointer, which the dispatcher has to
  // answer as a window not found.
  WindowOps* window_ops(const std::string& label) override {
    return label == "main" ? &main : nullptr;
  }
  std::optional<nlohmann::json> take_opened_file(const std::string& label) override {
    taken_by.push_back(label);
    auto f = std::move(waiting);
    // A moved-from optional still holds a value, so without the reset a second take would return a
    // leftover record instead of nothing.
    waiting.reset();
    return f;
  }
  FakeWindow main;
  std::optional<nlohmann::json> waiting;
  std::vector<std::string> taken_by;
};

// Members are built in the order they are declared: dir has to exist before files takes its path,
// and dispatcher comes last because it is given the others. The tool function uses mu and runs,
// which are destroyed before pool, so a test must wait for the reply of each run it starts.
class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest()
      : files(dir.path()),
        dispatcher(ShellServices{host, pool, files, android,
                                 [this](const std::string& op, const std::string& payload) {
                                   // Runs can overlap, as in the test with 16 callers, so the
                                   // records are written under the lock.
                                   std::lock_guard<std::mutex> lock(mu);
                                   runs.emplace_back(op, payload);
                                   payload_bytes = payload.data();
                                   // The flag is cleared before the throw, so exactly one run
                                   // fails and the next succeeds. The failing run has already been
                                   // recorded by then.
                                   if (throw_next) {
                                     throw_next = false;
                                     throw std::runtime_error("kaputt");
                                   }
                                   return Result<std::string>::success("reply:" + op + ":" +
                                                                       payload);
                                 }}) {}

  testing::TempDir dir;
  FakeHost host;
  BlockingPool pool;
  FileAccess files;
  VexaAndroid android;
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> runs;
  bool throw_next = false;
  const char* payload_bytes = nullptr;  // where the last tool run's payload lay
  Dispatcher dispatcher;
};

// The vectors are compared element by element, so order counts too: a new command belongs at its
// alphabetical place in this list.
TEST_F(CommandTableTest, HasExactlyTheCommandsOfTheSurface) {
  const std::vector<std::string> expected = {
      "android_app_to_background", "android_copy_file_to_uri", "android_toggle_split_screen",
      "manivexa_probe",            "manivexa_run",             "set_app_fullscreen",
      "vexa_android_take_opened_file", "vexa_export_remove",   "vexa_export_write_chunk",
      "vexa_read_file_chunk",      "vexa_take_opened_file"};
  EXPECT_EQ(dispatcher.command_names(), expected);
}

// A different case, a stray space or a trailing newline makes a name unknown. Such a call comes
// back as not handled, which is distinct from a handled call whose reply is an error.
TEST_F(CommandTableTest, NamesMatchExactly) {
  for (const char* name : {"Manivexa_probe", "manivexa_probe ", " manivexa_probe", "MANIVEXA_RUN",
                           "plugin:vexaandroid|take", "", "vexa_read_file_chunk\n"}) {
    EXPECT_FALSE(call_sync(dispatcher, name, "{}").handled) << name;
  }
  // The name is echoed as it came, so its trailing space gives two spaces in the message.
  EXPECT_EQ(command_not_found_text("manivexa_probe "), "Befehl manivexa_probe  nicht gefunden");
  EXPECT_TRUE(runs.empty());
}

struct DecodeCase {
  const char* name;
  const char* args;
  const char* rejection;  // nullptr: decoding passes
};

// The first bad key in the command's own order is the one reported: with path 7 and offset -1 the
// message is about path, although offset is invalid and len is missing. For numbers, -1 is an
// integer with a bad value, while 1.0 and 1e3 are parsed as floating point and so have the wrong
// type. 18446744073709551616 is 2^64, one more than 64 unsigned bits hold, so the parser also
// turns it into a floating-point number.
TEST_F(CommandTableTest, DecodesArgumentsStrictlyAndInOrder) {
  const std::string bad = "ungültige Argumente für Befehl ";
  const DecodeCase cases[] = {
      {"manivexa_run", R"({"op":"build"})",
       "manivexa_run: Schlüssel payloadJson fehlt"},
      {"manivexa_run", R"({"payloadJson":"{}"})", "manivexa_run: Schlüssel op fehlt"},
      {"manivexa_run", R"({"op":1,"payloadJson":2})",
       "manivexa_run: Schlüssel op hat den falschen Typ: ganze Zahl 1, erwartet Text"},
      {"manivexa_run", R"({"op":"build","payloadJson":null})",
       "manivexa_run: Schlüssel payloadJson hat den falschen Typ: null, erwartet Text"},
      {"manivexa_run", R"({"op":"build","payloadJson":{"a":1}})",
       "manivexa_run: Schlüssel payloadJson hat den falschen Typ: Objekt, erwartet Text"},
      {"vexa_read_file_chunk", R"({"path":"x","offset":-1,"len":1})",
       "vexa_read_file_chunk: Schlüssel offset hat einen ungültigen Wert: ganze Zahl -1, "
       "erwartet vorzeichenlose ganze Zahl (64 Bit)"},
      {"vexa_read_file_chunk", R"({"path":"x","offset":1.5,"len":1})",
       "vexa_read_file_chunk: Schlüssel offset hat den falschen Typ: Zahl 1.5, erwartet "
       "vorzeichenlose ganze Zahl (64 Bit)"},
      {"vexa_read_file_chunk", R"({"path":"x","offset":1.0,"len":1})",
       "vexa_read_file_chunk: Schlüssel offset hat den falschen Typ: Zahl 1.0, erwartet "
       "vorzeichenlose ganze Zahl (64 Bit)"},
      {"vexa_read_file_chunk", R"({"path":"x","offset":1e3,"len":1})",
       "vexa_read_file_chunk: Schlüssel offset hat den falschen Typ: Zahl 1000.0, erwartet "
       "vorzeichenlose ganze Zahl (64 Bit)"},
      {"vexa_read_file_chunk", R"({"path":"x","offset":18446744073709551616,"len":1})",
       "vexa_read_file_chunk: Schlüssel offset hat den falschen Typ: Zahl 1.8446744073709552e+19, "
       "erwartet vorzeichenlose ganze Zahl (64 Bit)"},
      {"vexa_read_file_chunk", R"({"path":"x","offset":0,"len":"5"})",
       "vexa_read_file_chunk: Schlüssel len hat den falschen Typ: Text, erwartet vorzeichenlose "
       "ganze Zahl (64 Bit)"},
      {"vexa_read_file_chunk", R"({"path":7,"offset":-1})",
       "vexa_read_file_chunk: Schlüssel path hat den falschen Typ: ganze Zahl 7, erwartet Text"},
      {"vexa_export_write_chunk", R"({"path":"x","offset":0})",
       "vexa_export_write_chunk: Schlüssel dataB64 fehlt"},
      {"vexa_export_remove", "{}", "vexa_export_remove: Schlüssel path fehlt"},
      {"set_app_fullscreen", R"({"enable":"true"})",
       "set_app_fullscreen: Schlüssel enable hat den falschen Typ: Text, erwartet Boolean"},
      {"set_app_fullscreen", R"({"enable":1})",
       "set_app_fullscreen: Schlüssel enable hat den falschen Typ: ganze Zahl 1, erwartet "
       "Boolean"},
      {"set_app_fullscreen", "{}", "set_app_fullscreen: Schlüssel enable fehlt"},
      {"android_copy_file_to_uri", R"({"src":"a"})",
       "android_copy_file_to_uri: Schlüssel dest fehlt"},
      {"android_copy_file_to_uri", R"({"src":3,"dest":"b"})",
       "android_copy_file_to_uri: Schlüssel src hat den falschen Typ: ganze Zahl 3, erwartet "
       "Text"},
  };
  for (const auto& c : cases) {
    const auto out = call_sync(dispatcher, c.name, c.args);
    // Stops here if the name itself is unknown, since the reply would then say nothing about
    // decoding.
    ASSERT_TRUE(out.handled) << c.name;
    EXPECT_FALSE(out.reply.ok) << c.name << " " << c.args;
    EXPECT_EQ(out.reply.error, bad + c.rejection) << c.args;
  }
  EXPECT_TRUE(runs.empty()) << "no tool may start for a call that fails to decode";
  EXPECT_EQ(host.main.calls, 0) << "the window is not touched";
}

TEST_F(CommandTableTest, WholeNumbersAndExtraKeysPass) {
  testing::write_file(dir / "f.bin", "abcdef");
  // The path is pasted into the JSON unescaped, which works as long as the temporary directory's
  // name has no quote or backslash.
  const auto out = call_sync(dispatcher, "vexa_read_file_chunk",
                             R"({"path":")" + (dir / "f.bin") + R"(","offset":2,"len":3,"x":[1]})");
  ASSERT_TRUE(out.reply.ok) << out.reply.error;
  // Three bytes from offset 2 of abcdef are cde, which is Y2Rl in Base64. The extra key x does not
  // matter.
  EXPECT_EQ(out.reply.value, "Y2Rl");
}

// The probe hands the tool {} whatever arguments came with the call, even none.
TEST_F(CommandTableTest, ToolCommandsPassTextsUnchanged) {
  auto out = call_sync(dispatcher, "manivexa_probe", R"({"ignored":true})");
  ASSERT_TRUE(out.reply.ok);
  EXPECT_EQ(out.reply.value, "reply:probe:{}");
  out = call_sync(dispatcher, "manivexa_probe", "");  // no argument object at all
  EXPECT_EQ(out.reply.value, "reply:probe:{}");

  // Empty texts are still texts: only a missing key or a wrong type is rejected, and judging the
  // content is left to the tool.
  out = call_sync(dispatcher, "manivexa_run", R"({"op":"","payloadJson":""})");
  EXPECT_EQ(out.reply.value, "reply::");
  // The leading space and the final newline would be lost if the payload were parsed and written
  // out again on the way.
  out = call_sync(dispatcher, "manivexa_run", R"({"op":"build","payloadJson":" {\"ä\":1}\n"})");
  EXPECT_EQ(out.reply.value, "reply:build: {\"ä\":1}\n");
}

// A design of a hundred MiB is dispatched on the main loop: its text reaches
// the tool where the parse put it, never copied on the way.
TEST_F(CommandTableTest, ARunsPayloadIsMovedToTheToolNotCopied) {
  // At 1 MiB the text lies on the heap, where a move keeps its address. A very short string may be
  // stored inside the string object and would change address even when moved.
  nlohmann::json args{{"op", "build"}, {"payloadJson", std::string(1 << 20, 'x')}};
  const char* parsed_bytes = args["payloadJson"].get_ref<const std::string&>().data();
  // Shared with the callback, so the promise still exists if the wait below times out and the test
  // returns before the reply arrives.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  ASSERT_TRUE(dispatcher.dispatch(
      Call{"manivexa_run", std::move(args), "main", [promise](Reply r) { promise->set_value(std::move(r)); }}));
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(future.get().ok);
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].second, std::string(1 << 20, 'x'));
  // For two const char pointers this compares addresses, not characters. The payload may be gone
  // by now, so the pointers must not be read through.
  EXPECT_EQ(payload_bytes, parsed_bytes);
}

TEST_F(CommandTableTest, FailedJobAnswersTaskFehlerAndTheNextCallWorks) {
  throw_next = true;
  auto out = call_sync(dispatcher, "manivexa_probe", "{}");
  ASSERT_FALSE(out.reply.ok);
  // A search backwards from position 0 can match only at the start, so this checks for a prefix.
  EXPECT_EQ(out.reply.error.rfind("Task-Fehler: ", 0), 0u) << out.reply.error;
  EXPECT_NE(out.reply.error.find("kaputt"), std::string::npos);
  out = call_sync(dispatcher, "manivexa_probe", "{}");
  ASSERT_TRUE(out.reply.ok);
  EXPECT_EQ(out.reply.value, "reply:probe:{}");
}

TEST_F(CommandTableTest, ConcurrentRunsEachGetTheirOwnReply) {
  std::vector<std::thread> callers;
  std::atomic<int> right{0};
  for (int i = 0; i < 16; ++i) {
    callers.emplace_back([&, i] {
      const std::string payload = "{\"n\":" + std::to_string(i) + "}";
      // The payload is itself JSON text inside a string, so dump escapes its quotes and decoding
      // has to restore them. The number in it differs per caller, which exposes a reply delivered
      // to the wrong one.
      const nlohmann::json args = {{"op", "build"}, {"payloadJson", payload}};
      const auto out = call_sync(dispatcher, "manivexa_run", args.dump());
      if (out.reply.ok && out.reply.value == "reply:build:" + payload) ++right;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(right.load(), 16);
}

TEST_F(CommandTableTest, SetAppFullscreenWorksOnTheCallingWindow) {
  auto out = call_sync(dispatcher, "set_app_fullscreen", R"({"enable":true})");
  ASSERT_TRUE(out.reply.ok) << out.reply.error;
  EXPECT_TRUE(out.reply.value.is_null());
  EXPECT_EQ(host.main.calls, 1);
  EXPECT_TRUE(host.main.last);

  // doc-3 has no window in the fake host, so the call is rejected and the count for main stays at
  // 1: there is no fallback to another window.
  out = call_sync(dispatcher, "set_app_fullscreen", R"({"enable":false})", "doc-3");
  EXPECT_FALSE(out.reply.ok);
  EXPECT_EQ(out.reply.error, "Fenster doc-3 nicht gefunden");
  EXPECT_EQ(host.main.calls, 1);
}

// The first take empties the host, so the second resolves to null rather than failing. Both takes
// must reach the host under the caller's label, and it makes no difference whether the arguments
// are empty or {}.
TEST_F(CommandTableTest, TakeOpenedFileAnswersOnceForTheCallingWindow) {
  const nlohmann::json record{{"name", "a.lumo"}, {"size", 11}, {"url", "vexa3d://localhost/x"}};
  host.waiting = record;
  auto out = call_sync(dispatcher, "vexa_take_opened_file", "", "doc-0");
  ASSERT_TRUE(out.reply.ok);
  EXPECT_EQ(out.reply.value, record);
  out = call_sync(dispatcher, "vexa_take_opened_file", "{}", "doc-0");
  EXPECT_TRUE(out.reply.value.is_null());
  EXPECT_EQ(host.taken_by, (std::vector<std::string>{"doc-0", "doc-0"}));
}

// Compares whole texts, so the key order counts, and a null value must be written out rather than
// dropped.
TEST(Envelope, CarriesValuesAndPlainRejections) {
  EXPECT_EQ(envelope_text(Reply::resolve("x\n")), R"({"ok":true,"value":"x\n"})");
  EXPECT_EQ(envelope_text(Reply::resolve(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(envelope_text(Reply::resolve(42)), R"({"ok":true,"value":42})");
  // The expected text contains a closing parenthesis followed by a quote, which would end a plain
  // raw string early; hence the extra delimiter j.
  EXPECT_EQ(envelope_text(Reply::reject("Temp-Datei nicht löschbar (a)")),
            R"j({"ok":false,"error":"Temp-Datei nicht löschbar (a)"})j");
  // A path that is not UTF-8 must not make the reply itself fail.
  EXPECT_EQ(envelope_text(Reply::reject("Datei nicht lesbar (\xFF)")),
            "{\"ok\":false,\"error\":\"Datei nicht lesbar (\xEF\xBF\xBD)\"}");
}

}  // namespace
}  // namespace vexa3d
