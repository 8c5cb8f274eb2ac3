/*
 * Converts names between UTF-8 and UTF-16, makes paths absolute and maps system error codes to
 * errno values. long_path passes its argument through to_wide before it asks the system for the
 * full path, while from_wide goes the other way and joins the surrogate pairs that to_wide splits.
 * No state is kept between calls.
 */
#include "platform/wide-win32.h"

#include <cerrno>

#include "dos/utf8.h"

namespace platform {

namespace {

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t code = 0;
    const std::size_t length = dos::utf8_character(utf8, code);
    // A byte that begins no character is still consumed, or the loop would never end.
    utf8.remove_prefix(length != 0 ? length : 1);
    if (length == 0) code = 0xFFFD;
    if (code < 0x10000) {
      wide += static_cast<wchar_t>(code);
    } else {
      // U+1F600 leaves 0xF600 after the subtraction: its upper bits, 0x3D, give 0xD83D and its
      // lower ten, 0x200, give 0xDE00.
      wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return wide;
}

std::string from_wide(std::wstring_view wide) {
  std::string utf8;
  utf8.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t code = static_cast<char16_t>(wide[i]);
    if (is_high_surrogate(code) && i + 1 < wide.size() &&
        is_low_surrogate(static_cast<char16_t>(wide[i + 1]))) {
      // The increment skips the low surrogate, which would otherwise be encoded a second time.
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
    }
    dos::append_utf8(utf8, code);
  }
  return utf8;
}

std::wstring long_path(const std::string& path) {
  std::wstring given = to_wide(path.empty() ? "." : path);
  if (given.starts_with(L"\\\\?\\")) return given;
  for (wchar_t& c : given) {
    if (c == L'/') c = L'\\';
  }
  // On success the length returned excludes the terminating null and so is below the buffer's
  // size; when the buffer is too small it is the size needed, null included, and the call is
  // repeated with that.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  // \\server\share\... is \\?\UNC\server\share\...
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

int errno_value(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    default:
      return EIO;
  }
}

}  // namespace platform
