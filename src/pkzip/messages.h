#pragma once

#include <string>

// Writes "pkzip: TEXT" and a line end on standard error. On the system's journal an error line
// begins with the error priority "<3>" and a warning with the warning priority "<4>".
void say_error(const std::string& text);
void say_warning(const std::string& text);
