#include "platform/command-posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/command.h"
#include "platform/path.h"

extern char** environ;

namespace platform {

namespace {

// The running executable as main's argv[0] named it, resolved at the start; empty when it did
// not name a path.
std::string noted_program;

bool is_executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string executable_directory() {
  const std::string self = running_program();
  return std::string(split_path(self.empty() ? noted_program : self).directory);
}

// A relative or empty PATH entry would name whatever directory the run happens to start in.
std::string find_program(const std::string& program) {
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path != nullptr ? path : ""; !rest.empty();) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (!entry.starts_with('/')) continue;
    std::string candidate = join_path(entry, program);
    if (is_executable(candidate)) return candidate;
  }
  const std::string beside = executable_directory();
  if (beside.empty()) return {};
  std::string candidate = join_path(beside, program);
  if (is_executable(candidate)) return candidate;
  return {};
}

// This process's environment, with each variable of `environment` set to its value there.
std::vector<std::string> child_environment(const std::vector<std::string>& environment) {
  std::vector<std::string> variables(environment);
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view inherited = *variable;
    const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced =
        std::any_of(environment.begin(), environment.end(),
                    [name](const std::string& set) { return set.starts_with(name); });
    if (!replaced) variables.emplace_back(inherited);
  }
  return variables;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> list;
  list.reserve(words.size() + 1);
  for (std::string& word : words) list.push_back(word.data());
  list.push_back(nullptr);
  return list;
}

// The child starts with its standard output on the null device, and with the signals that this
// run catches or ignores at their defaults. Returns 0 or the errno value of the step that failed.
int set_up_child(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes) {
  int error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (error != 0) return error;
  // sigemptyset and sigaddset fail only for a number that is no signal, and these are the
  // system's own.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  return error;
}

// Returns 0 or the errno value of the step that failed. posix_spawn returns the child's own
// failures too, of its set-up and of its exec (glibc waits for the exec, and runs no shell for a
// file that is not a program), so none of them looks like a program that failed.
int spawn(const std::string& file, std::vector<char*>& argv, std::vector<char*>& envp, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return error;
  posix_spawnattr_t attributes;
  error = posix_spawnattr_init(&attributes);
  if (error == 0) {
    error = set_up_child(actions, attributes);
    if (error == 0) {
      error = posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), envp.data());
    }
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace

void note_program_path(std::string_view argv0) {
  if (argv0.find('/') == std::string_view::npos) return;
  // As running_program names it: absolute, its symbolic links resolved, so that the directory is
  // the one that really holds the executable.
  char* resolved = realpath(std::string(argv0).c_str(), nullptr);
  if (resolved == nullptr) return;
  noted_program = resolved;
  std::free(resolved);
}

bool program_found(const std::string& program) { return !find_program(program).empty(); }

command_result system(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment) {
  const std::string file = find_program(program);
  if (file.empty()) return {command_status::not_found, {}};
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(words);
  std::vector<std::string> variables = child_environment(environment);
  std::vector<char*> envp = pointers(variables);

  // What this run has written on standard output comes before anything of the child's.
  std::fflush(stdout);
  pid_t pid = 0;
  const int error = spawn(file, argv, envp, pid);
  if (error != 0) return {command_status::not_started, std::strerror(error)};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {command_status::failed, {}};
  }
  const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return {succeeded ? command_status::succeeded : command_status::failed, {}};
}

}  // namespace platform
