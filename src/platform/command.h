#pragma once

// Running another program, the archiver, without a shell, and how its run ended.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Tells the lookup beside the running executable where this one was started from, for a system
// that cannot say it otherwise (Linux without /proc): `argv0` is main's argv[0]. Call it at the
// start of main, before anything can change the current directory, against which a relative
// path is read. A bare name (one found on PATH) says nothing and is passed over; Windows asks the
// system and passes over every one.
void note_program_path(std::string_view argv0);

// How a run of a program ended: succeeded, it ended with exit status 0; failed, it ended with
// another status, by a signal, or the wait for it failed; not_found, no program of that name is
// where `system` looks; not_started, the program was found but the system could not start it (an
// interpreter that is missing, a format it cannot run, a failed set-up of the child).
enum class command_status { succeeded, failed, not_found, not_started };

// The outcome of `system`: `reason` is the system's own text for why, in UTF-8, when the status
// is not_started, and empty for the other outcomes.
struct command_result {
  command_status status;
  std::string reason;
};

// True when `system` would find `program` where it looks, as it looks there; whether the system
// can start what it finds is known only once it is started.
bool program_found(const std::string& program);

// Runs `program` with `args` and waits for it to end. Unlike the C library's system, it runs no
// shell: the program gets the arguments exactly as they are. The program is looked up on PATH
// (its absolute entries only), then in the directory that holds the running executable, never in
// the current directory; on Windows it is the file of that name with ".exe", and each argument is
// quoted so that the C library's startup code gives it back as it was. It gets this process's
// environment with the variables of `environment` ("NAME=value") set. This process's standard
// output is flushed first; the program's goes to the null device, and its error output is left
// as it is.
command_result system(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment);

}  // namespace platform
