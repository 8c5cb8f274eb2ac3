#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>

#include "platform/command.h"
#include "platform/path.h"
#include "platform/wide-win32.h"

namespace platform {

namespace {

bool is_program_file(const std::string& path) {
  const std::wstring wide = long_path(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring environment_variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

std::string executable_directory() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return {};
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::string(split_path(from_wide(self)).directory);
}

// An absolute entry: "C:\..." or "\\server\...". A relative or empty one would name whatever
// directory the run happens to start in.
bool is_absolute(std::string_view entry) {
  return (entry.size() >= 3 && entry[1] == ':' && (entry[2] == '\\' || entry[2] == '/')) ||
         entry.starts_with("\\\\");
}

// Only a program file itself is run: without cmd.exe, nothing else would be. Returns its path as
// PATH or the system gives the folder.
std::string find_program(const std::string& program) {
  const std::string file = program + ".exe";
  const std::string path = from_wide(environment_variable(L"PATH"));
  for (std::string_view rest = path; !rest.empty();) {
    const auto semicolon = rest.find(';');
    const std::string_view entry = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    if (!is_absolute(entry)) continue;
    std::string candidate = join_path(entry, file);
    if (is_program_file(candidate)) return candidate;
  }
  const std::string beside = executable_directory();
  if (beside.empty()) return {};
  std::string candidate = join_path(beside, file);
  if (is_program_file(candidate)) return candidate;
  return {};
}

// `arg` quoted as the C library's startup code reads it back: in double quotes when it is empty
// or holds a blank or a quote, each quote escaped by a backslash, and the backslashes before a
// quote, the closing one too, doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring command_line(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line = quoted(to_wide(program));
  for (const std::string& arg : args) line += L" " + quoted(to_wide(arg));
  return line;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// This process's environment block, with each variable of `environment` set to its value
// there; names are compared without regard to case, as the system compares them.
std::wstring environment_block(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& variable : environment) block += to_wide(variable) + L'\0';
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* at = inherited; at != nullptr && *at != L'\0'; at += wcslen(at) + 1) {
    const std::wstring_view entry = at;
    // Names of the drives' current directories ("=C:") begin with "=".
    const std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
    const bool replaced =
        std::any_of(environment.begin(), environment.end(), [name](const std::string& set) {
          const std::wstring wide = to_wide(set);
          return same_name(wide.substr(0, wide.find(L'=')), name);
        });
    if (!replaced) block += std::wstring(entry) + L'\0';
  }
  if (inherited != nullptr) FreeEnvironmentStringsW(inherited);
  block += L'\0';
  return block;
}

HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return nullptr;
  }
  return copy;
}

// The system's message text for `error`, in UTF-8, without the line end and the period that
// close it, as the C library's strerror texts read; a "%1" in it is the program's `path`.
std::string system_message(DWORD error, const std::string& path) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "Windows error " + std::to_string(error);
  std::wstring_view message(text, length);
  while (!message.empty() && (std::iswspace(message.back()) != 0 || message.back() == L'.')) {
    message.remove_suffix(1);
  }
  std::string utf8 = from_wide(message);
  LocalFree(text);
  // Replaced here, not by FormatMessageW: a message with more inserts would read arguments that
  // are not there.
  for (auto at = utf8.find("%1"); at != std::string::npos; at = utf8.find("%1", at + path.size())) {
    utf8.replace(at, 2, path);
  }
  return utf8;
}

// Starts the program at `file` with its standard output on the null device and this process's
// standard input and error output. Returns ERROR_SUCCESS, or the system's error code of the step
// that failed.
DWORD start(const std::string& file, std::wstring& line, std::wstring& variables,
            PROCESS_INFORMATION& process) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE null_device = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherited, OPEN_EXISTING, 0, nullptr);
  if (null_device == INVALID_HANDLE_VALUE) return GetLastError();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdOutput = null_device;
  startup.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
  // What this run has written on standard output comes before anything of the child's.
  std::fflush(stdout);
  const DWORD error =
      CreateProcessW(long_path(file).c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, variables.data(), nullptr, &startup, &process) != 0
          ? ERROR_SUCCESS
          : GetLastError();
  for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != nullptr) CloseHandle(handle);
  }
  return error;
}

}  // namespace

void note_program_path(std::string_view /*argv0*/) {}

bool program_found(const std::string& program) { return !find_program(program).empty(); }

command_result system(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment) {
  const std::string file = find_program(program);
  if (file.empty()) return {command_status::not_found, {}};
  std::wstring line = command_line(program, args);
  std::wstring variables = environment_block(environment);
  PROCESS_INFORMATION process{};
  const DWORD error = start(file, line, variables, process);
  if (error != ERROR_SUCCESS) return {command_status::not_started, system_message(error, file)};
  CloseHandle(process.hThread);
  DWORD status = 1;
  const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &status) != 0;
  CloseHandle(process.hProcess);
  return {ended && status == 0 ? command_status::succeeded : command_status::failed, {}};
}

}  // namespace platform
