#include "pkzip/packing.h"

#include <algorithm>

namespace {

// How much of a member one read takes, and how much of its compressed data one write puts.
constexpr std::size_t piece_size = std::size_t{1} << 16;

// Writes the `length` bytes of `data` into the scratch file after what the member put there.
outcome put_in_scratch(packed_member& packed, const char* data, std::size_t length) {
  int error = 0;
  if (!write_copy(*packed.scratch, packed.at + packed.compressed_size, data, length, error)) {
    return cannot_write(*packed.t, error);
  }
  packed.compressed_size += length;
  return outcome::done;
}

// Compresses the `length` bytes of `data` on `z`'s stream into the scratch file, all that the
// stream gives for them when `last` ends it.
outcome deflate_into_scratch(packed_member& packed, z_stream& z, char* data, std::size_t length,
                             bool last, char* out) {
  z.next_in = reinterpret_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(length);
  do {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = piece_size;
    // Cannot fail on a stream set up here and fed this way.
    deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    if (const outcome put = put_in_scratch(packed, out, piece_size - z.avail_out);
        put != outcome::done) {
      return put;
    }
  } while (z.avail_out == 0);
  return outcome::done;
}

zip_int64_t failure(packed_member& member, int code, int error) {
  zip_error_set(&member.error, code, error);
  return -1;
}

// Fills `data` with the member's data as it is in the scratch file, on from libzip's last read;
// fewer bytes only at its end.
zip_int64_t read_data(packed_member& member, void* data, zip_uint64_t length) {
  const std::uint64_t wanted = std::min(length, member.compressed_size - member.offset);
  if (wanted == 0) return 0;
  int error = 0;
  const std::int64_t got =
      read_copy(*member.scratch, member.at + member.offset, data, wanted, error);
  if (got < 0) {
    member.result = cannot_write(*member.t, error);
    return failure(member, ZIP_ER_READ, error);
  }
  member.offset += static_cast<std::uint64_t>(got);
  return got;
}

zip_int64_t stat_packed(const packed_member& member, void* data) {
  auto* st = static_cast<zip_stat_t*>(data);
  zip_stat_init(st);
  st->comp_method = member.method;
  st->size = member.size;
  st->crc = member.crc;
  st->valid |= ZIP_STAT_COMP_METHOD | ZIP_STAT_SIZE | ZIP_STAT_CRC;
  return sizeof *st;
}

zip_int64_t call_packed(packed_member& member, void* data, zip_uint64_t length,
                        zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
      member.offset = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return read_data(member, data, length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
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

packer::~packer() {
  if (deflating) deflateEnd(&stream);
}

outcome pack_member(const target& t, const member_file& file, const member_read& in, packer& p,
                    packed_member& packed) {
  packed = {&t,
            &file,
            status_of(in),
            p.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
            &p.scratch,
            p.end,
            0,
            0,
            static_cast<std::uint32_t>(crc32(0, nullptr, 0))};
  if (!p.piece) p.piece.reset(new char[piece_size]);
  if (p.level != 0 && !p.out) p.out.reset(new char[piece_size]);
  if (p.level != 0) {
    const bool ready = p.deflating ? deflateReset(&p.stream) == Z_OK
                                   : deflateInit2(&p.stream, p.level, Z_DEFLATED, -MAX_WBITS, 8,
                                                  Z_DEFAULT_STRATEGY) == Z_OK;
    p.deflating = p.deflating || ready;
    if (!ready) return fail(t, messages::out_of_memory);
  }
  for (bool last = false; !last;) {
    const std::uint64_t wanted =
        std::min<std::uint64_t>(piece_size, packed.status.size - packed.size);
    std::int64_t got = 0;
    if (wanted > 0) {
      int error = 0;
      got = read_member(in, p.piece.get(), wanted, error);
      if (got < 0) return cannot_read(t, file, error);
    }
    const auto length = static_cast<std::size_t>(got);
    packed.crc = static_cast<std::uint32_t>(crc32(
        packed.crc, reinterpret_cast<const Bytef*>(p.piece.get()), static_cast<uInt>(length)));
    packed.size += length;
    last = length == 0;
    const outcome put = p.level == 0 ? put_in_scratch(packed, p.piece.get(), length)
                                     : deflate_into_scratch(packed, p.stream, p.piece.get(), length,
                                                            last, p.out.get());
    if (put != outcome::done) return put;
  }
  p.end += packed.compressed_size;
  return outcome::done;
}

zip_int64_t read_packed(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  return call_packed(*static_cast<packed_member*>(state), data, length, command);
}
