#!/usr/bin/env python3
"""Monthly archives: `tevrask -z DIR 65535` (nothing to delete, so only the archiving and the
directory's inventory count) against the shell loop a sysop would script with Info-ZIP zip, one
`zip -9 -q -u -j MONTHLOG.ZIP DIR/MM*.*` for each month that has files, on two copies of the same
year of day logs in the same run and on the same file system.

Each round starts both from copies of the year with no archives (the first run, against the loop
without -u), then adds the same new day log to both, night after night (the nightly run), and
runs each once more with nothing new. The two alternate which goes first; before each timed run
the page cache holds every file of both and nothing is left to write back. pkzip flushes each
archive it rewrites (the file and its directory) before it takes the old one's place; zip does
not, so the nightly figure is also given against the loop followed by those same flushes. Prints
the median ratio of each, and the ratio of the archives' total sizes after the first run.

The same first run and one night follow with pruning, `tevrask -dz DIR 14`, in which every
deleted day log and logon list file is first read back from its archive, against the loop followed
by an `rm` of the same files.

Then the board of twenty years (the day logs of 7,200 days, made as the year's are; about 1,200
entries in each archive), one archive set made by a first run on each side, and nine alternating
pairs of nights, each with one new day log and again with nothing new; and the system calls per
member that pkzip and zip -u make on one month with nothing new, as `strace -c` counts them (the
read-back's own cost on that board's first night with pruning is readback_bench.py's)."""

import argparse
import datetime
import glob
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
USERS = ["SYSOP", "Deuce", "Digital Man", "Rob Swindell", "Angus", "Mindy", "Blue Ghost", "Zed"]
EVENTS = ["Logon", "Logoff", "Read 12 messages in Local/General", "Posted to FidoNet/ASIAN_LINK",
          "Downloaded TEVRASK.ZIP", "Uploaded SYNCDOCS.ZIP", "Paged the sysop", "Chat: 3 minutes",
          "Ran door LORD", "Sent e-mail to SYSOP", "Searched files for *.GIF", "QWK packet built"]
FIRST_DAY = datetime.date(2025, 1, 1)

# The loop as a sysop's nightly script has it: $1 the log directory, the rest zip's options.
# zip's status 12 is "nothing to do", which -u says of a month whose files are all in already.
ZIP_LOOP = r"""
dir=$1
shift
for month in 01:JAN 02:FEB 03:MAR 04:APR 05:MAY 06:JUN 07:JUL 08:AUG 09:SEP 10:OCT 11:NOV 12:DEC
do
  mm=${month%:*}
  for file in "$dir"/$mm*.*; do
    [ -e "$file" ] || break
    zip "$@" "$dir/${month#*:}LOG.ZIP" "$dir"/$mm*.* || [ $? -eq 12 ] || exit 1
    break
  done
done
"""


def day_log(rng, day):
    lines = []
    for _ in range(rng.randint(250, 900)):
        lines.append("%s %02d:%02d  Node %d  %-14s %s" % (
            day.strftime("%m/%d/%y"), rng.randint(0, 23), rng.randint(0, 59), rng.randint(1, 8),
            rng.choice(USERS), rng.choice(EVENTS)))
    return ("\r\n".join(lines) + "\r\n").encode()


def add_day(directory, rng, day):
    stem = day.strftime("%m%d%y")
    with open(os.path.join(directory, stem + ".LOG"), "wb") as f:
        f.write(day_log(rng, day))
    with open(os.path.join(directory, stem + ".LOL"), "wb") as f:
        f.write(("\r\n".join(rng.sample(USERS, 4)) + "\r\n").encode())


def make_days(directory, rng, first, days):
    os.makedirs(directory)
    for offset in range(days):
        add_day(directory, rng, first + datetime.timedelta(days=offset))


