/*
 * Runs plan_day and then carry_out on a log directory held in memory, and checks what became of
 * the day, which operations were asked in which order, and which files are left. A fake_directory
 * supplies the callbacks of a pruned_directory; each one records its request, and a case can have
 * another program's write happen right after a chosen request. One table covers the order of steps
 * and the fate of each file, a second the choice of reason when an archive does not give a file
 * back. Single tests cover the month set, a logon list file in another case, and the naming rule.
 */
#include "retention/plan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "archive/months.h"

namespace {

// Both files belong to January, bit 0 of a month_set. In byte order the .LOG name comes before the
// .LOL one, which fixes how the tables list the files left.
const std::string day = "010126.LOG";
const std::string lol = "010126.LOL";

// Tests fill this by position as well as by name, so a new field belongs at the end, with a
// default.
struct fake_file {
  platform::file_stamp stamp;
  bool read_only = false;
  // When false, the name is still found in the directory, but reading back gives no file and
  // deleting is refused.
  bool plain = true;
  int remove_error = 0;                        // the system's refusal to delete it, an errno value
  given_back in_archive = given_back::intact;  // what its month's archive gives back of it
  std::string reason{};                        // the read-back's words of why, if any
  std::string entry{};                         // the entry that the read-back names, if any
};

// A log directory of the test's own, in memory: its files, what their archive gives back of each,
// and every operation that the pruning asks of it, in order, as the system's would do them.
struct fake_directory {
  // Sorted by name, so the files left can be compared with a fixed list.
  std::map<std::string, fake_file> files;
  int flush_error = 0;
  std::vector<std::string> asked;
  // Another program's write to the file `changed` once the operation `after` has been asked.
  std::string after;
  std::string changed;

