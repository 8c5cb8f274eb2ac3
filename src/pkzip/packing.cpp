#include "pkzip/packing.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Reads the member on from where it is to its end, handing each piece to `take` and at the end
// an empty one; sets `crc` to the CRC-32 of all of it.
template <typename piece_taker>
outcome read_through(const target& t, const member_file& file, const member_read& in,
                     std::uint32_t& crc, piece_taker take) {
  uLong sum = crc32(0, nullptr, 0);
  char buffer[1 << 16];
  for (;;) {
    int error = 0;
    const std::int64_t got = read_member(in, buffer, sizeof buffer, error);
    if (got < 0) return cannot_read(t, file, error);
    const auto length = static_cast<std::size_t>(got);
    sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(length));
    take(buffer, length);
    if (length == 0) break;
  }
  crc = static_cast<std::uint32_t>(sum);
  return outcome::done;
}

void deflate_into(z_stream& stream, const char* in, std::size_t length, std::string& out) {
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  stream.avail_in = static_cast<uInt>(length);
  const int flush = length == 0 ? Z_FINISH : Z_NO_FLUSH;
  char chunk[1 << 16];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    deflate(&stream, flush);  // cannot fail on a stream set up here and fed this way
    out.append(chunk, sizeof chunk - stream.avail_out);
  } while (stream.avail_out == 0);
}

}  // namespace

outcome pack_member(const target& t, const member_file& file, const member_read& in, int level,
                    packed_member& packed) {
  const member_status status = status_of(in);
  packed.file = &file;
  packed.method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  packed.status = status;
  z_stream stream{};
  if (level != 0 &&
      deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail(t, "not enough memory");
  }
  const outcome read =
      read_through(t, file, in, packed.crc, [&](const char* piece, std::size_t length) {
        packed.size += length;
        if (level == 0) {
          packed.data.append(piece, length);
        } else {
          deflate_into(stream, piece, length, packed.data);
        }
      });
  if (level != 0) deflateEnd(&stream);
  return read;
}

zip_int64_t read_packed(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& member = *static_cast<packed_member*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      member.read_at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t count =
          std::min(static_cast<std::size_t>(length), member.data.size() - member.read_at);
      std::memcpy(data, member.data.data() + member.read_at, count);
      member.read_at += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // Sizes, CRC-32 and method all given: libzip takes the data as it is.
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = member.size;
      st->comp_size = member.data.size();
      st->crc = member.crc;
      st->comp_method = member.method;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
      return sizeof *st;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&member.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&member.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}