def add_night(top, night, directories):
    """The day log of the night `night` after the first day, the same byte for byte and with the
    same times, in each of `directories`."""
    new = os.path.join(top, "new")
    shutil.rmtree(new, ignore_errors=True)
    make_days(new, random.Random(night), FIRST_DAY + datetime.timedelta(days=night), 1)
    for directory in directories:
        for path in glob.glob(os.path.join(new, "*")):
            shutil.copy2(path, directory)


def prepare(directories):
    """Leaves nothing to write back and every file of `directories` in the page cache."""
    os.sync()
    for directory in directories:
        for path in glob.glob(os.path.join(directory, "*")):
            with open(path, "rb") as f:
                while f.read(1 << 20):
                    pass


def archives(directory):
    """Each archive's identity and time, so that a rewrite shows."""
    found = {}
    for path in glob.glob(os.path.join(directory, "*LOG.ZIP")):
        st = os.stat(path)
        found[path] = (st.st_ino, st.st_mtime_ns, st.st_size)
    return found


def run_tevrask(tevrask, logs):
    # Our pkzip first on the PATH, so that no other archiver of the machine is measured.
    subprocess.run([tevrask, "-z", logs, "65535"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL,
                   env={"PATH": os.path.dirname(tevrask) + ":/usr/bin:/bin", "LC_ALL": "C"})


def run_zip(logs, options, flush=False):
    before = archives(logs) if flush else {}
    subprocess.run(["sh", "-c", ZIP_LOOP, "sh", logs] + options, check=True,
                   env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
    if flush:
        # What pkzip does for each archive it rewrites: flush it, then its directory.
        after = archives(logs)
        for path in after:
            if before.get(path) != after[path]:
                fd = os.open(path, os.O_RDONLY)
                os.fsync(fd)
                os.close(fd)
        fd = os.open(logs, os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(fd)
        os.close(fd)


def timed(run, *args, **kwargs):
    start = time.perf_counter()
    run(*args, **kwargs)
    return time.perf_counter() - start


def measure_pair(what, logs, order, runs, figures):
    """Times each side's run, `runs["tevrask"]` and `runs["zip"]` (each with no argument), in
    `order`, from the page cache with nothing left to write back in `logs`; appends tevrask's
    time against zip's to `figures[what]` and returns the times."""
    prepare(logs.values())
    times = {who: timed(runs[who]) for who in order}
    figures.setdefault(what, []).append(times["tevrask"] / times["zip"])
    return times


def check_archives(logs):
    """Each month's archive must hold exactly that month's files, with their contents."""
    for number, month in enumerate(MONTHS, 1):
        files = sorted(os.path.basename(p) for p in glob.glob(os.path.join(logs, "%02d*.*"
                                                                           % number)))
        path = os.path.join(logs, month + "LOG.ZIP")
        if not files:
            if os.path.exists(path):
                raise SystemExit("%s made without files" % path)
            continue
        with zipfile.ZipFile(path) as archive:
            if sorted(archive.namelist()) != files:
                raise SystemExit("%s does not hold the month's files" % path)
            for name in files:
                with open(os.path.join(logs, name), "rb") as f:
                    if archive.read(name) != f.read():
                        raise SystemExit("%s holds another %s" % (path, name))


def archive_bytes(logs):
    return sum(size for _, _, size in archives(logs).values())


def one_round(tevrask, top, year, days, nights, order, figures):
    """Both sides from the year of `days` day logs, with no archives; then one new day log a
    night, each night also run again with nothing new; then one night more against zip with
    pkzip's flushes. Appends each pair's ratio to `figures`."""
    logs = {who: os.path.join(top, who) for who in ("tevrask", "zip")}
    for directory in logs.values():
        shutil.rmtree(directory, ignore_errors=True)
        shutil.copytree(year, directory)

    def measure(what, zip_options, flush=False):
        return measure_pair(what, logs, order,
                            {"tevrask": lambda: run_tevrask(tevrask, logs["tevrask"]),
                             "zip": lambda: run_zip(logs["zip"], zip_options, flush)}, figures)

    first = measure("first", ["-9", "-q", "-j"])
    for directory in logs.values():
        check_archives(directory)
    figures.setdefault("size", []).append(archive_bytes(logs["tevrask"])
                                          / archive_bytes(logs["zip"]))
    print("  first run: tevrask %.3f s, zip %.3f s" % (first["tevrask"], first["zip"]))
    for night in range(days, days + nights):
        add_night(top, night, logs.values())
        nightly = measure("nightly", ["-9", "-q", "-u", "-j"])
        for directory in logs.values():
            check_archives(directory)
        unchanged = {who: archives(directory) for who, directory in logs.items()}
        again = measure("nothing new", ["-9", "-q", "-u", "-j"])
        if unchanged != {who: archives(directory) for who, directory in logs.items()}:
            raise SystemExit("an archive was rewritten with nothing new")
        print("  one new day log: tevrask %.3f s, zip -u %.3f s; nothing new: %.3f s, %.3f s"
              % (nightly["tevrask"], nightly["zip"], again["tevrask"], again["zip"]))
    add_night(top, days + nights, logs.values())
    flushed = measure("nightly flushed", ["-9", "-q", "-u", "-j"], flush=True)
    print("  one new day log, zip's archives flushed: tevrask %.3f s, zip -u %.3f s"
          % (flushed["tevrask"], flushed["zip"]))


def run_pruning_tevrask(tevrask, logs, keep):
    subprocess.run([tevrask, "-dz", logs, str(keep)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL,
                   env={"PATH": os.path.dirname(tevrask) + ":/usr/bin:/bin", "LC_ALL": "C"})


def run_pruning_zip(logs, options, pruned):
    run_zip(logs, options)
    subprocess.run(["rm", "-f", "--"] + [os.path.join(logs, name) for name in pruned], check=True)


def day_stems(logs):
    """The stems of the day logs in `logs`, oldest first."""
    days = [datetime.datetime.strptime(name[:6], "%m%d%y").date()
            for name in os.listdir(logs) if name.endswith(".LOG")]
    return [day.strftime("%m%d%y") for day in sorted(days)]


def pruning_round(tevrask, top, year, days, keep, order, figures):
    """With pruning (-dz DIR 14), each deleted file read back from its archive first: the year's
    first run, which archives every month and then deletes all but `keep` day logs with their
    logon list files, and a night with one new day log, which deletes one; against the zip loop
    followed by an rm of the same files. Appends each pair's ratio to `figures`."""
    logs = {who: os.path.join(top, "pruned-" + who) for who in ("tevrask", "zip")}
    for directory in logs.values():
        shutil.rmtree(directory, ignore_errors=True)
        shutil.copytree(year, directory)

    def measure(what, zip_options):
        stems = day_stems(logs["zip"])
        pruned = [stem + extension for stem in stems[:-keep] for extension in (".LOG", ".LOL")]
        times = measure_pair(
            what, logs, order,
            {"tevrask": lambda: run_pruning_tevrask(tevrask, logs["tevrask"], keep),
             "zip": lambda: run_pruning_zip(logs["zip"], zip_options, pruned)}, figures)
        if sorted(os.listdir(logs["tevrask"])) != sorted(os.listdir(logs["zip"]) + [
                "." + name + ".lock" for name in os.listdir(logs["zip"]) if name.endswith(".ZIP")]):
            raise SystemExit("tevrask and the zip loop left different files")
        return times

    first = measure("first pruned", ["-9", "-q", "-j"])
    add_night(top, days, logs.values())
    nightly = measure("nightly pruned", ["-9", "-q", "-u", "-j"])
    print("  pruning to %d: first run tevrask %.3f s, zip and rm %.3f s; one new day log %.3f s, "
          "%.3f s" % (keep, first["tevrask"], first["zip"], nightly["tevrask"], nightly["zip"]))


def names_against_pattern(pkzip, year, top, rounds):
    """pkzip given every file of the year by name, as a shell's `logs/*.*` gives them, against
    the one pattern that takes the same files, on an archive that already holds them all: the
    ratio of the medians, which stays near 1 when each name costs a lookup and not a look at the
    whole directory."""
    logs = os.path.join(top, "names")
    shutil.rmtree(logs, ignore_errors=True)
    shutil.copytree(year, logs)
    archive = os.path.join(logs, "ALL.ZIP")
    names = sorted(glob.glob(os.path.join(logs, "*.*")))
    subprocess.run([pkzip, "-ex", archive, os.path.join(logs, "*.*")], check=True,
                   stdout=subprocess.DEVNULL)
    prepare([logs])
    times = {"names": [], "pattern": []}
    for _ in range(rounds):
        for what, operands in (("names", names), ("pattern", [os.path.join(logs, "*.*")])):
            times[what].append(timed(subprocess.run, [pkzip, "-ex", archive, *operands],
                                     check=True, stdout=subprocess.DEVNULL))
    return len(names), statistics.median(times["names"]) / statistics.median(times["pattern"])


def per_member_calls(command, cwd, members):
    """The system calls of `command` run in `cwd`, as `strace -c` counts them, per member."""
    report = os.path.join(cwd, "..", "strace-c")
    subprocess.run(["strace", "-c", "-o", report] + command, cwd=cwd, check=False,
                   stdout=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
    calls = {}
    with open(report) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    os.unlink(report)
    return {call: count / members for call, count in calls.items() if count >= members / 2}


def twenty_years(tevrask, top, years, pairs):
    """The board of `years` years of day logs, one archive set made by a first run on each side
    (timed once each), then `pairs` nights with one new day log and, each, a run with nothing new,
    alternating which goes first; and the system calls per member of pkzip and of zip -u on one
    month with nothing new."""
    board = os.path.join(top, "board")
    days = years * 360
    make_days(board, random.Random(2005), FIRST_DAY, days)
    size = sum(os.path.getsize(p) for p in glob.glob(os.path.join(board, "*")))
    print("%d years of day logs: %d files, %.0f MB" % (years, len(os.listdir(board)), size / 1e6))
    logs = {who: os.path.join(top, "board-" + who) for who in ("tevrask", "zip")}
    for directory in logs.values():
        shutil.copytree(board, directory)
    shutil.rmtree(board)
    figures = {}

    def measure(what, zip_options, order):
        return measure_pair(what, logs, order,
                            {"tevrask": lambda: run_tevrask(tevrask, logs["tevrask"]),
                             "zip": lambda: run_zip(logs["zip"], zip_options)}, figures)

    first = measure("first", ["-9", "-q", "-j"], ("tevrask", "zip"))
    print("  first run: tevrask %.2f s, zip %.2f s" % (first["tevrask"], first["zip"]))
    for pair in range(pairs):
        order = ("tevrask", "zip") if pair % 2 == 0 else ("zip", "tevrask")
        add_night(top, days + pair, logs.values())
        nightly = measure("nightly", ["-9", "-q", "-u", "-j"], order)
        again = measure("nothing new", ["-9", "-q", "-u", "-j"], order)
        print("  one new day log: tevrask %.3f s, zip -u %.3f s; nothing new: %.3f s, %.3f s"
              % (nightly["tevrask"], nightly["zip"], again["tevrask"], again["zip"]))
    for directory in logs.values():
        check_archives(directory)
    members = len(glob.glob(os.path.join(logs["zip"], "01*.*")))
    pkzip = os.path.join(os.path.dirname(tevrask), "pkzip")
    calls = {"pkzip": per_member_calls([pkzip, "-ex", "JANLOG.ZIP", "01*.*"], logs["tevrask"],
                                       members),
             "zip -u": per_member_calls(["zip", "-9", "-q", "-u", "-j", "JANLOG.ZIP"]
                                        + sorted(os.path.basename(path) for path in
                                                 glob.glob(os.path.join(logs["zip"], "01*.*"))),
                                        logs["zip"], members)}
    for directory in logs.values():
        shutil.rmtree(directory)
    return figures, members, calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--nights", type=int, default=3, help="new day logs in each round")
    parser.add_argument("--days", type=int, default=360, help="day logs in the year")
    parser.add_argument("--years", type=int, default=20, help="years of the long-lived board")
    parser.add_argument("--pairs", type=int, default=9, help="nights on the long-lived board")
    args = parser.parse_args()
    tevrask = os.path.abspath(os.path.join(args.build, "tevrask"))

    with tempfile.TemporaryDirectory(dir=os.getcwd(), prefix=".bench-") as top:
        year = os.path.join(top, "year")
        make_days(year, random.Random(1994), FIRST_DAY, args.days)
        size = sum(os.path.getsize(p) for p in glob.glob(os.path.join(year, "*")))
        print("a year of day logs: %d files (day logs with their logon list files), %.1f MB"
              % (len(os.listdir(year)), size / 1e6))
        # An untimed round first, so that both programs and their libraries are in the cache.
        print("warming up:")
        one_round(tevrask, top, year, args.days, 1, ("tevrask", "zip"), {})
        figures = {}
        for round in range(args.rounds):
            print("round %d:" % (round + 1))
            order = ("tevrask", "zip") if round % 2 == 0 else ("zip", "tevrask")
            one_round(tevrask, top, year, args.days, args.nights, order, figures)
            pruning_round(tevrask, top, year, args.days, 14, order, figures)

        board, members, calls = twenty_years(tevrask, top, args.years, args.pairs)
        names, names_ratio = names_against_pattern(os.path.join(args.build, "pkzip"), year, top,
                                                   args.rounds * 3)

    def median(what):
        return statistics.median(figures[what])

    print("tevrask -z against zip -9 for each month with files, medians over %d rounds "
          "(%d nights each):" % (args.rounds, args.nights))
    print("  nightly, one new day log:  %.3f times the zip -u loop's time (goal: at most 1.0, "
          "aim 0.8)" % median("nightly"))
    print("    the same, zip's archives then flushed as pkzip flushes its own (zip does not): "
          "%.3f" % median("nightly flushed"))
    print("  nightly, nothing new:      %.3f times the zip -u loop's time (goal: at most 1.0)"
          % median("nothing new"))
    print("  first run, no archives:    %.3f times the zip loop's time (goal: at most 1.0)"
          % median("first"))
    print("  archive size:              %.4f times zip's (goal: at most 1.0)" % median("size"))
    print("with pruning to 14 (-dz), each deleted file read back from its archive first, against "
          "the loop and an rm of the same files:")
    print("  first run, no archives:    %.3f times their time" % median("first pruned"))
    print("  nightly, one new day log:  %.3f times their time" % median("nightly pruned"))
    print("pkzip given the year's %d files by name against their pattern, nothing new: %.3f "
          "times its time (goal: about 1.0, each name a lookup)" % (names, names_ratio))

    print("%d years of day logs, tevrask -z against the same loops, medians of %d alternating "
          "pairs (the first run once):" % (args.years, args.pairs))
    print("  nightly, one new day log:  %.3f times the zip -u loop's time (goal: at most 1.0)"
          % statistics.median(board["nightly"]))
    print("  nightly, nothing new:      %.3f times the zip -u loop's time (goal: at most 1.0)"
          % statistics.median(board["nothing new"]))
    print("  first run, no archives:    %.3f times the zip -9 loop's time (goal: at most 0.8)"
          % statistics.median(board["first"]))
    print("  system calls per member of one month with nothing new (%d members; goal: pkzip no "
          "more than zip -u):" % members)
    for who, counts in calls.items():
        print("    %-7s %s" % (who, ", ".join("%.2f %s" % (count, call)
                                            for call, count in sorted(counts.items()))))


if __name__ == "__main__":
    main()
