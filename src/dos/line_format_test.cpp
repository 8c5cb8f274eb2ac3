/*
 * Checks that a line's format and values are matched by type, and that formatting splits the line
 * into own text and values. The matching is tested with static_assert, so a wrong answer stops the
 * build rather than failing a run. The tests at the end run format_line and look at the pieces,
 * including how names and the program's own words differ once they are put in.
 */
#include "dos/line_format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace {

using dos::format_check::format_takes;
using dos::format_check::type_list;
using dos::format_check::values_fit;

// The conversions the program takes, each with a value of its type.
static_assert(format_takes<>("Shelf replaced\a\a\r\n"));
static_assert(format_takes<const char*>("Filed note %s\r\n"));
static_assert(format_takes<char*>("note could not be filed: %s\a\a\r\n"));
static_assert(format_takes<const char*, const char*>("Filed card %s\b\b\b%s\r\n"));
static_assert(format_takes<std::size_t, std::size_t>("Filed %zu note(s); kept %zu"));
// One conversion only: each "%%" is consumed as a pair, so the s after the second is ordinary
// text.
static_assert(format_takes<unsigned>("%u%% of %%s"));
// Conversions the program does not take, as the C library's printf would.
static_assert(!format_takes<int, unsigned>("kept %d of %u"));
static_assert(!format_takes<unsigned long, const char*>("%lu ... %s"));
// Widths are not supported; the 5 itself is taken for the conversion and refused.
static_assert(!format_takes<const char*>("%5s"));
// A "%" with nothing after it is refused before the next character is read.
static_assert(!format_takes<>("100%"));
static_assert(!format_takes<std::size_t>("%z"));
// Values of another type, or of another number, than the conversions take.
static_assert(!format_takes<unsigned>("%s"));
static_assert(!format_takes<const char*>("%u"));
// Types must match exactly; nothing is promoted as it would be in a call to printf.
static_assert(!format_takes<unsigned short>("%zu"));
// Where std::size_t is unsigned itself (on 32-bit systems), both conversions take the one type.
static_assert(std::is_same_v<std::size_t, unsigned> || !format_takes<unsigned>("%zu"));
// Where the two types are one, the first operand is true and the assertion holds without asking
// the format.
static_assert(std::is_same_v<std::size_t, unsigned> || !format_takes<std::size_t>("%u"));
static_assert(!format_takes<const char*>("%s and %s"));
// Too many values are caught by the final count, too few at the conversion that finds none left.
static_assert(!format_takes<const char*, const char*>("%s"));
static_assert(!format_takes<const char*>("no conversion"));

// The values given to a line are of the types it takes, a char* passing for a const char*.
static_assert(values_fit<type_list<const char*, std::size_t>, type_list<char*, std::size_t>>);
// An array, such as a string literal, decays to a pointer before the comparison.
static_assert(values_fit<type_list<const char*>, type_list<const char[4]>>);
static_assert(values_fit<type_list<>, type_list<>>);
static_assert(!values_fit<type_list<std::size_t>, type_list<unsigned short>>);
static_assert(std::is_same_v<std::size_t, unsigned> ||
              !values_fit<type_list<std::size_t>, type_list<unsigned>>);
static_assert(!values_fit<type_list<unsigned>, type_list<int>>);
static_assert(!values_fit<type_list<const char*>, type_list<std::string>>);
// Both types go with %s but are not interchangeable, because a const char* loses its control
// characters and own_words does not.
static_assert(!values_fit<type_list<dos::own_words>, type_list<const char*>>);
// Lists of different lengths fail the constraint of the specialization and fall back to the
// primary template, which is false.
static_assert(!values_fit<type_list<const char*, const char*>, type_list<const char*>>);
static_assert(!values_fit<type_list<>, type_list<unsigned>>);

// Brackets mark the values, so a string comparison also shows where one piece ends and the next
// begins.
std::string pieces(const dos::formatted_text& text) {
  std::string shown;
  for (const dos::text_piece& piece : text)
    shown += (piece.is_value ? "[" : "") + piece.text + (piece.is_value ? "]" : "");
  return shown;
}

TEST(format, puts_each_value_in_a_piece_of_its_own_between_the_own_text) {
  constexpr dos::line_format<const char*, const char*> card("Filed card %s\b\b\b%s\a\r\n");
  // The "%s" inside the value comes out unchanged: only the format is scanned for conversions.
  EXPECT_EQ(pieces(format_line(card, "01%s.log", "lol")), "Filed card [01%s.log]\b\b\b[lol]\a\r\n");
  constexpr dos::line_format<std::size_t, std::size_t> summary(
      "\r\nFiled %zu note(s); kept %zu\r\n");
  EXPECT_EQ(pieces(format_line(summary, std::size_t{4000000000}, std::size_t{0})),
            "\r\nFiled [4000000000] note(s); kept [0]\r\n");
  constexpr dos::line_format<unsigned, const char*, const char*> mixed("%u%%|%s|%s");
  // An empty value still gets its piece, shown as "[]".
  EXPECT_EQ(pieces(format_line(mixed, 65535u, "", "\xE2\x88\x99")), "[65535]%|[]|[\xE2\x88\x99]");
  constexpr dos::line_format<> status("Sorting notes\r");
  EXPECT_EQ(pieces(format_line(status)), "Sorting notes\r");
  constexpr dos::line_format<> empty("");
  // Own text gets a piece only when there is a character to put in it, so an empty format gives
  // none.
  EXPECT_TRUE(format_line(empty).empty());
  constexpr dos::line_format<const char*, const char*> two("%s: %s");
  const dos::formatted_text text = format_line(two, "a", "b");
  // Likewise there is no empty piece before the first value or after the last.
  ASSERT_EQ(text.size(), 3U);
  EXPECT_TRUE(text[0].is_value);
  EXPECT_FALSE(text[1].is_value);
  EXPECT_TRUE(text[2].is_value);
}

TEST(format, a_name_makes_no_line_of_its_own_and_the_programs_own_words_keep_their_line_ends) {
  constexpr dos::line_format<const char*, dos::own_words> line("Filed note %s\r\n%s");
  const dos::formatted_text text =
      format_line(line, "01\a\r\n<3>\xC2\x85.LOG", dos::own_words{"usage\n\n"});
  EXPECT_EQ(pieces(text),
            "Filed note [01???"
            "<3>?.LOG]\r\n[usage\n\n]");
  static_assert(format_takes<dos::own_words, const char*>("%s%s"));
  static_assert(!format_takes<dos::own_words>("%u"));
}

}  // namespace