  // The write comes after the request is recorded, and the callbacks that read, compare or delete
  // take their result before calling this. The operation named in `after` therefore still sees the
  // old stamp, and the next one to look at the file sees the new one. `changed` must be in the map
  // then, or at() throws.
  void ask(const std::string& what) {
    asked.push_back(what);
    if (what == after) ++files.at(changed).stamp.ctime_ns;
  }
  const fake_file* plain_file(const std::string& name) const {
    const auto found = files.find(name);
    return found != files.end() && found->second.plain ? &found->second : nullptr;
  }
  // The checks run in a fixed order: a read-only file that has also changed is reported as
  // read-only, and a changed one that the system would refuse as changed. A null `expected` means
  // that the file goes whatever its stamp.
  file_fate remove(const std::string& name, const platform::file_stamp* expected) {
    const auto found = files.find(name);
    if (found == files.end()) return {fate::failed, ENOENT};
    const fake_file& file = found->second;
    if (!file.plain) return fate::no_plain_file;
    if (file.read_only) return fate::read_only;
    if (expected != nullptr && *expected != file.stamp) return fate::changed;
    if (file.remove_error != 0) return {fate::failed, file.remove_error};
    files.erase(name);
    return fate::removed;
  }
  pruned_directory operations();
};

// The callbacks fill pruned_directory by position, so they must stay in the order of its members.
// They hold `this`: the fake directory has to outlive the result and stay where it is.
pruned_directory fake_directory::operations() {
  return {
      [this](const std::string& name) -> std::optional<std::string> {
        ask("name " + name);
        // Existence alone counts here, so a name that is no plain file is still returned and its
        // nature comes out at the read-back.
        if (files.count(name) == 0) return std::nullopt;
        return name;
      },
      [this](const std::string& name) {
        const fake_file* const file = plain_file(name);
        // A plain file's stamp is returned whatever the verdict, which lets plan_day notice a
        // changed day log before it considers what the archive holds.
        readback back = file ? readback{file->in_archive, file->stamp, file->reason, file->entry}
                             : readback{given_back::no_file, std::nullopt};
        ask("read back " + name);
        return back;
      },
      [this](const std::string& name) {
        ask(std::string("flush ") + zipfile_of(name));
        return flush_error;
      },
      [this](const std::string& name, const platform::file_stamp& stamp) {
        const fake_file* const file = plain_file(name);
        ask("look at " + name);
        // A file that is missing or not plain counts as unchanged here; the deletion that follows
        // reports it.
        return file != nullptr && file->stamp != stamp;
      },
      [this](const std::string& name) {
        const file_fate what = remove(name, nullptr);
        ask("remove " + name);
        return what;
      },
      [this](const std::string& name) -> std::optional<std::pair<std::string, file_fate>> {
        std::optional<std::pair<std::string, file_fate>> removal;
        // A name that is not there yields no value, so the outcome names no logon list file, where
        // plain `remove` would report ENOENT.
        if (files.count(name) != 0) removal.emplace(name, remove(name, nullptr));
        ask("remove if present " + name);
        return removal;
      },
      [this](const std::string& name, const platform::file_stamp& stamp) {
        const file_fate what = remove(name, &stamp);
        ask("remove unchanged " + name);
        return what;
      },
  };
}

// As constants, combinations such as z | d can be brace-initialised into a std::uint8_t although
// the expression is an int; with plain variables that would be a narrowing error.
constexpr std::uint8_t d = mode_delete_lol;
constexpr std::uint8_t z = mode_zip;
constexpr std::uint8_t n = mode_dry_run;

// One row: how the directory differs from the usual one, the mode, and what must come of it. When
// `kept` has a value the two fates are not compared, so such rows fill them with placeholders.
struct plan_case {
  const char* what;
  // Makes the case's directory of the day log and its logon list file, both plain files that
  // their archive gives back, and the inventory's stamp of the day log, each as it was taken.
  void (*set_up)(fake_directory&, std::optional<platform::file_stamp>& inventory);
  std::uint8_t mode;
  std::optional<day_kept> kept;
  file_fate day_log;
  // None when no logon list file is there, or none is asked for.
  std::optional<file_fate> logon_list;
  // The whole sequence, compared for equality: a request too many fails the case just as a missing
  // or misplaced one does.
  std::vector<std::string> asked;
  std::vector<std::string> left;
};

void as_made(fake_directory&, std::optional<platform::file_stamp>&) {}

// These texts must match what the callbacks pass to ask(), since they serve both as expected steps
// and as the trigger in `after`. They are built from `day` and `lol`, which have to be defined
// above them.
const std::string read_day = "read back " + day;
const std::string name_lol = "name " + lol;
const std::string read_lol = "read back " + lol;
const std::string flush = "flush JANLOG.ZIP";
const std::string look_day = "look at " + day;
const std::string remove_lol = "remove unchanged " + lol;
const std::string remove_day = "remove unchanged " + day;
// Under option Z with D, every check before the first deletion.
const std::vector<std::string> checked = {read_day, name_lol, read_lol, flush, look_day};

// Takes `steps` by value, so that appending leaves the shared `checked` as it is.
std::vector<std::string> then(std::vector<std::string> steps,
                              const std::vector<std::string>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// Rows under z with d follow the path read back, flush, look, delete, and each stops where its
// obstacle is met. Rows without z, and the dry run, use the two plain removals instead, the day
// log first.
const plan_case plan_cases[] = {
    {"given back: the logon list file goes first, the day log after its last look",
     as_made,
     z | d,
     {},
     fate::removed,
     fate::removed,
     then(checked, {remove_lol, remove_day}),
     {}},
    {"without z: the day log first, then its logon list file if there is one",
     as_made,
     d,
     {},
     fate::removed,
     fate::removed,
     {"remove " + day, "remove if present " + lol},
     {}},
    {"without d: the logon list file is neither read back nor deleted",
     as_made,
     z,
     {},
     fate::removed,
     {},
     {read_day, flush, remove_day},
     {lol}},
    {"a day without a logon list file",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) { dir.files.erase(lol); },
     z | d,
     {},
     fate::removed,
     {},
     {read_day, name_lol, flush, remove_day},
     {}},
    {"without z, a day without a logon list file",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) { dir.files.erase(lol); },
     d,
     {},
     fate::removed,
     {},
     {"remove " + day, "remove if present " + lol},
     {}},
    {"a dry run reads nothing back and flushes nothing",
     as_made,
     z | d | n,
     {},
     fate::removed,
     fate::removed,
     {"remove " + day, "remove if present " + lol},
     {}},
    {"without z, a read-only day log stays and its logon list file goes",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // Without z the removal of the logon list file does not depend on how the day log's went.
       dir.files.at(day).read_only = true;
     },
     d,
     {},
     fate::read_only,
     fate::removed,
     {"remove " + day, "remove if present " + lol},
     {day}},
    {"without z, a read-only logon list file stays",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       dir.files.at(lol).read_only = true;
     },
     d,
     {},
     fate::removed,
     fate::read_only,
     {"remove " + day, "remove if present " + lol},
     {lol}},
    {"a read-only day log stays, its logon list file given back goes",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // Planning does not look at the read-only mark. It comes out at the deletion itself, when
       // the logon list file has already gone.
       dir.files.at(day).read_only = true;
     },
     z | d,
     {},
     fate::read_only,
     fate::removed,
     then(checked, {remove_lol, remove_day}),
     {day}},
    {"a read-only logon list file stays, its day log goes",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // Only fate::changed on the logon list file holds back the day log; a refusal for being
       // read-only does not.
       dir.files.at(lol).read_only = true;
     },
     z | d,
     {},
     fate::removed,
     fate::read_only,
     then(checked, {remove_lol, remove_day}),
     {lol}},
    {"without z, a day log that the system does not delete stays, with the system's reason",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // Two different errors, so that a result reported for the wrong file would show.
       dir.files.at(day).remove_error = EBUSY;
       dir.files.at(lol).remove_error = EROFS;
     },
     d,
     {},
     {fate::failed, EBUSY},
     file_fate{fate::failed, EROFS},
     {"remove " + day, "remove if present " + lol},
     {day, lol}},
    {"a day log given back that the system does not delete stays, with the system's reason",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       dir.files.at(day).remove_error = EBUSY;
       dir.files.at(lol).remove_error = EROFS;
     },
     z | d,
     {},
     {fate::failed, EBUSY},
     file_fate{fate::failed, EROFS},
     then(checked, {remove_lol, remove_day}),
     {day, lol}},
    {"without z, a day log that is no plain file stays, its logon list file goes",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       dir.files.at(day).plain = false;
     },
     d,
     {},
     fate::no_plain_file,
     fate::removed,
     {"remove " + day, "remove if present " + lol},
     {day}},
    {"a day log changed after the inventory's look: the day stays, nothing more is read",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // The inventory's copy was taken before this, so the read-back stamp differs from it in
       // size and planning ends after one request.
       ++dir.files.at(day).stamp.size;
     },
     z | d,
     day_kept::changed,
     fate::removed,
     {},
     {read_day},
     {day, lol}},
    {"a day log that its archive does not give back: the day stays",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // The day log's verdict is settled before the logon list file's name is looked up, hence
       // the single request.
       dir.files.at(day).in_archive = given_back::not_intact;
     },
     z | d,
     day_kept::not_intact,
     fate::removed,
     {},
     {read_day},
     {day, lol}},
    {"a logon list file that its archive does not give back: the day stays",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // Planning ends before the flush: with the day log given back, the logon list file's
       // verdict decides for both.
       dir.files.at(lol).in_archive = given_back::not_intact;
     },
     z | d,
     day_kept::logon_list_not_intact,
     fate::removed,
     {},
     {read_day, name_lol, read_lol},
     {day, lol}},
    {"an archive that cannot be flushed: the day stays",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) { dir.flush_error = EIO; },
     z | d,
     day_kept::cannot_flush,
     fate::removed,
     {},
     {read_day, name_lol, read_lol, flush},
     {day, lol}},
    {"a day log changed after its read-back: the day stays",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // The day log is changed once both files have been read back. The plan still says delete,
       // and the look after the flush is what stops it, so every check is asked and no removal.
       dir.after = read_lol;
       dir.changed = day;
     },
     z | d,
     day_kept::changed,
     fate::removed,
     {},
     checked,
     {day, lol}},
    {"a logon list file changed after its read-back: the day stays",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // The write lands between the look at the day log and the first deletion. That deletion
       // refuses the new stamp, nothing has gone yet, and the day can still be kept whole without
       // asking for the day log's removal.
       dir.after = look_day;
       dir.changed = lol;
     },
     z | d,
     day_kept::logon_list_changed,
     fate::removed,
     {},
     then(checked, {remove_lol}),
     {day, lol}},
    {"a day log changed once its logon list file has gone: it stays",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // Here the logon list file is already deleted, so the day can no longer count as kept
       // whole: the change shows as the day log's own fate, and outcome.kept stays empty.
       dir.after = remove_lol;
       dir.changed = day;
     },
     z | d,
     {},
     fate::changed,
     fate::removed,
     then(checked, {remove_lol, remove_day}),
     {day}},
    {"a day log that is no plain file at its read-back stays, its logon list file goes",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // No file at the read-back is no reason to keep the whole day. The day log's plan holds its
       // fate and no stamp, so it is neither looked at nor asked to be removed, while the logon
       // list file still needs the flush.
       dir.files.at(day).plain = false;
     },
     z | d,
     {},
     fate::no_plain_file,
     fate::removed,
     {read_day, name_lol, read_lol, flush, remove_lol},
     {day}},
    {"a day log that the inventory could not look at stays unread",
     [](fake_directory&, std::optional<platform::file_stamp>& inventory) { inventory.reset(); },
     z | d,
     {},
     fate::not_looked_at,
     fate::removed,
     {name_lol, read_lol, flush, remove_lol},
     {day}},
    {"a logon list file that is no plain file stays, its day log goes",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // Its fate is set in the plan, so carry_out asks for no removal of it; the day log was
       // given back and takes the usual steps.
       dir.files.at(lol).plain = false;
     },
     z | d,
     {},
     fate::removed,
     fate::no_plain_file,
     {read_day, name_lol, read_lol, flush, look_day, remove_day},
     {lol}},
    {"neither given back: nothing is flushed or deleted",
     [](fake_directory& dir, std::optional<platform::file_stamp>&) {
       // With the day log not given back, the logon list file's failure does not keep the whole
       // day but becomes its own fate. As neither file is intact, the plan does not ask for a
       // flush.
       dir.files.at(day).plain = false;
       dir.files.at(lol).in_archive = given_back::not_intact;
     },
     z | d,
     {},
     fate::no_plain_file,
     fate::not_given_back,
     {read_day, name_lol, read_lol},
     {day, lol}},
};

