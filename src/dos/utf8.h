#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dos {

// The length in bytes of the UTF-8 character at the start of `text`, its code point put in
// `code`; 0 when the text does not begin with a whole character in its shortest form. The
// encodings of surrogates count as characters, so that a name that holds a lone surrogate, as
// Windows allows, keeps it.
std::size_t utf8_character(std::string_view text, char32_t& code);

// Appends the UTF-8 encoding of `code`, a surrogate's too.
void append_utf8(std::string& out, char32_t code);

}  // namespace dos
