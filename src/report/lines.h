#pragma once

// Every line that tevrask says, one entry each: its format (dos/line_format.h), in its console
// form, with its bells and line ends; the channels it is said on; its colour on the console; its
// severity, which alone decides whether quiet shows it and its priority on the system's journal.
// The words of a line are changed here, and nowhere else in the code.

#include <cstddef>

#include "dos/line_format.h"
#include "dos/text_attribute.h"
#include "report/line.h"
#include "report/status_line.h"

namespace lines {

using dos::own_words;
using dos::severity;
using line_channel::activity;
using line_channel::console;
using line_channel::output;

// The lines of the run itself go on the console and into the activity log.
inline constexpr unsigned report = console | activity;

// The banner, cleared screen first, and at the head of each block of the activity log; each part a
// value in its own colour.
inline constexpr line_entry<const char*> banner_name{"Tevrask v%s ", report, dos::light_blue,
                                                     severity::info};
inline constexpr line_entry<const char*> banner_date{"\xF9 %s \xF9 ", report, dos::red,
                                                     severity::info};
inline constexpr line_entry<const char*> banner_end{"%s\r\n", report, dos::red, severity::info};
inline constexpr line_entry<const char*> banner_use{"For Use With %s Bulletin Board Systems\r\n\n",
                                                    report, dos::light_green, severity::info};

// The status lines, on the console alone: what the run is doing while it reads.
inline constexpr status_line retrieving_filenames{"Retrieving filenames", dos::blink + dos::green,
                                                  severity::info};
inline constexpr status_line sorting_filenames{"Sorting filenames", dos::blink + dos::green,
                                               severity::info};
inline constexpr status_line zipping_logfiles{"Zipping logfiles", dos::blink + dos::green,
                                              severity::info};
inline constexpr status_line waiting_for_another_run{"Another run: waiting",
                                                     dos::blink + dos::green, severity::info};
inline constexpr status_line status_eraser{"", dos::blink + dos::green, severity::info};

// A bad command line: the usage text (the program's own words) and a hint after it on standard
// output, then what the command line lacks on the console.
inline constexpr line_entry<own_words> usage{"%s", output, uncoloured, severity::info};
inline constexpr line_entry<own_words, own_words> usage_and_hint{"%s%s", output, uncoloured,
                                                                 severity::info};
inline constexpr line_entry<own_words, own_words> unknown_option{"\aUnknown option\n%s%s", output,
                                                                 uncoloured, severity::error};
inline constexpr line_entry<> no_directory{"File directory not specified\a\r\n", console,
                                           dos::blink + dos::light_red, severity::error};
inline constexpr line_entry<> no_count{"Number of logs not specified\a\r\n", console,
                                       dos::blink + dos::light_red, severity::error};
// After a stop that an argument in the option form of another system may have caused.
inline constexpr own_words foreign_options_hint{"Options begin with \"-\" on this system\n"};

// The stops before the run has touched anything, on standard output.
inline constexpr line_entry<const char*, const char*, own_words> directory_not_opened{
    "Error opening log directory %s: %s\a\a\n%s", output, uncoloured, severity::error};
inline constexpr line_entry<const char*, const char*> directory_not_locked{
    "Error locking log directory %s: %s\a\a\n", output, uncoloured, severity::error};
inline constexpr line_entry<const char*, const char*> log_not_opened{
    "Error opening/creating %s: %s\a\a\n", output, uncoloured, severity::error};
// Why the activity log's name is refused, never opened for writing, in its line; for the other
// failures the line gives the system's reason.
inline constexpr char log_is_link_of_another_user[] = "a symbolic link of another user";
inline constexpr char log_not_plain_file[] = "not a plain file";
inline constexpr char log_of_several_names[] = "a file of several names";
inline constexpr line_entry<> out_of_memory{"Error allocating memory for filenames\a\a\n\n", output,
                                            uncoloured, severity::error};
// Memory ran out anywhere else in the run.
inline constexpr line_entry<> memory_exhausted{"Error allocating memory\a\a\n\n", output,
                                               uncoloured, severity::error};

// The monthly archives.
inline constexpr line_entry<> pkzip_not_found{"pkzip not found on PATH or beside tevrask\a\a\r\n",
                                              report, dos::white, severity::error};
inline constexpr line_entry<const char*> pkzip_not_run{"pkzip could not be run: %s\a\a\r\n", report,
                                                       dos::white, severity::error};
inline constexpr line_entry<const char*> zipfile_not_updated{"Error updating %s zipfile\a\a\r\n",
                                                             report, dos::white, severity::error};
inline constexpr line_entry<const char*> zipfile_updated{"Added/Updated %s zipfile\r\n", report,
                                                         dos::white, severity::info};
inline constexpr line_entry<const char*> zipfile_would_be_updated{
    "Would add/update %s zipfile\r\n", report, dos::white, severity::info};
inline constexpr line_entry<> directory_replaced{"Log directory replaced during the run\a\a\r\n",
                                                 report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*> directory_not_read{
    "Error reading log directory %s: %s\a\a\r\n", report, dos::white, severity::error};

// The pruning, a line for each file; a logon list file is named as the day log's name with its
// own extension drawn over the day log's.
inline constexpr line_entry<const char*> removed_logfile{"Removed logfile %s\r\n", report,
                                                         dos::white, severity::info};
inline constexpr line_entry<const char*, const char*> logfile_not_removed{
    "Error removing logfile %s: %s\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*> removed_logon_list{
    "Removed logon list file %s\b\b\b%s\r\n", report, dos::white, severity::info};
inline constexpr line_entry<const char*, const char*, const char*> logon_list_not_removed{
    "Error removing logon list file %s\b\b\b%s: %s\a\a\r\n", report, dos::white, severity::error};
// Why a file was not deleted, in its line, where the program itself left it; for the other
// failures the line gives the system's reason.
inline constexpr char left_read_only[] = "it is read-only";
inline constexpr char left_not_plain_file[] = "there is no plain file of that name";
inline constexpr char left_not_looked_at[] = "it could not be looked at before it was archived";
inline constexpr char left_not_given_back[] = "its archive does not give it back";
inline constexpr char left_changed[] = "it changed since it was archived";
inline constexpr line_entry<const char*> kept_changed{
    "Kept logfile %s: changed since it was archived\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*> kept_logon_list_changed{
    "Kept logfile %s: logon list file changed since it was archived\a\a\r\n", report, dos::white,
    severity::error};
inline constexpr line_entry<const char*, const char*, const char*> kept_unflushed{
    "Kept logfile %s: cannot flush %s: %s\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*> kept_not_intact{
    "Kept logfile %s: not intact in %s\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*> kept_logon_list_not_intact{
    "Kept logfile %s: logon list file not intact in %s\a\a\r\n", report, dos::white,
    severity::error};
// Why a file that its archive does not give back is kept, as far as the run can tell: the file
// itself first, its month's archiver run, then what the archive holds.
inline constexpr line_entry<const char*, const char*> kept_unreadable{
    "Kept logfile %s: cannot read it: %s\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*> kept_logon_list_unreadable{
    "Kept logfile %s: cannot read its logon list file: %s\a\a\r\n", report, dos::white,
    severity::error};
inline constexpr line_entry<const char*, const char*> kept_not_updated{
    "Kept logfile %s: %s was not updated\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*> kept_no_entry{
    "Kept logfile %s: no entry of it in %s\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*> kept_special_entry{
    "Kept logfile %s: its entry in %s is not a plain file\a\a\r\n", report, dos::white,
    severity::error};
inline constexpr line_entry<const char*, const char*> kept_other_name{
    "Kept logfile %s: its entry in %s names another file\a\a\r\n", report, dos::white,
    severity::error};
inline constexpr line_entry<const char*, const char*, const char*> kept_archive_unreadable{
    "Kept logfile %s: cannot read %s: %s\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*, const char*, const char*> kept_encrypted{
    "Kept logfile %s: cannot read %s: its entry %s is encrypted\a\a\r\n", report, dos::white,
    severity::error};
inline constexpr line_entry<const char*, const char*, const char*> kept_unknown_method{
    "Kept logfile %s: cannot read %s: its entry %s uses a compression method that cannot be "
    "read\a\a\r\n",
    report, dos::white, severity::error};

// What the pruning of a dry run would do, a line for each file.
inline constexpr line_entry<const char*> would_remove_logfile{"Would remove logfile %s\r\n", report,
                                                              dos::white, severity::info};
inline constexpr line_entry<const char*> would_keep_read_only_logfile{
    "Would not remove logfile %s: it is read-only\a\a\r\n", report, dos::white, severity::error};
inline constexpr line_entry<const char*> would_keep_undeletable_logfile{
    "Would not remove logfile %s: it cannot be deleted\a\a\r\n", report, dos::white,
    severity::error};
inline constexpr line_entry<const char*, const char*> would_remove_logon_list{
    "Would remove logon list file %s\b\b\b%s\r\n", report, dos::white, severity::info};
inline constexpr line_entry<const char*, const char*> would_keep_read_only_logon_list{
    "Would not remove logon list file %s\b\b\b%s: it is read-only\a\a\r\n", report, dos::white,
    severity::error};
inline constexpr line_entry<const char*, const char*> would_keep_undeletable_logon_list{
    "Would not remove logon list file %s\b\b\b%s: it cannot be deleted\a\a\r\n", report, dos::white,
    severity::error};

// The summary, and the blank line that ends the run's block in the activity log.
inline constexpr line_entry<std::size_t> removed_no_days{"\r\nRemoved 0 days of logs; kept %zu\r\n",
                                                         report, dos::light_green, severity::info};
inline constexpr line_entry<std::size_t, std::size_t> removed_days{
    "\r\nRemoved %zu day(s) of logs; kept %zu\r\n", report, dos::light_green, severity::info};
inline constexpr line_entry<> block_end{"\n", activity, uncoloured, severity::info};

// A dry run's summary, of what it would delete; with option z, that each goes only if its archive
// gives it back, which a dry run, that updates no archive, cannot know.
inline constexpr line_entry<std::size_t> would_remove_no_days{
    "\r\nWould remove 0 days of logs; keep %zu\r\n", report, dos::light_green, severity::info};
inline constexpr line_entry<std::size_t, std::size_t> would_remove_days{
    "\r\nWould remove %zu day(s) of logs; keep %zu\r\n", report, dos::light_green, severity::info};
inline constexpr line_entry<> each_goes_once_given_back{
    "Each one goes only once its archive gives it back\r\n", report, dos::light_green,
    severity::info};

// A write of the activity log that failed, on the console alone: the log cannot take it.
inline constexpr line_entry<const char*, const char*> log_not_written{
    "Error writing %s: %s\a\a\r\n", console, dos::white, severity::error};

}  // namespace lines
