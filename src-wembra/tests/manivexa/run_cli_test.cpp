/*
 * Drives run_cli with short shell scripts that stand in for the tool, and checks the text or error
 * that comes back. A test writes a script with tool(), may adjust the fixture's limits, then calls
 * run(), which hands the folders and the limits to run_cli as they are at that moment. The cases
 * cover finding and starting the tool, exit codes, time and output limits, pipes that break or
 * fill up, and what the child inherits. Many of them end by checking that the test process has no
 * child left, so a run must reap what it started.
 */
#include "manivexa/run_cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;

// A resource folder with a fake tool written as a shell script.
class RunCliTest : public ::testing::Test {
 protected:
  // Replaces an earlier script, so one test can go through several tools. Mode 0644 gives a file
  // that is found but cannot be executed.
  void tool(const std::string& body, mode_t mode = 0755) {
    write_file(res / kToolRelativePath, "#!/bin/sh\n" + body + "\n", mode);
  }
  Result<std::string> run(const std::string& op, const std::string& payload) {
    return run_cli(where(), op, payload, limits);
  }
  ToolLocation where() const { return ToolLocation{res.path(), src.path()}; }

  // Every child of the test process has been reaped.
  static void expect_no_children() {
    // With WNOHANG, waitpid returns 0 while a child still runs and a pid for one not yet reaped.
    // Only -1 with ECHILD means that there is neither.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }

  // Both folders start empty for each test; a tool exists only where the test puts one.
  TempDir res;
  TempDir src;
  // Generous, so that a loaded machine does not time out the ordinary cases.
  RunLimits limits{30000ms, 25ms};
};

// The resource folder wins when both hold a tool. Without a usable file there, or without a
// resource folder at all, the source folder serves.
TEST_F(RunCliTest, LooksInTheResourceFolderThenTheSourceFolder) {
  EXPECT_EQ(run("probe", "{}").error(), "manivexa-cli nicht gefunden (App-Ressource fehlt)");
  std::filesystem::create_directories(res / kToolRelativePath);  // a folder does not count
  EXPECT_EQ(run("probe", "{}").error(), "manivexa-cli nicht gefunden (App-Ressource fehlt)");

  // The folder made above still sits at the tool's path under res, so this answer also shows that
  // the search goes on past it.
  write_file(src / kToolRelativePath, "#!/bin/sh\necho source\n", 0755);
  EXPECT_EQ(run("probe", "{}").value(), "source\n");
  // The folder in the tool's place has to go first, or tool() could not open a file of that name.
  std::filesystem::remove_all(res / "resources");
  tool("echo resource");
  EXPECT_EQ(run("probe", "{}").value(), "resource\n");
  EXPECT_EQ(run_cli(ToolLocation{std::nullopt, src.path()}, "probe", "{}", limits).value(),
            "source\n");
  expect_no_children();
}

TEST_F(RunCliTest, StartFailures) {
  tool("echo x", 0644);
  EXPECT_EQ(run("build", "{}").error(),
            "manivexa-cli konnte nicht gestartet werden: Permission denied (os error 13)");
  tool("echo x");
  // The explicit length 6 keeps the zero byte and what follows; as a plain C string the operation
  // would end at "bu". Such a name is refused, not passed on cut short.
  EXPECT_EQ(run(std::string("bu\0ild", 6), "{}").error(),
            "manivexa-cli konnte nicht gestartet werden: nul byte found in provided data");
}

TEST_F(RunCliTest, PassesTheOperationAsTheOnlyArgument) {
  // The script prints its argument count and the first argument. An empty operation still counts
  // as one argument, and "a b" is not split at the space.
  tool(R"(cat >/dev/null; printf '%s|%s' "$#" "$1")");
  EXPECT_EQ(run("build_xml", "{}").value(), "1|build_xml");
  EXPECT_EQ(run("", "{}").value(), "1|");
  EXPECT_EQ(run("a b", "{}").value(), "1|a b");
}

// One script and the answer expected from it: text is the reply when ok is true, otherwise the
// error.
struct OutcomeCase {
  const char* what;
  const char* body;
  const char* payload;
  bool ok;
  std::string text;
};

// Exit 0 returns stdout unchanged, line feed included, provided it is valid UTF-8. Any other end
// gives stderr trimmed at both ends, or a general message with the exit code if nothing remains.
// The index in the UTF-8 errors counts bytes: after "ab" the bad byte is at 2. On stderr a bad
// byte becomes U+FFFD instead, so the message survives.
TEST_F(RunCliTest, TurnsTheWayTheToolEndedIntoTheAnswer) {
  const OutcomeCase cases[] = {
      {"probe reply with its line feed", R"(printf '{"ok":true,"version":"1.0.0"}\n')", "{}", true,
       "{\"ok\":true,\"version\":\"1.0.0\"}\n"},
      {"exit 0, no output", "cat >/dev/null", "{}", true, ""},
      {"exit 0, stderr dropped", "cat >/dev/null; echo noise >&2; printf ok", "{}", true, "ok"},
      {"exit 1, message trimmed", "cat >/dev/null; echo 'kein Objekt: v1' >&2; exit 1", "{}",
       false, "kein Objekt: v1"},
      {"all lines kept", "cat >/dev/null; printf '\\n  a\\nb  \\n\\n' >&2; exit 1", "{}", false,
       "a\nb"},
      {"unknown op", R"(cat >/dev/null; echo "unbekannte op: $1" >&2; exit 2)", "{}", false,
       "unbekannte op: OP"},
      {"exit 3, silent", "cat >/dev/null; exit 3", "{}", false,
       "manivexa-cli OP fehlgeschlagen (Exit Some(3))"},
      {"exit 1, white space only", "cat >/dev/null; printf ' \\n\\t' >&2; exit 1", "{}", false,
       "manivexa-cli OP fehlgeschlagen (Exit Some(1))"},
      {"killed by a signal", "cat >/dev/null; kill -9 $$", "{}", false,
       "manivexa-cli OP fehlgeschlagen (Exit None)"},
      {"bad UTF-8 on stdout", "cat >/dev/null; printf 'ab\\377cd'", "{}", false,
       "ungueltiges UTF-8 in stdout: invalid utf-8 sequence of 1 bytes from index 2"},
      {"cut UTF-8 on stdout", "cat >/dev/null; printf 'ab\\342\\202'", "{}", false,
       "ungueltiges UTF-8 in stdout: incomplete utf-8 byte sequence from index 2"},
      {"bad UTF-8 on stderr", "cat >/dev/null; printf 'x\\377y' >&2; exit 1", "{}", false,
       "x\xEF\xBF\xBDy"},
      {"empty payload", R"(in=$(cat); [ -z "$in" ] && { echo 'EOF while parsing' >&2; exit 1; })",
       "", false, "EOF while parsing"},
  };
  tool("");
  for (const auto& c : cases) {
    tool(c.body);
    const auto r = run("OP", c.payload);
    EXPECT_EQ(r.ok(), c.ok) << c.what;
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.text) << c.what;
  }
  expect_no_children();
}

TEST_F(RunCliTest, KillsAndReapsATimedOutTool) {
  const std::string pid_file = res / "pid";
  // exec keeps the process id, so the number in the file is that of the sleep which has to be
  // killed.
  tool("echo $$ > '" + pid_file + "'; exec sleep 30");
  limits.time_limit = 1000ms;
  const auto began = std::chrono::steady_clock::now();
  const auto r = run("build", "{}");
  // Killed at the limit, not after the tool's own 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
  EXPECT_EQ(r.error(), "manivexa-cli Timeout: build nach 1 s abgebrochen");
  const pid_t pid = std::stoi(testing::read_file(pid_file));
  // Signal 0 only asks whether the process exists. One killed but not reaped would still be found,
  // so ESRCH proves both steps.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the tool must be gone";
  expect_no_children();

  // A tool that is merely slow, 0.5 s against a limit of 3 s, still gets its answer through.
  limits.time_limit = 3000ms;
  tool("cat >/dev/null; sleep 0.5; printf late");  // within the limit
  EXPECT_EQ(run("build", "{}").value(), "late");
}

TEST_F(RunCliTest, ToolThatAnswersWithoutReadingSucceeds) {
  // Like probe: exits 0 before reading, so the write of the request breaks.
  tool(R"(printf '{"ok":true}\n')");
  // 4 MiB is far more than a pipe holds by default, so the write cannot finish before the tool
  // exits. The exit code 0 then outweighs the broken write.
  const std::string big(4 << 20, 'x');
  EXPECT_EQ(run("probe", big).value(), "{\"ok\":true}\n");
  EXPECT_EQ(run("probe", "{}").value(), "{\"ok\":true}\n");
  expect_no_children();
}

// The counterpart with exit code 1: here the broken write is reported, and the tool's own "nein"
// on stderr is not.
TEST_F(RunCliTest, ToolThatFailsWithoutReadingIsAWriteError) {
  tool("echo nein >&2; exit 1");
  EXPECT_EQ(run("build", std::string(4 << 20, 'x')).error(),
            "stdin-Schreibfehler: Broken pipe (os error 32)");
  expect_no_children();
}

// Each row would otherwise wait out the time limit of 60 s, which the
// bound on the elapsed time rules out.
TEST_F(RunCliTest, EndsEarlyWhenTheToolStopsListening) {
  // The first row closes its input but lives on, so the broken write itself must end the run. In
  // the other two a background sleep keeps a pipe open after the tool has exited; waiting for end
  // of file there would take the full 30 s.
  limits.time_limit = 60000ms;
  struct Row {
    const char* name;
    std::string body;
    std::string payload;
    bool ok;
    std::string answer;
  } rows[] = {
      {"input closed, tool goes on", "exec 0<&-; exec sleep 30", std::string(4 << 20, 'x'), false,
       "stdin-Schreibfehler: Broken pipe (os error 32)"},
      {"exit while a child holds stdout", "sleep 30 & printf ok", "{}", true, "ok"},
      {"exit while a child holds stderr", "sleep 30 >&2 & printf ok", "{}", true, "ok"},
  };
  for (const auto& row : rows) {
    tool(row.body);
    const auto began = std::chrono::steady_clock::now();
    const auto r = run("build", row.payload);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << row.name;
    ASSERT_EQ(r.ok(), row.ok) << row.name;
    EXPECT_EQ(row.ok ? r.value() : r.error(), row.answer) << row.name;
  }
  expect_no_children();
}

// The limit counts stdout and stderr together: 600000 + 600000 = 1200000 is above 1048576. Passing
// it ends the run with its own error, even where the tool would exit 1 by itself.
TEST_F(RunCliTest, OutputBeyondTheLimitEndsTheRun) {
  limits.output_limit = 1 << 20;
  const std::string pid_file = res / "pid";
  const std::string too_much = "manivexa-cli Ausgabelimit: build nach 1048576 Bytes abgebrochen";
  struct Row {
    const char* what;
    std::string body;
  } rows[] = {
      {"stdout", "head -c 3000000 /dev/zero; sleep 30"},
      {"stderr", "head -c 3000000 /dev/zero >&2; exit 1"},
      // Neither stream alone passes the limit; together they do.
      {"both", "head -c 600000 /dev/zero; head -c 600000 /dev/zero >&2; sleep 30"},
  };
  for (const auto& row : rows) {
    tool("echo $$ > '" + pid_file + "'; " + row.body);
    EXPECT_EQ(run("build", "{}").error(), too_much) << row.what;
    EXPECT_EQ(kill(std::stoi(testing::read_file(pid_file)), 0), -1) << "the tool must be gone";
  }
  tool("head -c 1048576 /dev/zero | tr '\\0' x");  // exactly the limit passes
  EXPECT_EQ(run("build", "{}").value().size(), 1048576u);
  // 524288 bytes on each stream add up to exactly 1048576, which is still allowed; only the stdout
  // half is returned.
  tool("head -c 524288 /dev/zero | tr '\\0' x; head -c 524288 /dev/zero >&2");
  EXPECT_EQ(run("build", "{}").value().size(), 524288u);
  expect_no_children();
}

// True once the process is gone or only waits to be reaped by someone else.
bool ended(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  // Waits up to about 5 s, 100 rounds of 50 ms, since a killed process may take a moment to
  // disappear.
  for (int i = 0; i < 100; ++i) {
    if (kill(pid, 0) != 0) return true;
    const std::string text = testing::read_file(stat);
    const auto close_paren = text.rfind(')');
    // The state letter follows the command name in parentheses. The name may itself contain a
    // parenthesis, hence the search from the end. If the process vanished before the read, the
    // text is empty and the next round settles it.
    if (close_paren != std::string::npos && text.compare(close_paren + 1, 3, " Z ") == 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The background sleep is a child of the tool, not of the test, so expect_no_children() cannot see
// it and its pid is checked instead. Its streams go to /dev/null, so it holds none of the run's
// pipes open.
TEST_F(RunCliTest, WhatTheToolStartedEndsWithIt) {
  const std::string pid_file = res / "grandchild";
  struct Row {
    const char* what;
    std::chrono::milliseconds time_limit;
    std::string body;
    bool ok;
  } rows[] = {
      {"killed at the time limit", 1000ms, "exec sleep 30", false},
      {"left behind by a tool that answered", 30000ms, "printf ok", true},
  };
  for (const auto& row : rows) {
    // Otherwise a script that failed to write its pid would leave the previous row's number to be
    // checked.
    std::filesystem::remove(pid_file);
    tool("sleep 60 </dev/null >/dev/null 2>&1 & echo $! > '" + pid_file + "'; " + row.body);
    limits.time_limit = row.time_limit;
    EXPECT_EQ(run("build", "{}").ok(), row.ok) << row.what;
    const pid_t grandchild = std::stoi(testing::read_file(pid_file));
    EXPECT_TRUE(ended(grandchild)) << row.what;
    // Keeps a failed case from leaving a sleep of 60 s behind.
    if (!ended(grandchild)) kill(grandchild, SIGKILL);
  }
  expect_no_children();
}

// If all input were written before any output was read, both pipes would fill and each side would
// wait for the other.
TEST_F(RunCliTest, ToolThatWritesBeforeReadingDoesNotDeadlock) {
  tool("cat");  // echoes as it reads
  std::string payload;
  // Running numbers instead of one repeated letter, so that lost or reordered pieces change the
  // text.
  for (int i = 0; payload.size() < (8u << 20); ++i) payload += std::to_string(i) + ",";
  EXPECT_EQ(run("build", payload).value(), payload);

  // Much more than a pipe holds on stderr before the input is read.
  tool("head -c 1000000 /dev/zero | tr '\\0' x >&2; cat >/dev/null; printf done");
  EXPECT_EQ(run("build", std::string(1 << 20, 'y')).value(), "done");
}

// An ignored signal stays ignored across exec, and so does an open descriptor without
// close-on-exec. Both are set up here in the parent, and the script reports what reached it.
TEST_F(RunCliTest, ChildGetsDefaultSigpipeAndNoInheritedFiles) {
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);  // as the shell process does
  const int leaked = open("/dev/null", O_RDONLY);  // not close-on-exec
  // 0 to 2 are the standard streams, which the child has anyway; a leak could not be told apart
  // there.
  ASSERT_GE(leaked, 3);
  // Read by the shell itself, and listed without a pipe: while it waits for
  // a child the shell blocks signals, and a pipeline's ends are its own
  // descriptors for a moment, which a child would see.
  tool("cat >/dev/null; while read -r l; do case $l in SigIgn*|SigBlk*) echo \"$l\";; esac; done "
       "</proc/$$/status; ls /proc/$$/fd >\"$0.fds\"; tr '\\n' ' ' <\"$0.fds\"");
  const auto r = run("build", "{}");
  // Restored before the checks, because a failing ASSERT returns at once and would leave SIGPIPE
  // ignored for later tests.
  sigaction(SIGPIPE, &old, nullptr);
  close(leaked);
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& out = r.value();
  const auto ign = out.find("SigIgn:");
  ASSERT_NE(ign, std::string::npos) << out;
  const unsigned long long ignored = std::stoull(out.substr(ign + 7), nullptr, 16);
  // The mask is hexadecimal, with signal n at bit n - 1: SIGPIPE is 13, so its bit is 0x1000.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << out;
  const auto blk = out.find("SigBlk:");
  EXPECT_EQ(std::stoull(out.substr(blk + 7), nullptr, 16), 0u) << out;
  const std::string fds = out.substr(out.rfind('\n') + 1);
  // The spaces on both sides make whole numbers match, so descriptor 7 is not found in 17.
  EXPECT_EQ((" " + fds).find(" " + std::to_string(leaked) + " "), std::string::npos) << fds;
}

// cat ends only when every write end of its input is closed. A tool started at the same moment
// that inherited another run's end would hold that run up. The payloads differ in number and
// length, from a few bytes to 1.9 MB, so a mixed-up reply is noticed.
TEST_F(RunCliTest, ConcurrentRunsGetTheirOwnReplies) {
  tool("cat");
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&, i] {
      const std::string payload = "{\"n\":" + std::to_string(i) + "," + std::string(100000 * i, 'z') + "}";
      const auto r = run("build", payload);
      if (r.ok() && r.value() == payload) ++right;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(right.load(), 20);
  expect_no_children();
}

// The test program lies in its own resource folder, which shows that the default is the folder of
// the executable.
TEST(ToolLocation, DefaultsToTheExecutableAndTheSourceFolder) {
  const auto where = default_tool_location();
  ASSERT_TRUE(where.resource_dir.has_value());
  EXPECT_TRUE(std::filesystem::exists(*where.resource_dir + "/shell_tests"));
  EXPECT_TRUE(std::filesystem::exists(where.source_dir + "/CMakeLists.txt"));
  EXPECT_EQ(std::filesystem::path(where.source_dir).filename(), "src-wembra");
}

#ifdef VEXA3D_TEST_REAL_TOOL
TEST_F(RunCliTest, RealToolAnswersProbe) {
  if (!std::filesystem::is_regular_file(VEXA3D_TEST_REAL_TOOL)) GTEST_SKIP() << "tool not built";
  std::filesystem::create_directories(res / "resources");
  std::filesystem::create_symlink(VEXA3D_TEST_REAL_TOOL, res / kToolRelativePath);
  EXPECT_EQ(run("probe", "{}").value(), "{\"ok\":true,\"version\":\"1.0.0\"}\n");
  const auto unknown = run("", "{}");
  EXPECT_EQ(unknown.error(), "unbekannte op:");
}
#endif

}  // namespace
}  // namespace vexa3d
