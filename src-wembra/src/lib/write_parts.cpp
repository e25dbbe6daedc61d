/*
 * Collects the parts of a file under its window and target until the last one releases the whole.
 * Each add either extends the entry or, on a refusal, leaves none behind, so the sender has to
 * begin again at offset 0. One mutex guards the map in all methods.
 */
#include "lib/write_parts.h"

#include <new>

namespace vexa3d {

Result<std::optional<std::string>> WriteParts::add(const std::string& window,
                                                   const std::string& target,
                                                   std::uint64_t offset, std::string part,
                                                   bool last, std::uint64_t limit) {
  using R = Result<std::optional<std::string>>;
  std::lock_guard<std::mutex> lock(mu_);
  const Key key{window, target};
  auto it = held_.find(key);
  if (offset == 0) {
    // A restart drops the old bytes first, so that it does not count against its own window's open
    // writes.
    if (it != held_.end()) {
      held_.erase(it);
    }
    std::size_t open = 0;
    for (const auto& [k, bytes] : held_) open += k.window == window;
    if (open >= kOpenPerWindow) {
      return R::failure("zu viele Speichervorgänge zugleich (höchstens " +
                        std::to_string(kOpenPerWindow) + ")");
    }
    it = held_.emplace(key, std::string()).first;
  } else if (it == held_.end() || it->second.size() != offset) {
    // Parts must join without gap or overlap: with 100 bytes held, offset 100 fits, while 50 or
    // 150 is refused. The count is taken before the entry goes, as the message needs it.
    const std::uint64_t got = it == held_.end() ? 0 : it->second.size();
    if (it != held_.end()) held_.erase(it);
    return R::failure("Teil ab Byte " + std::to_string(offset) + " passt nicht an " +
                      std::to_string(got) + " erhaltene Bytes");
  }
  const std::uint64_t size = offset + part.size();
  if (size > limit) {
    held_.erase(it);
    return R::failure(too_large_text(size, limit));
  }
  // What the window holds in all its writes stays within one file's bound.
  std::uint64_t others = 0;
  // The target's own entry is skipped because `size` already covers it. With a limit of 512 MiB,
  // 400 held in other writes and 120 here are refused together.
  for (const auto& [k, bytes] : held_) {
    if (k.window == window && !(k.target == target)) others += bytes.size();
  }
  if (others + size > limit) {
    held_.erase(it);
    return R::failure("zu viel ungespeichert: " + too_large_text(others + size, limit));
  }
  try {
    if (offset == 0) it->second = std::move(part);
    else it->second.append(part);
  } catch (const std::bad_alloc&) {
    held_.erase(it);
    return R::failure("kein Speicher für " + std::to_string(size) + " Bytes");
  }
  // No value means more parts are expected; an empty file, sent as one empty last part, gives an
  // empty string instead.
  if (!last) return R::success(std::nullopt);
  std::string whole = std::move(it->second);
  held_.erase(it);
  return R::success(std::move(whole));
}

void WriteParts::abandon(const std::string& window, const std::string& target) {
  std::lock_guard<std::mutex> lock(mu_);
  held_.erase(Key{window, target});
}

void WriteParts::drop_window(const std::string& window) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = held_.begin(); it != held_.end();) {
    // erase invalidates the iterator, so the loop goes on from the one it returns.
    if (it->first.window == window) it = held_.erase(it);
    else ++it;
  }
}

std::size_t WriteParts::open() const {
  std::lock_guard<std::mutex> lock(mu_);
  return held_.size();
}

}  // namespace vexa3d