// Each row gets a fresh directory, is planned and carried out through the same callbacks, and is
// then checked from three sides: the outcome, the requests and the files left.
TEST(plan, each_file_goes_only_as_its_case_allows_in_the_order_that_keeps_a_cut_safe) {
  for (const plan_case& c : plan_cases) {
    SCOPED_TRACE(c.what);
    fake_directory dir;
    // The two files have different stamps, so using one file's stamp for the other would come out
    // as a change.
    dir.files[day].stamp = {100, 1, 2, {1, 11}};
    dir.files[lol].stamp = {50, 3, 4, {1, 12}};
    std::optional<platform::file_stamp> inventory = dir.files[day].stamp;
    // Runs after the inventory's copy is made: a row that alters a file's stamp makes it differ
    // from the inventory, and a row may also clear the copy.
    c.set_up(dir, inventory);
    run_settings settings;
    settings.mode = c.mode;
    pruned_directory operations = dir.operations();
    const day_plan plan =
        plan_day(day, inventory ? &*inventory : nullptr, settings, {}, operations);
    const day_outcome outcome = carry_out(day, plan, operations);
    EXPECT_EQ(outcome.kept, c.kept);
    // In a day kept whole the file fates hold defaults that mean nothing.
    if (!c.kept) {
      EXPECT_EQ(outcome.day_log, c.day_log);
      EXPECT_EQ(outcome.logon_list.has_value(), c.logon_list.has_value());
      if (outcome.logon_list && c.logon_list) {
        EXPECT_EQ(*outcome.logon_list, lol);
        EXPECT_EQ(outcome.logon_list_file, *c.logon_list);
      }
    }
    // Among these rows only a failed flush brings words of its own; the read-backs here have no
    // reason or entry to pass on.
    EXPECT_EQ(outcome.kept_detail,
              c.kept == day_kept::cannot_flush ? std::string(std::strerror(EIO)) : std::string());
    EXPECT_EQ(dir.asked, c.asked);
    std::vector<std::string> left;
    for (const auto& [name, file] : dir.files) left.push_back(name);
    EXPECT_EQ(left, c.left);
  }
}

