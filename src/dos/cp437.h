#pragma once

#include <string>
#include <string_view>

namespace dos {

// The program's own texts are written in code page 437; this spells them in UTF-8.
std::string cp437_to_utf8(std::string_view text);

}  // namespace dos
