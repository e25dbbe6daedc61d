/*
 * Cuts a long text into pieces on character boundaries and hands them out by index, in whatever
 * order they are asked for. keep records only where the pieces start, and take returns a view into
 * the shared text, so a Piece stays readable after its answer is erased. Lapsed answers go at the
 * next keep or take; until then waiting() still counts them.
 */
#include "lib/long_replies.h"

#include <algorithm>

namespace vexa3d {

std::vector<std::size_t> utf8_piece_starts(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> starts;
  // With a limit of zero `end` would start out equal to `at`; one gives each character its own
  // piece.
  if (limit == 0) limit = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    starts.push_back(at);
    // "aäb" is four bytes, and a limit of 2 puts the first cut on the second byte of "ä". The cut
    // moves back to 1, the next piece takes both bytes of "ä", and the starts are 0, 1 and 3.
    std::size_t end = std::min(at + limit, text.size());
    // Back to the lead byte of the character the cut would fall in.
    while (end < text.size() && end > at &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    if (end == at) {
      // One character longer than the limit: all of it.
      end = at + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    at = end;
  }
  return starts;
}

LongReplies::LongReplies(Now now, std::size_t piece_bytes)
    : now_(std::move(now)), piece_bytes_(piece_bytes) {}

void LongReplies::drop_lapsed() {
  const auto t = now_();
  for (auto it = replies_.begin(); it != replies_.end();) {
    if (it->second.until <= t) it = replies_.erase(it);
    else ++it;
  }
}

Result<LongReplies::Announce> LongReplies::keep(std::shared_ptr<const std::string> text) {
  using R = Result<Announce>;
  drop_lapsed();
  if (replies_.size() >= kWaiting) {
    return R::failure("schon " + std::to_string(replies_.size()) +
                      " lange Antworten warten auf die Seite");
  }
  Waiting w;
  w.starts = utf8_piece_starts(*text, piece_bytes_);
  w.taken.assign(w.starts.size(), false);
  w.left = w.starts.size();
  w.until = now_() + kLapse;
  Announce a;
  a.id = next_id_++;
  a.pieces = w.starts.size();
  // Has to be read before `text` is moved from below.
  a.size = text->size();
  w.text = std::move(text);
  // An empty answer has no pieces and nothing to wait for.
  if (w.left > 0) replies_.emplace(a.id, std::move(w));
  return R::success(a);
}

Result<LongReplies::Piece> LongReplies::take(std::uint64_t id, std::size_t index) {
  using R = Result<Piece>;
  drop_lapsed();
  auto it = replies_.find(id);
  if (it == replies_.end()) return R::failure("Antwort nicht mehr vorhanden");
  Waiting& w = it->second;
  if (index >= w.starts.size() || w.taken[index]) {
    replies_.erase(it);
    return R::failure("Stück " + std::to_string(index) + " der Antwort nicht vorhanden");
  }
  const std::size_t begin = w.starts[index];
  // The last piece has no following start and runs to the end of the text.
  const std::size_t end = index + 1 < w.starts.size() ? w.starts[index + 1] : w.text->size();
  Piece p;
  p.text = w.text;
  p.bytes = std::string_view(*w.text).substr(begin, end - begin);
  w.taken[index] = true;
  // Comes last because `w` refers into the entry erased here; `p` already holds its own share of
  // the text.
  if (--w.left == 0) replies_.erase(it);
  return R::success(std::move(p));
}

std::vector<std::shared_ptr<const std::string>> LongReplies::clear() {
  std::vector<std::shared_ptr<const std::string>> texts;
  for (auto& [id, w] : replies_) texts.push_back(std::move(w.text));
  replies_.clear();
  return texts;
}

}  // namespace vexa3d