// A file of the day as the read-back found it: what its archive gives back of it, and the words
// or the entry that the read-back names.
struct found_file {
  // The defaults make an empty {} in the table a file that its archive gives back.
  given_back verdict = given_back::intact;
  const char* reason = "";
  const char* entry = "";
};

struct kept_case {
  const char* what;
  found_file day_log;
  found_file logon_list;
  bool not_updated;  // January's archiver run failed
  // None means that both files must be gone at the end.
  std::optional<day_kept> kept;
  const char* detail;
};

// Several rows hold two reasons at once to fix which one wins. A file that cannot be read comes
// before a month not updated, and that before what the archive holds: no_entry gives not_updated
// with the flag set, and no_entry without it. For a logon list file, no entry and a link's entry
// both come down to logon_list_not_intact.
const kept_case kept_cases[] = {
    {"given back", {}, {}, false, {}, ""},
    {"given back from an archive that was not updated", {}, {}, true, {}, ""},
    {"a day log that cannot be read",
     {given_back::file_unreadable, "Permission denied"},
     {},
     false,
     day_kept::unreadable,
     "Permission denied"},
    {"a day log that cannot be read is said so before its month",
     {given_back::file_unreadable, "Permission denied"},
     {},
     true,
     day_kept::unreadable,
     "Permission denied"},
    {"no entry, in a month that was not updated",
     {given_back::no_entry},
     {},
     true,
     day_kept::not_updated,
     ""},
    {"other bytes, in a month that was not updated",
     {given_back::not_intact},
     {},
     true,
     day_kept::not_updated,
     ""},
    {"an archive that cannot be read, in a month that was not updated",
     {given_back::archive_unreadable, "Too many open files"},
     {},
     true,
     day_kept::not_updated,
     ""},
    {"no entry", {given_back::no_entry}, {}, false, day_kept::no_entry, ""},
    {"a link's entry", {given_back::special_entry}, {}, false, day_kept::special_entry, ""},
    {"an entry of another local name",
     {given_back::other_name},
     {},
     false,
     day_kept::other_name,
     ""},
    {"other bytes", {given_back::not_intact}, {}, false, day_kept::not_intact, ""},
    {"an archive that cannot be read",
     {given_back::archive_unreadable, "Too many open files"},
     {},
     false,
     day_kept::archive_unreadable,
     "Too many open files"},
    {"an encrypted entry",
     {given_back::encrypted, "", "010126.LOG"},
     {},
     false,
     day_kept::encrypted,
     "010126.LOG"},
    {"an entry in a method that cannot be read",
     {given_back::unknown_method, "", "logs/010126.LOG"},
     {},
     false,
     day_kept::unknown_method,
     "logs/010126.LOG"},
    {"a logon list file that cannot be read",
     {},
     {given_back::file_unreadable, "Input/output error"},
     true,
     day_kept::logon_list_unreadable,
     "Input/output error"},
    {"a logon list file not given back, in a month that was not updated",
     {},
     {given_back::no_entry},
     true,
     day_kept::not_updated,
     ""},
    {"a logon list file's encrypted entry",
     {},
     {given_back::encrypted, "", "010126.LOL"},
     false,
     day_kept::encrypted,
     "010126.LOL"},
    {"a logon list file's entry in a method that cannot be read",
     {},
     {given_back::unknown_method, "", "010126.LOL"},
     false,
     day_kept::unknown_method,
     "010126.LOL"},
    {"a logon list file without an entry",
     {},
     {given_back::no_entry},
     false,
     day_kept::logon_list_not_intact,
     ""},
    {"a logon list file's link entry",
     {},
     {given_back::special_entry},
     false,
     day_kept::logon_list_not_intact,
     ""},
};

