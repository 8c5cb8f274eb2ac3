/*
 * Copies argv's bytes unchanged and defines the POSIX option prefix and example directory.
 */
#include "platform/arguments.h"

namespace platform {

const char option_prefixes[] = "-";
const char example_directory[] = "/sbbs/data/logs/";

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace platform
