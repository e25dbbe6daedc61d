// Request reading and the reply encoding, in-process.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>

#include <nlohmann/json.hpp>

#include "mesh_reply.h"
#include "tool/base64.h"
#include "tool/request.h"
#include "tool/stdout_guard.h"

namespace {

using nlohmann::json;
using vexamanifold::Base64Encode;
using vexamanifold::ReadParts;

TEST(Base64, StandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases)
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), encoded);
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(255 - i));
  const std::string text = Base64Encode(bytes.data(), bytes.size());
  EXPECT_EQ(text.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(clitest::Base64Decode(text), bytes);
}

TEST(RequestParts, LenientReading) {
  const json request = {{"parts", json::array({json::array({"a", "A"}), "bare", json::array({5}),
                                               json::array({"", "n"}), json::array({"b", 7, "#ff0000"}),
                                               json::array(), json::array({"c", "C", "#00f", "x"})})}};
  const auto parts = ReadParts(request);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].vid, "a");
  EXPECT_EQ(parts[0].name, "A");
  EXPECT_EQ(parts[0].color, "");
  EXPECT_EQ(parts[1].vid, "b");
  EXPECT_EQ(parts[1].name, "");
  EXPECT_EQ(parts[1].color, "#ff0000");
  EXPECT_EQ(parts[2].vid, "c");  // further items are ignored
  EXPECT_EQ(parts[2].color, "#00f");
}

TEST(RequestParts, MissingOrNotArrayIsEmpty) {
  EXPECT_TRUE(ReadParts(json::object()).empty());
  EXPECT_TRUE(ReadParts(json{{"parts", "x"}}).empty());
  EXPECT_TRUE(ReadParts(json{{"parts", {{"k", 1}}}}).empty());
}

TEST(RequestSegments, OnlyNumbersCount) {
  using vexamanifold::ReadSegments;
  EXPECT_EQ(ReadSegments(json::object(), 64), 64);
  EXPECT_EQ(ReadSegments(json{{"segments", "96"}}, 64), 64);
  EXPECT_EQ(ReadSegments(json{{"segments", 96.9}}, 64), 96);
  EXPECT_EQ(ReadSegments(json{{"segments", -7.9}}, 64), -7);
  EXPECT_EQ(ReadSegments(json{{"segments", 1e300}}, 64), vexamanifold::kMaxSegments);
  EXPECT_EQ(ReadSegments(json{{"segments", -1e300}}, 64), std::numeric_limits<int>::min());
  EXPECT_EQ(ReadSegments(json{{"segments", nullptr}}, 64), 64);
}

struct Streams {
  std::string out, err;
};

// Runs `body` in a child whose descriptors 1 and 2 are pipes, and returns what arrived on
// each. The test's own streams stay untouched.
template <typename Body>
Streams InChild(Body body) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) return {};
  // What the test's own streams still buffer would otherwise be written a second time,
  // by the child, into its pipes.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  auto drain = [](int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
  };
  Streams s{drain(out[0]), drain(err[0])};
  waitpid(pid, nullptr, 0);
  return s;
}

// While the guard is up, engine output goes to standard error; only Write reaches the
// original standard output, which is back in place afterwards.
TEST(StdoutGuard, EngineOutputGoesToStandardError) {
  const Streams s = InChild([] {
    {
      vexamanifold::StdoutGuard guard;
      std::printf("noise from the engine\n");
      std::cout << "more noise\n";
      guard.Write("{\"reply\":1}\n");
    }
    std::printf("after\n");
  });
  EXPECT_EQ(s.out, "{\"reply\":1}\nafter\n");
  EXPECT_EQ(s.err, "noise from the engine\nmore noise\n");
}

// With no descriptor left for the saved copy, the reply still reaches standard output
// and never standard error.
TEST(StdoutGuard, ReplyStaysOnStdoutWhenNoDescriptorCanBeSaved) {
  const Streams s = InChild([] {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    rlimit lim{3, 3};
    setrlimit(RLIMIT_NOFILE, &lim);
    vexamanifold::StdoutGuard guard;
    if (guard.SavedDescriptor() >= 0) std::fputs("descriptor was saved after all\n", stderr);
    guard.Write("{\"ok\":true}\n");
  });
  EXPECT_EQ(s.out, "{\"ok\":true}\n");
  EXPECT_EQ(s.err, "");
}

TEST(StdoutGuard, WriteToClosedPipeFails) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  signal(SIGPIPE, SIG_IGN);
  const std::string text(1 << 20, 'x');
  EXPECT_THROW(vexamanifold::WriteAll(p[1], text.data(), text.size()), std::system_error);
  close(p[1]);
}

}  // namespace
