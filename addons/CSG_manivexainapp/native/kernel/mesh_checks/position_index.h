// Keys of one mesh (positions, corners, edges) to their index in one flat hash table, and
// vertices joined by position as a reader of the float reply joins them. Kernel-internal.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/types.h"

namespace kernel {

inline uint64_t MixBits(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

inline uint64_t BitsOf(double x) {
  x += 0.0;  // -0 and 0 are one position
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

struct PositionBits {
  uint64_t operator()(const vec3& v) const { return MixBits(BitsOf(v.x) ^ MixBits(BitsOf(v.y) ^ MixBits(BitsOf(v.z)))); }
};
struct KeyBits {
  uint64_t operator()(uint64_t k) const { return MixBits(k); }
};
struct CornersBits {
  uint64_t operator()(const std::array<uint32_t, 3>& c) const { return MixBits(c[0] ^ MixBits(uint64_t(c[1]) << 32 ^ c[2])); }
};

// Keys to their index in one flat table with linear probing (the checks' hot lookups): the
// slots name entries of a dense array of keys. An erase moves the later keys of its run up
// into the gap, so searches stay as short as without it; the table is laid out anew when
// the entries, erased ones too, fill three quarters of it.
template <class Key, class Hash>
class IndexOf {
 public:
  explicit IndexOf(size_t n) { Reset(n); }
  // False, changing nothing, when k is held already.
  bool Add(const Key& k, uint32_t index) { return Insert(k, index).second; }
  // The index held for k, which is `index` when k was not held before; second tells which.
  std::pair<uint32_t, bool> Insert(const Key& k, uint32_t index) {
    const auto [entry, fresh] = Place(k, index);
    return {keys_[entry].second, fresh};
  }
  // k holds `index` from now on, held before or not.
  void Set(const Key& k, uint32_t index) { keys_[Place(k, index).first].second = index; }
  // The index of k, or UINT32_MAX.
  uint32_t Find(const Key& k) const {
    const uint32_t s = slots_[SlotOf(k)];
    return s == kEmpty ? UINT32_MAX : keys_[s].second;
  }
  void Erase(const Key& k) {
    size_t gap = SlotOf(k);
    if (slots_[gap] == kEmpty) return;
    for (size_t j = (gap + 1) & mask_; slots_[j] != kEmpty; j = (j + 1) & mask_) {
      // The key at j moves up when the gap lies on its way from its home slot to j.
      const size_t home = Hash()(keys_[slots_[j]].first) & mask_;
      if (((j - home) & mask_) >= ((j - gap) & mask_)) slots_[gap] = slots_[j], gap = j;
    }
    slots_[gap] = kEmpty;
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  void Reset(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    mask_ = cap - 1;
    slots_.assign(cap, kEmpty);
    keys_.clear();
    keys_.reserve(n);
  }
  // The slot holding k, or the empty one that ends its search.
  size_t SlotOf(const Key& k) const {
    size_t i = Hash()(k) & mask_;
    while (slots_[i] != kEmpty && !(keys_[slots_[i]].first == k)) i = (i + 1) & mask_;
    return i;
  }
  // The entry of k; when k was not held (second true), a new one holding `index`.
  std::pair<uint32_t, bool> Place(const Key& k, uint32_t index) {
    if (4 * (keys_.size() + 1) > 3 * slots_.size()) Regrow();
    const size_t i = SlotOf(k);
    if (slots_[i] != kEmpty) return {slots_[i], false};
    slots_[i] = static_cast<uint32_t>(keys_.size());
    keys_.emplace_back(k, index);
    return {slots_[i], true};
  }
  void Regrow() {
    std::vector<std::pair<Key, uint32_t>> live;
    for (uint32_t s : slots_)
      if (s != kEmpty) live.push_back(keys_[s]);
    Reset(2 * live.size() + 16);
    for (const auto& [k, index] : live) Place(k, index);
  }
  size_t mask_ = 0;
  std::vector<uint32_t> slots_;
  std::vector<std::pair<Key, uint32_t>> keys_;
};
using PositionIndex = IndexOf<vec3, PositionBits>;
// Faces by their three corners, as given.
using FaceIndex = IndexOf<std::array<uint32_t, 3>, CornersBits>;

// Vertices joined where their positions are equal (-0 and 0 as one): each vertex's id,
// numbered in the order positions are first met, and the position of each id.
struct JoinedPositions {
  std::vector<uint32_t> id;
  std::vector<vec3> at;
};
// `position(v)` is the position of vertex v of n.
template <class Position>
JoinedPositions JoinByPosition(size_t n, Position position) {
  JoinedPositions j;
  j.id.resize(n);
  j.at.reserve(n);
  PositionIndex index(n);
  for (size_t v = 0; v < n; ++v) {
    const vec3 p = position(v);
    const vec3 x{p.x + 0.0, p.y + 0.0, p.z + 0.0};
    const auto [id, fresh] = index.Insert(x, static_cast<uint32_t>(j.at.size()));
    if (fresh) j.at.push_back(x);
    j.id[v] = id;
  }
  return j;
}

}  // namespace kernel
