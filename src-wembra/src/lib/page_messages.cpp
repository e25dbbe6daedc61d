/*
 * Turns text sent by a page into typed values or a refusal text. The parsers share one sequence:
 * parse_object bounds size and depth, token_matches compares the token, and only then are the
 * other fields looked up and checked for type. is_message_piece and is_reply_piece_ask look at the
 * leading bytes alone, which is enough to pick a parser but says nothing about the rest of the
 * message. For a piece only the header line is parsed; the text behind it is passed on as it came.
 */
#include "lib/page_messages.h"

#include <new>

namespace vexa3d {

namespace {

using nlohmann::json;

constexpr const char* kNotOwnPage = "Aufruf nur aus der eigenen Seite";

// The parsed object, or the refusal: too long, too deep, or else `not_object`.
Result<json> parse_object(std::string_view text, std::size_t limit, const char* not_object) {
  if (text.size() > limit) return Result<json>::failure(message_too_large_text(text.size(), limit));
  bool too_deep = false;
  // Containers past the limit are dropped as they start, so nothing deep is
  // ever built; the parser itself keeps its nesting on the heap.
  const json::parser_callback_t depth_limit = [&too_deep](int depth, json::parse_event_t event, json&) {
    // The outermost container starts at depth 0, so 64 nested levels pass and the 65th sets the
    // flag.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMessageDepthLimit) {
      too_deep = true;
      return false;
    }
    return true;
  };
  json parsed;
  try {
    // The last argument turns parse exceptions off, so malformed text yields a discarded value,
    // tested below. Running out of memory still throws, hence the catch.
    parsed = json::parse(text.begin(), text.end(), depth_limit, false);
  } catch (const std::bad_alloc&) {
    return Result<json>::failure("Nachricht zu groß für den Speicher");
  }
  // Tested before the result, since dropping an inner container can leave an outer object that
  // looks complete.
  if (too_deep) {
    return Result<json>::failure("Nachricht tiefer verschachtelt als " +
                                 std::to_string(kMessageDepthLimit) + " Ebenen");
  }
  if (parsed.is_discarded() || !parsed.is_object()) return Result<json>::failure(not_object);
  return Result<json>::success(std::move(parsed));
}

bool token_matches(const json& m, std::string_view token) {
  const auto it = m.find("token");
  // is_string has to come before get_ref, which throws on a value of another type.
  return !token.empty() && it != m.end() && it->is_string() &&
         it->get_ref<const std::string&>() == token;
}

}  // namespace

std::string message_too_large_text(std::size_t size, std::size_t limit) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // The size is rounded up so that a message just over the limit does not read as equal to it:
  // 167772161 bytes, one more than 160 MiB, shows as 161 MiB.
  return "Nachricht zu groß: " + std::to_string((size + kMiB - 1) / kMiB) + " MiB (" +
         std::to_string(size) + " Bytes), höchstens " + std::to_string(limit / kMiB) + " MiB";
}

bool is_message_piece(std::string_view message) {
  // Compares bytes, so a space after the brace or another key in front means the message is not
  // taken for a piece.
  return message.substr(0, 9) == "{\"piece\":";
}

Result<MessagePiece> parse_message_piece(std::string_view message, std::string_view token) {
  using R = Result<MessagePiece>;
  // JSON strings cannot hold a raw newline, so the first one ends a header written on one line,
  // whatever the text after it contains.
  const auto end = message.find('\n');
  // The header is a few dozen bytes; a longer one is no header.
  if (end == std::string_view::npos || end > 256) return R::failure("ungueltiges Stück eines Aufrufs");
  auto parsed = parse_object(message.substr(0, end), 256, "ungueltiges Stück eines Aufrufs");
  if (!parsed.ok()) return R::failure(parsed.error());
  const json& m = parsed.value();
  if (!token_matches(m, token)) return R::failure(kNotOwnPage);
  const auto call = m.find("piece");
  const auto last = m.find("last");
  // The unsigned test keeps the conversion below exact: 3 passes, while -1 and 3.0 are refused.
  if (call == m.end() || !call->is_number_unsigned() || last == m.end() || !last->is_boolean()) {
    return R::failure("ungueltiges Stück eines Aufrufs");
  }
  MessagePiece piece;
  piece.call = call->get<std::uint64_t>();
  piece.last = last->get<bool>();
  // A view into `message`, whose buffer must outlive the piece. If the newline is the last byte,
  // end + 1 equals the size, which substr accepts, and the text is empty.
  piece.text = message.substr(end + 1);
  return R::success(piece);
}

