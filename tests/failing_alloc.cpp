// Makes the allocations of the ZIP library and of zlib fail in the program that preloads it
// (LD_PRELOAD), for the fault tests: libzip's and zlib's own allocations are small and come from
// memory that the C library already holds, so no failing brk or mmap call reaches them.
//   FAILING_ALLOC_FROM=N   the Nth allocation made by libzip or zlib, and every one after it,
//                          fails (a null pointer, errno ENOMEM); the others are the C library's.
// Unset, nothing fails. Only for glibc, whose allocator it calls by its own names.

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
}

namespace {

// The number of the first allocation to fail, 0 for none; read at the first allocation.
long first_failing() {
  static const long from = [] {
    const char* const text = std::getenv("FAILING_ALLOC_FROM");
    return text == nullptr ? 0L : std::strtol(text, nullptr, 10);
  }();
  return from;
}

// True when the allocation called from `caller` is libzip's or zlib's, and is to fail.
bool fails(const void* caller) {
  static long made = 0;
  if (first_failing() <= 0) return false;
  Dl_info info;
  if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return false;
  if (std::strstr(info.dli_fname, "/libzip.so") == nullptr &&
      std::strstr(info.dli_fname, "/libz.so") == nullptr) {
    return false;
  }
  if (++made < first_failing()) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return fails(__builtin_return_address(0)) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  return fails(__builtin_return_address(0)) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* old, std::size_t size) {
  return fails(__builtin_return_address(0)) ? nullptr : __libc_realloc(old, size);
}

}  // extern "C"
