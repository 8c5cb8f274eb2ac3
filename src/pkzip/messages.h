#pragma once

// Every line that pkzip says, one entry each, and how it is said: its errors and warnings on
// standard error, the files it adds on standard output, and its stop. The words of a line are
// changed here, and nowhere else in the code.

#include <string>

#include "dos/line_format.h"
#include "platform/standard_streams.h"

// A line of pkzip: its format (dos/line_format.h), whole with its line end, the standard stream it
// goes on, and its severity, which alone decides its priority on the system's journal. pkzip
// writes no colours: both streams take plain text.
template <typename... values>
struct message {
  consteval message(dos::line_format<values...> format, platform::stream stream,
                    dos::severity severity)
      : format(format), stream(stream), severity(severity) {}
  dos::line_format<values...> format;
  platform::stream stream;
  dos::severity severity;
};

namespace messages {

using dos::severity;
inline constexpr platform::stream out = platform::stream::standard_output;
inline constexpr platform::stream err = platform::stream::standard_error;

// The command line, and the usage text after each of its errors.
inline constexpr message<const char*> unknown_option{"pkzip: unknown option %s\n", err,
                                                     severity::error};
inline constexpr message<> too_few_arguments{
    "pkzip: an archive and at least one pattern are needed\n", err, severity::error};
inline constexpr message<> usage{"usage: pkzip [-e[x|n|f|s|0]] archive.zip pattern...\n", err,
                                 severity::info};

// Memory that runs out before the command line names the archive.
inline constexpr message<> out_of_memory_at_start{"pkzip: not enough memory\n", err,
                                                  severity::error};

// The directories and the files to be added.
inline constexpr message<const char*, const char*> bad_log_directory_variable{
    "pkzip: %s is not DEVICE:INODE: %s\n", err, severity::error};
inline constexpr message<const char*> not_the_log_directory{
    "pkzip: %s: not the log directory that tevrask opened\n", err, severity::error};
inline constexpr message<const char*> name_not_matched{"pkzip: name not matched: %s\n", err,
                                                       severity::warning};
inline constexpr message<const char*> no_file_matches{"pkzip: no file matches%s\n", err,
                                                      severity::error};

// What becomes of each file, on standard output once the archive holds them all.
inline constexpr message<const char*> adding{"   adding: %s\n", out, severity::info};
inline constexpr message<const char*> updating{" updating: %s\n", out, severity::info};
inline constexpr message<const char*> unchanged{"unchanged: %s\n", out, severity::info};

// The failures of an update, each naming the archive first, as the command line gives it.
inline constexpr message<const char*, const char*> archive_failed{"pkzip: %s: %s\n", err,
                                                                  severity::error};
inline constexpr message<const char*> out_of_memory{"pkzip: %s: not enough memory\n", err,
                                                    severity::error};
inline constexpr message<const char*> names_a_directory{
    "pkzip: %s: names a directory, not an archive\n", err, severity::error};
inline constexpr message<const char*, unsigned> replaced_in_each_try{
    "pkzip: %s: it, its lock file or a member was replaced by another program during each of %u "
    "tries; left as it is\n",
    err, severity::error};
inline constexpr message<const char*, const char*> not_a_zip_archive{
    "pkzip: %s: cannot be read as a zip archive: %s\n", err, severity::error};
inline constexpr message<const char*> data_before_archive{
    "pkzip: %s: has data before the archive, not replaced\n", err, severity::error};
inline constexpr message<const char*, const char*> entry_encrypted{
    "pkzip: %s: %s: is encrypted, not replaced\n", err, severity::error};
inline constexpr message<const char*, const char*, const char*> local_header_unread{
    "pkzip: %s: %s: its local header cannot be read: %s, not replaced\n", err, severity::error};
inline constexpr message<const char*, const char*, const char*> cannot_write_in{
    "pkzip: %s: cannot write in %s: %s\n", err, severity::error};
inline constexpr message<const char*, const char*> cannot_write{"pkzip: %s: cannot write: %s\n",
                                                                err, severity::error};
inline constexpr message<const char*, const char*, const char*> cannot_read{
    "pkzip: %s: cannot read %s: %s\n", err, severity::error};
inline constexpr message<const char*, const char*, const char*> member_left_out{
    "pkzip: %s: cannot read %s: %s, left out\n", err, severity::error};
inline constexpr message<const char*> symbolic_link{"pkzip: %s: is a symbolic link, not replaced\n",
                                                    err, severity::error};
inline constexpr message<const char*> read_only{"pkzip: %s: is read-only, not replaced\n", err,
                                                severity::error};
inline constexpr message<const char*> not_plain_file{"pkzip: %s: not a plain file\n", err,
                                                     severity::error};
inline constexpr message<const char*, const char*, const char*> lock_file_not_opened{
    "pkzip: %s: cannot open its lock file %s: %s\n", err, severity::error};
inline constexpr message<const char*, const char*> lock_file_not_a_file{
    "pkzip: %s: its lock file %s is not a file\n", err, severity::error};
inline constexpr message<const char*, const char*, const char*> not_locked{
    "pkzip: %s: cannot lock %s: %s\n", err, severity::error};
inline constexpr message<const char*, const char*> no_random_name{
    "pkzip: %s: no random name for the new archive: %s\n", err, severity::error};
inline constexpr message<const char*, const char*> every_name_taken{
    "pkzip: %s: cannot write in %s: every name tried for the new archive was taken\n", err,
    severity::error};
inline constexpr message<const char*, const char*> member_not_plain_file{
    "pkzip: %s: %s is not a plain file\n", err, severity::error};
inline constexpr message<const char*, const char*> member_unreadable_to_owner{
    "pkzip: %s: %s may not be read by the archive's owner, left out\n", err, severity::error};

}  // namespace messages

// Writes `text`, a line of `severity`, on `stream`: its values (names, reasons) printable on a
// terminal and the system's bytes off one (platform::shown_on), the line begun with its
// severity's priority on the system's journal.
void say_text(platform::stream stream, dos::severity severity, const dos::formatted_text& text);

// Says the line that `line`, an entry of the table above, makes of the values, which must be of
// the types it takes, as say_text does.
template <typename... taken, typename... given>
void say(const message<taken...>& line, const given&... value) {
  say_text(line.stream, line.severity, dos::format_line(line.format, value...));
}

// Ends pkzip at once with exit status 1.
[[noreturn]] void end_pkzip();

// Says the line as say does and ends pkzip. Every stop of pkzip whose message is said where it
// stops ends here.
template <typename... taken, typename... given>
[[noreturn]] void stop(const message<taken...>& line, const given&... value) {
  say(line, value...);
  end_pkzip();
}

// Stops pkzip with the line that the directory `directory` (as the command line gives it) cannot
// be read, for the system's reason `error` (an errno value), in the update of the archive
// `archive`; with the line that memory ran out, for ENOMEM.
[[noreturn]] void stop_unreadable_directory(const std::string& archive,
                                            const std::string& directory, int error);

// A directory as messages name it: as the command line gives it ("logs/"), "." for the current
// one (an empty directory part).
std::string shown_directory(const std::string& directory);