TEST(plan, a_day_that_its_archive_does_not_give_back_stays_with_the_first_reason_it_has) {
  for (const kept_case& c : kept_cases) {
    SCOPED_TRACE(c.what);
    fake_directory dir;
    // By position: the stamp, not read-only, plain, no refusal by the system, then the verdict
    // with its reason and entry. Nothing but the verdict can thus keep the day.
    dir.files[day] = {{100, 1, 2, {1, 11}}, false,          true, 0, c.day_log.verdict,
                      c.day_log.reason,     c.day_log.entry};
    dir.files[lol] = {
        {50, 3, 4, {1, 12}}, false, true, 0, c.logon_list.verdict, c.logon_list.reason,
        c.logon_list.entry};
    // Equal to the stamp that the read-back returns, so day_kept::changed cannot hide the reason
    // under test.
    const platform::file_stamp inventory = dir.files[day].stamp;
    run_settings settings;
    settings.mode = z | d;
    month_set not_updated;
    // Bit 0 is January, the month of both files; the second argument leaves it clear in rows where
    // the archive was updated.
    not_updated.set(0, c.not_updated);
    pruned_directory operations = dir.operations();
    const day_plan plan = plan_day(day, &inventory, settings, not_updated, operations);
    const day_outcome outcome = carry_out(day, plan, operations);
    EXPECT_EQ(outcome.kept, c.kept);
    EXPECT_EQ(outcome.kept_detail, c.detail);
    // All or nothing: a kept day leaves both files, any other leaves none.
    EXPECT_EQ(dir.files.size(), c.kept ? 2U : 0U);
  }
}

