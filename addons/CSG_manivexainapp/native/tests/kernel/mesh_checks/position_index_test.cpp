// The flat key table behind the position index and the topology code's edge and face tables.
#include "mesh_checks/position_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

struct SameBits {
  uint64_t operator()(uint64_t k) const { return kernel::MixBits(k); }
};
// Every key in one probe run: erase marks and the run's end are what the table must get right.
struct OneRun {
  uint64_t operator()(uint64_t) const { return 0; }
};

// A long mixed run of sets, erases, adds and finds, against a std::map: keys drawn from a
// small range so that each is erased and set again many times, far more often than the
// table was sized for, which makes it lay itself out anew on the way.
template <class Hash>
void MatchesAMap(size_t sizedFor) {
  kernel::IndexOf<uint64_t, Hash> table(sizedFor);
  std::map<uint64_t, uint32_t> oracle;
  uint64_t state = 12345;
  for (uint32_t step = 0; step < 20000; ++step) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const uint64_t key = (state >> 33) % 300;
    switch ((state >> 20) % 4) {
      case 0:
        table.Set(key, step);
        oracle[key] = step;
        break;
      case 1:
        table.Erase(key);
        oracle.erase(key);
        break;
      case 2: {
        const auto [held, fresh] = table.Insert(key, step);
        const auto [it, added] = oracle.emplace(key, step);
        ASSERT_EQ(fresh, added) << "step " << step;
        ASSERT_EQ(held, it->second) << "step " << step;
        break;
      }
      default: {
        const auto it = oracle.find(key);
        ASSERT_EQ(table.Find(key), it == oracle.end() ? UINT32_MAX : it->second) << "step " << step;
      }
    }
  }
  for (uint64_t key = 0; key < 300; ++key) {
    const auto it = oracle.find(key);
    EXPECT_EQ(table.Find(key), it == oracle.end() ? UINT32_MAX : it->second) << "key " << key;
  }
}

TEST(IndexOf, EraseAndGrowthKeepEveryKeyFound) {
  MatchesAMap<SameBits>(4);
  MatchesAMap<SameBits>(1000);
  MatchesAMap<OneRun>(4);
}

TEST(IndexOf, AddRefusesAKeyItHolds) {
  kernel::IndexOf<uint64_t, SameBits> table(2);
  EXPECT_TRUE(table.Add(7, 1));
  EXPECT_FALSE(table.Add(7, 2));
  EXPECT_EQ(table.Find(7), 1u);
  table.Erase(7);
  EXPECT_EQ(table.Find(7), UINT32_MAX);
  EXPECT_TRUE(table.Add(7, 3));
  EXPECT_EQ(table.Find(7), 3u);
}

}  // namespace