bool is_reply_piece_ask(std::string_view message) {
  return message.substr(0, 14) == "{\"replyPiece\":";
}

Result<ReplyPieceAsk> parse_reply_piece_ask(std::string_view message, std::string_view token) {
  using R = Result<ReplyPieceAsk>;
  // A few dozen bytes; a longer one is no such ask.
  if (message.size() > 256) return R::failure("ungueltige Frage nach einem Stück der Antwort");
  auto parsed = parse_object(message, 256, "ungueltige Frage nach einem Stück der Antwort");
  if (!parsed.ok()) return R::failure(parsed.error());
  const json& m = parsed.value();
  if (!token_matches(m, token)) return R::failure(kNotOwnPage);
  const auto reply = m.find("replyPiece");
  const auto index = m.find("index");
  // Only the types are checked here; whether such a reply and index exist is for LongReplies::take
  // to decide.
  if (reply == m.end() || !reply->is_number_unsigned() || index == m.end() ||
      !index->is_number_unsigned()) {
    return R::failure("ungueltige Frage nach einem Stück der Antwort");
  }
  ReplyPieceAsk ask;
  ask.reply = reply->get<std::uint64_t>();
  ask.index = index->get<std::size_t>();
  return R::success(ask);
}

Result<BridgeCall> parse_bridge_message(std::string_view text, std::string_view token) {
  using R = Result<BridgeCall>;
  // Text that is no JSON object gets the same refusal as a wrong token.
  auto parsed = parse_object(text, kMessageSizeLimit, kNotOwnPage);
  if (!parsed.ok()) return R::failure(parsed.error());
  json& m = parsed.value();
  if (!token_matches(m, token)) return R::failure(kNotOwnPage);
  const auto cmd = m.find("cmd");
  if (cmd == m.end() || !cmd->is_string()) return R::failure("ungueltiger Aufruf");
  BridgeCall call;
  call.cmd = cmd->get<std::string>();
  const auto args = m.find("args");
  if (args == m.end() || args->is_null()) {
    call.args = json::object();
  } else if (args->is_object()) {
    // Moved, not copied, as the arguments can be nearly as large as the message; `m` is not read
    // after this.
    call.args = std::move(*args);
  } else {
    return R::failure("ungueltiger Aufruf: Argumente sind kein Objekt");
  }
  return R::success(std::move(call));
}

Result<GateChange> parse_gate_message(std::string_view text, std::string_view token) {
  using R = Result<GateChange>;
  auto parsed = parse_object(text, kGateMessageSizeLimit, "keine JSON-Nachricht");
  if (!parsed.ok()) return R::failure(parsed.error());
  const json& m = parsed.value();
  if (!token_matches(m, token)) return R::failure("falsches Token");
  GateChange change;
  const auto gate = m.find("gate");
  // Comparing a JSON value of another type with a string gives false, so a gate of 5 ends in the
  // refusal without a type check.
  if (gate != m.end() && *gate == "camera") change.gate = Gate::camera;
  else if (gate != m.end() && *gate == "devices") change.gate = Gate::devices;
  else return R::failure("unbekanntes Tor");
  const auto open = m.find("open");
  // A missing `open` is refused and not read as false, so a malformed message changes no gate.
  if (open == m.end() || !open->is_boolean()) return R::failure("open fehlt oder ist kein Boolean");
  change.open = open->get<bool>();
  return R::success(change);
}

}  // namespace vexa3d
