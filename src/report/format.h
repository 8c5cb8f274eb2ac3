#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a string of whatever length the text needs.
std::string vformat(const char* format, va_list args);
