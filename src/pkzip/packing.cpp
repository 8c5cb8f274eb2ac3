#include "pkzip/packing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// How much of a member one read takes.
constexpr std::size_t piece_size = std::size_t{1} << 16;

zip_int64_t failure(packed_member& member, int code, int error) {
  zip_error_set(&member.error, code, error);
  return -1;
}

void let_go(packed_member& member) {
  if (member.deflating) deflateEnd(&member.stream);
  member.deflating = false;
  member.in.reset();
  member.piece.reset();
}

// Opens the member again for libzip's read of it: the same file that was opened before, whose
// status the entry holds.
zip_int64_t open_packed(packed_member& member) {
  member_read in;
  member.result = open_member(*member.t, *member.file, in);
  if (member.result == outcome::done && identity_of(in) != member.identity) {
    member.result = outcome::retry;
  }
  if (member.result != outcome::done) return failure(member, ZIP_ER_OPEN, 0);
  member.piece.reset(new (std::nothrow) char[piece_size]);
  member.stream = z_stream{};
  member.deflating = member.piece && member.level != 0 &&
                     deflateInit2(&member.stream, member.level, Z_DEFLATED, -MAX_WBITS, 8,
                                  Z_DEFAULT_STRATEGY) == Z_OK;
  if (!member.piece || (member.level != 0 && !member.deflating)) {
    member.result = fail(*member.t, messages::out_of_memory);
    return failure(member, ZIP_ER_MEMORY, 0);
  }
  member.in = std::move(in);
  member.input_ended = member.ended = false;
  member.size = 0;
  member.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  return 0;
}

// Reads the member's next piece, of what it held when it was opened, for the stream's input.
bool read_piece(packed_member& member) {
  const std::uint64_t wanted =
      std::min<std::uint64_t>(piece_size, member.status.size - member.size);
  std::int64_t got = 0;
  if (wanted > 0) {
    int error = 0;
    got = read_member(member.in, member.piece.get(), wanted, error);
    if (got < 0) {
      member.result = cannot_read(*member.t, *member.file, error);
      failure(member, ZIP_ER_READ, error);
      return false;
    }
  }
  const auto* const bytes = reinterpret_cast<Bytef*>(member.piece.get());
  const auto length = static_cast<uInt>(got);
  member.crc = static_cast<std::uint32_t>(crc32(member.crc, bytes, length));
  member.size += length;
  member.stream.next_in = const_cast<Bytef*>(bytes);
  member.stream.avail_in = length;
  member.input_ended = length == 0;
  return true;
}

// Fills `data` with the member's data as it goes into the archive, read on as needed; fewer bytes
// only at its end.
zip_int64_t read_data(packed_member& member, void* data, zip_uint64_t length) {
  z_stream& stream = member.stream;
  stream.next_out = static_cast<Bytef*>(data);
  stream.avail_out = static_cast<uInt>(std::min<zip_uint64_t>(length, UINT_MAX));
  const uInt asked = stream.avail_out;
  while (stream.avail_out > 0 && !member.ended) {
    if (stream.avail_in == 0 && !member.input_ended && !read_piece(member)) return -1;
    if (member.deflating) {
      // Cannot fail on a stream set up here and fed this way.
      member.ended = deflate(&stream, member.input_ended ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_END;
    } else {
      const uInt count = std::min(stream.avail_in, stream.avail_out);
      std::memcpy(stream.next_out, stream.next_in, count);
      stream.next_in += count;
      stream.avail_in -= count;
      stream.next_out += count;
      stream.avail_out -= count;
      member.ended = member.input_ended && stream.avail_in == 0;
    }
  }
  return asked - stream.avail_out;
}

zip_int64_t stat_packed(const packed_member& member, void* data) {
  auto* st = static_cast<zip_stat_t*>(data);
  zip_stat_init(st);
  st->comp_method = member.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  st->size = member.ended ? member.size : member.status.size;
  st->valid |= ZIP_STAT_COMP_METHOD | ZIP_STAT_SIZE;
  if (member.ended) {
    st->crc = member.crc;
    st->valid |= ZIP_STAT_CRC;
  }
  return sizeof *st;
}

zip_int64_t call_packed(packed_member& member, void* data, zip_uint64_t length,
                        zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return open_packed(member);
    case ZIP_SOURCE_READ:
      return read_data(member, data, length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      let_go(member);
      return 0;
    case ZIP_SOURCE_STAT:
      return stat_packed(member, data);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&member.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return failure(member, ZIP_ER_OPNOTSUPP, 0);
  }
}

}  // namespace

packed_member pack_member(const target& t, const member_file& file, const member_read& in,
                          int level) {
  return {&t, &file, status_of(in), identity_of(in), level};
}

zip_int64_t read_packed(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& member = *static_cast<packed_member*>(state);
  // Called by libzip's C code, through which no exception may pass.
  try {
    return call_packed(member, data, length, command);
  } catch (const std::bad_alloc&) {
    member.result = fail(*member.t, messages::out_of_memory);
    return failure(member, ZIP_ER_MEMORY, 0);
  }
}
