// Seeded random documents through the tool: none may kill it, hang it, or answer with
// anything but one clean reply line (or a clean failure with a message). A failing seed
// prints its request, so it can be replayed:
//   RANDOM_DOC_SEED=<seed> cli_tests --gtest_filter='RandomDocuments.*'
// RANDOM_DOC_WRITE=<folder> writes every seed's request there as seed-<seed>.json, to be
// fed to `manivexa-cli build` on its own (or its "vid" changed to build one object of it).
// RANDOM_DOC_COUNT sets how many seeds run (default 200); MANIVEXA_TIME_LIMIT_S the
// engine's limit on boolean work (default here 10 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "mesh_reply.h"
#include "random_documents.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

// The engine's own limit on boolean work for these runs: a design that needs longer must
// end with that clear message instead.
constexpr const char* kEngineLimitSeconds = "10";
// Generous for a loaded 2-core machine: the limit plus one boolean. A document still
// running after this counts as a hang.
constexpr double kTimeLimitSeconds = 40;

// Empty when the run was clean, else what was wrong.
std::string Judge(const RunResult& r) {
  if (r.timedOut) return "no answer within " + std::to_string(static_cast<int>(kTimeLimitSeconds)) + " s";
  if (r.signal) return "killed by signal " + std::to_string(r.signal) + " (" + strsignal(r.signal) + ")";
  if (r.exitCode == 1) {
    if (!r.out.empty()) return "failed, but wrote to standard output";
    if (r.err.empty()) return "failed without a message";
    return "";
  }
  if (r.exitCode != 0) return "exit code " + std::to_string(r.exitCode);
  if (r.out.empty() || r.out.find('\n') != r.out.size() - 1) return "reply is not one line";
  json reply;
  try {
    reply = json::parse(r.out);
  } catch (const std::exception& e) {
    return std::string("reply is not JSON: ") + e.what();
  }
  if (reply.contains("empty")) return reply == json{{"empty", true}} ? "" : "odd empty reply";
  DecodedMesh m;
  try {
    m = DecodeMeshReply(reply);
  } catch (const std::exception& e) {
    return std::string("reply does not decode: ") + e.what();
  }
  if (m.NumTri() == 0) return "mesh reply without triangles";
  if (!m.IndicesValid()) return "indices beyond the vertices";
  for (float f : m.props)
    if (!std::isfinite(f)) return "non-finite vertex data";
  if (!m.IsClosed()) return "mesh is not closed by float position";
  // Crossings that mending cannot reach are kept only with a line naming the object.
  if (!m.IsUncrossedByPosition() && r.err.find("cross once rounded to floats") == std::string::npos)
    return "faces cross by float position without a word";
  // Without colours no vertex is split at a seam, so the indices must close it as well.
  if (m.numProp == 3 && !m.IsClosedByIndex()) return "mesh is not closed by its indices";
  return "";
}

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

TEST(RandomDocuments, NoneCrashesHangsOrAnswersUncleanly) {
  setenv("MANIVEXA_TIME_LIMIT_S", kEngineLimitSeconds, 0);
  std::vector<uint64_t> seeds;
  if (std::getenv("RANDOM_DOC_SEED")) {
    seeds.push_back(EnvNumber("RANDOM_DOC_SEED", 0));
  } else {
    const uint64_t count = EnvNumber("RANDOM_DOC_COUNT", 200);
    for (uint64_t s = 1; s <= count; ++s) seeds.push_back(s);
  }

  if (const char* folder = std::getenv("RANDOM_DOC_WRITE"))
    for (uint64_t s : seeds) {
      const std::string path = std::string(folder) + "/seed-" + std::to_string(s) + ".json";
      std::ofstream out(path);
      out << RandomDocument(s).Request().dump() << "\n";
      ASSERT_TRUE(out.good()) << "cannot write " << path;
    }

  std::mutex lock;
  std::atomic<size_t> next{0};
  size_t built = 0, empty = 0, refused = 0;
  double slowest = 0;
  uint64_t slowestSeed = 0;
  std::map<std::string, std::vector<uint64_t>> refusals;
  auto work = [&] {
    for (size_t i; (i = next++) < seeds.size();) {
      const RandomRequest req = RandomDocument(seeds[i]);
      const RunResult r = RunTool({"build"}, req.Request().dump(), kTimeLimitSeconds);
      const std::string fault = Judge(r);
      std::lock_guard<std::mutex> guard(lock);
      if (r.seconds > slowest) {
        slowest = r.seconds;
        slowestSeed = seeds[i];
      }
      if (!fault.empty()) {
        ADD_FAILURE() << "seed " << seeds[i] << ": " << fault << "\nrequest: " << req.Request().dump()
                      << "\nstderr: " << r.err.substr(0, 2000);
      } else if (r.exitCode == 1) {
        ++refused;
        refusals[r.err.substr(0, r.err.find('\n'))].push_back(seeds[i]);
      } else if (r.out.find("\"empty\"") != std::string::npos) {
        ++empty;
      } else {
        ++built;
      }
    }
  };
  const unsigned n = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();

  size_t atLimit = 0;
  for (const auto& [message, which] : refusals)
    if (message.find("took longer than") != std::string::npos) atLimit += which.size();
  std::printf("random documents: %zu built, %zu empty, %zu refused (%zu at the time limit); slowest %.2f s (seed %llu)\n",
              built, empty, refused, atLimit, slowest, static_cast<unsigned long long>(slowestSeed));
  for (auto& [message, which] : refusals) {
    std::sort(which.begin(), which.end());
    std::string list;
    for (uint64_t s : which) list += (list.empty() ? "" : " ") + std::to_string(s);
    std::printf("  refused %zux: %s (seeds %s)\n", which.size(), message.c_str(), list.c_str());
  }
}

// Documents that were refused because a boolean's result, rounded into a crossing, was
// taken as an operand: the engine accepts every solid it returned.
TEST(RandomDocuments, ResultsTheEngineReturnedAreOperands) {
  setenv("MANIVEXA_TIME_LIMIT_S", kEngineLimitSeconds, 0);
  for (uint64_t seed : {734}) {
    const RunResult r = RunTool({"build"}, RandomDocument(seed).Request().dump(), kTimeLimitSeconds);
    EXPECT_EQ(Judge(r), "") << "seed " << seed;
    EXPECT_EQ(r.exitCode, 0) << "seed " << seed << ": " << r.err;
  }
}

}  // namespace
}  // namespace clitest
