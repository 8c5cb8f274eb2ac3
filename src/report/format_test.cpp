/*
 * Checks line formatting at two times: while compiling, which formats format_takes accepts for
 * which value types; when run, how format_line splits a line into own text and values, and what
 * log_form makes of the pieces. The pieces helper shows a split as one string with each value in
 * brackets, so that a border in the wrong place fails a comparison.
 */
#include "report/format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace {

using format_check::format_takes;

// The conversions the program takes, each with a value of its type.
static_assert(format_takes<>("Log directory replaced during the run\a\a\r\n"));
static_assert(format_takes<const char*>("Removed logfile %s\r\n"));
static_assert(format_takes<char*>("pkzip could not be run: %s\a\a\r\n"));
static_assert(format_takes<const char*, const char*>("Removed logon list file %s\b\b\b%s\r\n"));
static_assert(format_takes<std::size_t, std::size_t>("Removed %zu day(s) of logs; kept %zu"));
// Only "%u" takes a value here: each "%%" is a percent sign, which leaves the last "s" as plain
// text.
static_assert(format_takes<unsigned>("%u%% of %%s"));
// Conversions the program does not take, as the C library's printf would.
static_assert(!format_takes<int, unsigned>("kept %d of %u"));
// Refused for its "%lu", even where unsigned long is the same type as std::size_t.
static_assert(!format_takes<unsigned long, const char*>("%lu ... %s"));
static_assert(!format_takes<const char*>("%5s"));
// format_pieces takes the character after a "%" without looking for the end of the format, so a
// format that breaks off there has to be refused here.
static_assert(!format_takes<>("100%"));
static_assert(!format_takes<std::size_t>("%z"));
// Values of another type, or of another number, than the conversions take.
static_assert(!format_takes<unsigned>("%s"));
static_assert(!format_takes<const char*>("%u"));
// The type must match exactly; an unsigned short is not widened to fit.
static_assert(!format_takes<unsigned short>("%zu"));
// Where std::size_t is unsigned itself (on 32-bit systems), both conversions take the one type.
static_assert(std::is_same_v<std::size_t, unsigned> || !format_takes<unsigned>("%zu"));
static_assert(std::is_same_v<std::size_t, unsigned> || !format_takes<std::size_t>("%u"));
// With more conversions than values, format_pieces would read past the last value.
static_assert(!format_takes<const char*>("%s and %s"));
static_assert(!format_takes<const char*, const char*>("%s"));
static_assert(!format_takes<const char*>("no conversion"));

// Two own texts side by side would look like one here, so the number of pieces needs a check of
// its own.
std::string pieces(const dos::formatted_text& text) {
  std::string shown;
  for (const dos::text_piece& piece : text)
    shown += (piece.is_value ? "[" : "") + piece.text + (piece.is_value ? "]" : "");
  return shown;
}

TEST(format, puts_each_value_in_a_piece_of_its_own_between_the_own_text) {
  // The "%s" inside the first value stays as it is, since only the format is searched for
  // conversions.
  EXPECT_EQ(pieces(format_line("Removed logon list file %s\b\b\b%s\a\r\n", "01%s.log", "lol")),
            "Removed logon list file [01%s.log]\b\b\b[lol]\a\r\n");
  // 4000000000 is too large for a signed 32-bit number but fits a 32-bit std::size_t, so the case
  // holds on such systems too.
  EXPECT_EQ(pieces(format_line("\r\nRemoved %zu day(s) of logs; kept %zu\r\n",
                               std::size_t{4000000000}, std::size_t{0})),
            "\r\nRemoved [4000000000] day(s) of logs; kept [0]\r\n");
  // An empty value still gets its piece, "[]", and the sign from "%%" joins the "|" after it in
  // one own text.
  EXPECT_EQ(pieces(format_line("%u%%|%s|%s", 65535u, "", "\xE2\x88\x99")),
            "[65535]%|[]|[\xE2\x88\x99]");
  EXPECT_EQ(pieces(format_line("Retrieving filenames\r")), "Retrieving filenames\r");
  EXPECT_TRUE(format_line("").empty());
  const dos::formatted_text text = format_line("%s: %s", "a", "b");
  // No empty own text is put before the first value or after the last: the pieces are "a", ": "
  // and "b".
  ASSERT_EQ(text.size(), 3U);
  EXPECT_TRUE(text[0].is_value);
  EXPECT_FALSE(text[1].is_value);
  EXPECT_TRUE(text[2].is_value);
}

TEST(format, a_name_makes_no_line_of_its_own_and_the_programs_own_words_keep_their_line_ends) {
  const dos::formatted_text text =
      format_line("Removed logfile %s\r\n%s", "01\a\r\n<3>\xC2\x85.LOG", own_words{"usage\n\n"});
  EXPECT_EQ(pieces(text),
            "Removed logfile [01???"
            "<3>?.LOG]\r\n[usage\n\n]");
  EXPECT_EQ(log_form(text),
            "Removed logfile 01???"
            "<3>?.LOG\nusage\n\n");
  static_assert(format_takes<own_words, const char*>("%s%s"));
  static_assert(!format_takes<own_words>("%u"));
}

TEST(format, the_log_form_leaves_the_own_texts_bells_out_and_ends_its_lines_in_line_feeds) {
  const struct {
    dos::formatted_text text;
    const char* want;
  } cases[] = {
      {format_line("Removed logfile %s\r\n", "010126.LOG"), "Removed logfile 010126.LOG\n"},
      {format_line("Error removing logfile %s\a\a\r\n", "010126.LOG"),
       "Error removing logfile 010126.LOG\n"},
      {format_line("Removed logon list file %s\b\b\b%s\r\n", "010126.log", "lol"),
       "Removed logon list file 010126.log\b\b\blol\n"},
      {format_line("\r\nRemoved %zu day(s) of logs; kept %zu\r\n", std::size_t{3}, std::size_t{1}),
       "\nRemoved 3 day(s) of logs; kept 1\n"},
      {format_line("For Use With %s Bulletin Board Systems\r\n\n", "Synchronet"),
       "For Use With Synchronet Bulletin Board Systems\n\n"},
      {format_line("Tevrask v%s \xF9 ", "1.15"), "Tevrask v1.15 \xF9 "},
      // A carriage return alone stays, and so does each byte of a value.
      {format_line("a\rb\r"), "a\rb\r"},
      {format_line("Removed logfile %s\r\n", "01\xC3\xA9.LOG"), "Removed logfile 01\xC3\xA9.LOG\n"},
      // A value between a carriage return and a line feed keeps them apart.
      {format_line("\r%s\n", ""), "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_form(c.text), c.want) << c.want;
}

}  // namespace