TEST(plan, only_the_month_that_was_not_updated_says_so) {
  fake_directory dir;
  const std::string february = "020126.LOG";
  dir.files[february] = {{100, 1, 2, {1, 11}}, false, true, 0, given_back::no_entry};
  const platform::file_stamp inventory = dir.files[february].stamp;
  run_settings settings;
  settings.mode = z;
  month_set not_updated;
  // Marks January only. The February log tests bit 1, which is clear, so the reason comes from the
  // archive: no_entry.
  not_updated.set(0);
  pruned_directory operations = dir.operations();
  const day_plan plan = plan_day(february, &inventory, settings, not_updated, operations);
  EXPECT_EQ(plan.kept, day_kept::no_entry);
  not_updated.set(1);
  // The same directory can be planned again, because plan_day only reads; with bit 1 now set, the
  // same verdict gives not_updated.
  EXPECT_EQ(plan_day(february, &inventory, settings, not_updated, operations).kept,
            day_kept::not_updated);
}

TEST(plan, a_logon_list_file_that_the_inventory_found_in_another_case_is_the_one_that_goes) {
  // The day log's own case would make 010126.LOL, a name this directory does not hold. The fake
  // compares names exactly, so the file goes only if the name handed in is used.
  const std::string other_case = "010126.lol";
  // Both paths are run: without z the name goes to the removal as it is, with z it is first looked
  // up on the disk.
  for (const std::uint8_t mode : {d, std::uint8_t{z | d}}) {
    SCOPED_TRACE(mode == d ? "d" : "zd");
    fake_directory dir;
    dir.files[day].stamp = {100, 1, 2, {1, 11}};
    dir.files[other_case].stamp = {50, 3, 4, {1, 12}};
    run_settings settings;
    settings.mode = mode;
    pruned_directory operations = dir.operations();
    const platform::file_stamp inventory = dir.files[day].stamp;
    const day_plan plan = plan_day(day, &inventory, settings, {}, operations, &other_case);
    const day_outcome outcome = carry_out(day, plan, operations);
    EXPECT_EQ(outcome.day_log, file_fate{fate::removed});
    EXPECT_EQ(outcome.logon_list, other_case);
    EXPECT_EQ(outcome.logon_list_file, file_fate{fate::removed});
    EXPECT_TRUE(dir.files.empty());
  }
}

TEST(plan, a_logon_list_file_is_named_after_its_day_log_in_its_case) {
  // Only the last letter is replaced, and its own case decides: 010126.Log gives 010126.Lol. The
  // digits are not examined, so the undated 01xx.LOG follows the same rule.
  const std::pair<const char*, const char*> cases[] = {{"010126.LOG", "010126.LOL"},
                                                       {"010126.log", "010126.lol"},
                                                       {"010126.Log", "010126.Lol"},
                                                       {"01xx.LOG", "01xx.LOL"}};
  for (const auto& [name, want] : cases) EXPECT_EQ(logon_list_name(name), want) << name;
}

}  // namespace
