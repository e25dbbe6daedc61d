// Whether a handed-over file is a design the page can open, told before a
// window is made for it.
#pragma once

#include <optional>
#include <string>

namespace vexa3d {

// Drops one leading UTF-8 byte-order mark from `text`, then says in German
// why the rest is no design: empty, UTF-16 (with or without a mark), not
// UTF-8, not JSON (cut short, or broken at a byte), or JSON without an
// object list. None when it is one. Nothing but the checked structure is
// kept in memory, so a large design costs no second copy.
std::optional<std::string> design_text_problem(std::string& text);

}  // namespace vexa3d
