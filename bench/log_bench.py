#!/usr/bin/env python3
"""The activity log's cost: `tevrask -dl DIR 14` on 100,000 day logs, its console sent to a file,
appending to an activity log of earlier nights whose last block is half full (the log's length on
disk, as the run finds it, ends anywhere in its block), against the same night without option l
(`-d`), on directories of day logs made alike, in the same run and on the same file system. They
alternate over several rounds, each starting with the directory's metadata in the cache and
nothing left to write back; prints the medians. Then the flushes of the activity log (its
`fdatasync` calls and its writes through its descriptor opened with `O_DSYNC`, as `strace` shows
them in tevrask) of that night and of a nightly `tevrask -dlz DIR 14` on twenty days of day logs
across the turn of a year, with the same earlier log."""

import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from prune_bench import check_left, make_logs


def earlier_log(work):
    """An activity log of earlier nights, with its last block half full."""
    path = os.path.join(work, "TEVRASK.LOG")
    block = os.stat(work).st_blksize
    line = b"Removed logfile 010125.LOG\r\n"
    size = 12 * block + block // 2
    with open(path, "wb") as f:
        f.write((line * (size // len(line) + 1))[-size:])
    os.sync()


def timed_night(tevrask, options, directory, work):
    with open(os.path.join(work, "console"), "wb") as console:
        start = time.perf_counter()
        subprocess.run([tevrask, options, directory, "14"], cwd=work, stderr=console, check=True,
                       env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
        return time.perf_counter() - start


def flushes(tevrask, options, directory, work):
    """The flushes of the activity log in one run of tevrask (not of its pkzip runs): its
    fdatasync calls, and its writes through the descriptor it opened with O_DSYNC, each of which
    flushes itself."""
    trace = os.path.join(work, "trace")
    subprocess.run(["strace", "-y", "-o", trace, "-e", "trace=openat,write,fdatasync", tevrask,
                    options, directory, "14"], cwd=work, stderr=subprocess.DEVNULL, check=True,
                   env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
    with open(trace, "rb") as f:
        calls = f.read()
    synced = set(re.findall(rb'^openat\(.*"TEVRASK\.LOG", [^)]*O_DSYNC[^)]*\) = (\d+)<', calls,
                            re.M))
    writes = re.findall(rb"^write\((\d+)<[^>]*/TEVRASK\.LOG>", calls, re.M)
    return (len(re.findall(rb"^fdatasync\(\d+<[^>]*/TEVRASK\.LOG>", calls, re.M))
            + sum(fd in synced for fd in writes))


def twenty_days(directory):
    """Day logs and logon list files of December 20, 2025 to January 8, 2026."""
    os.makedirs(directory)
    for n in range(20):
        day = datetime.date(2025, 12, 20) + datetime.timedelta(days=n)
        for extension in (".LOG", ".LOL"):
            with open(os.path.join(directory, day.strftime("%m%d%y") + extension), "wb") as f:
                f.write(b"%s logons of the day\r\n" % day.isoformat().encode())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--logs", type=int, default=100000)
    args = parser.parse_args()
    tevrask = os.path.abspath(os.path.join(args.build, "tevrask"))
    with tempfile.TemporaryDirectory(dir=os.getcwd(), prefix=".bench-") as top:
        directory = os.path.join(top, "logs")
        times = {"-dl": [], "-d": []}
        for round in range(args.rounds):
            for options in ("-dl", "-d") if round % 2 == 0 else ("-d", "-dl"):
                shutil.rmtree(directory, ignore_errors=True)
                make_logs(directory, args.logs)
                earlier_log(top)
                os.listdir(directory)
                times[options].append(timed_night(tevrask, options, directory, top))
                check_left(directory, args.logs)
            print("round %d: -dl %.3f s, -d %.3f s"
                  % (round + 1, times["-dl"][-1], times["-d"][-1]))
        with_log, without = statistics.median(times["-dl"]), statistics.median(times["-d"])
        print("%d day logs pruned to 14 (console to a file), median over %d rounds:"
              % (args.logs, args.rounds))
        print("  with the activity log (-dl) %.3f s, without it (-d) %.3f s: ratio %.3f"
              % (with_log, without, with_log / without))

        shutil.rmtree(directory)
        make_logs(directory, args.logs)
        earlier_log(top)
        large = flushes(tevrask, "-dl", directory, top)
        shutil.rmtree(directory)
        twenty_days(directory)
        earlier_log(top)
        nightly = flushes(tevrask, "-dlz", directory, top)
        print("flushes of the activity log: %d in the nightly -dlz DIR 14 on twenty days,"
              " %d in the night of %d day logs" % (nightly, large, args.logs))


if __name__ == "__main__":
    main()
