// The two messages a page sends to the shell: a bridge call and a camera
// gate change. Both come from page scripts, so anything may arrive; every
// malformed message is refused here, and nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.h"
#include "lib/whole_file.h"

namespace vexa3d {

// Deeper messages are refused before anything is built from them: the JSON
// library writes and copies values by recursion.
inline constexpr int kMessageDepthLimit = 64;

// Longer messages are refused before they are parsed. The bridge's own
// largest message is an engine request carrying the whole design: a design
// at the document bound with its quotes escaped twice on the way (as text
// in the request, and the request as text in the call), plus the outlines
// the page adds. Whole-file writes go in parts far below this.
inline constexpr std::size_t kMessageSizeLimit = 2 * kDocumentLimit + 32 * 1024 * 1024;
// A gate change is a few dozen bytes.
inline constexpr std::size_t kGateMessageSizeLimit = 4096;

// "Nachricht zu groß: 161 MiB (168820736 Bytes), höchstens 160 MiB"
std::string message_too_large_text(std::size_t size, std::size_t limit = kMessageSizeLimit);

// A bridge call: {"cmd":"...","args":{...},"token":"..."}; missing or null
// args are an empty object.
struct BridgeCall {
  std::string cmd;
  nlohmann::json args;
};
// The refusal text is what the page's promise rejects with. An empty token
// refuses every call.
Result<BridgeCall> parse_bridge_message(std::string_view text, std::string_view token);

// A long call comes in pieces of at most this many UTF-16 units (a few MiB
// as UTF-8), so that no single message holds the main loop for long: WebKit
// hands each one over as a value that only the main loop may turn into
// text, and that copy grows with the piece (pieces twice as long held it
// up to half a second at a load of 85 on 8 cores).
inline constexpr std::size_t kMessagePieceUnits = 1024 * 1024;
// The page sends the next pieces before the shell has answered the earlier
// ones, up to this many at once: a piece's way there and back costs more
// than its copy on a loaded machine, so pieces one after the other made a
// long call take minutes.
inline constexpr int kMessagePiecesInFlight = 4;
// A header line, then that piece of the call's text:
// {"piece":<call number>,"last":true|false,"token":"..."}\n<text>
struct MessagePiece {
  std::uint64_t call = 0;
  bool last = false;
  std::string_view text;  // within the message
};
bool is_message_piece(std::string_view message);
Result<MessagePiece> parse_message_piece(std::string_view message, std::string_view token);

// The page asking for piece `index` of long answer `reply` (long_replies.h):
// {"replyPiece":<reply>,"index":<index>,"token":"..."}
struct ReplyPieceAsk {
  std::uint64_t reply = 0;
  std::size_t index = 0;
};
bool is_reply_piece_ask(std::string_view message);
Result<ReplyPieceAsk> parse_reply_piece_ask(std::string_view message, std::string_view token);

// A gate change: {"token":"...","gate":"camera"|"devices","open":true|false}.
enum class Gate { camera, devices };
struct GateChange {
  Gate gate = Gate::camera;
  bool open = false;
};
Result<GateChange> parse_gate_message(std::string_view text, std::string_view token);

}  // namespace vexa3d
