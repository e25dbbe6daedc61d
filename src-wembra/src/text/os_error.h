// Error texts in the form the page sees: "<description> (os error <n>)".
#pragma once

#include <string>

namespace vexa3d {

// The system's description of errno value `err` followed by " (os error <err>)".
std::string os_error_text(int err);

}  // namespace vexa3d
