#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs `program` with `args` and waits for it to end. Unlike the C library's system, it runs no
// shell: the program gets the arguments exactly as they are. The program is looked up on PATH
// (its absolute entries only), then in the directory that holds the running executable, never in
// the current directory; on Windows it is the file of that name with ".exe", and each argument is
// quoted so that the C library's startup code gives it back as it was. It gets this process's
// environment with the variables of `environment`
// ("NAME=value") set. Its standard output goes to the null device; its error output is left as
// it is.
enum class command_status { succeeded, failed, not_found };
command_status system(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment);

}  // namespace platform
