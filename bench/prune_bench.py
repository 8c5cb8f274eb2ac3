#!/usr/bin/env python3
"""Pruning: `tevrask -dl DIR 14`, its console sent to a file and its activity log written,
against a bare program that does only the unavoidable work (read the directory, sort, unlink each
pruned day log and logon list file), on directories of day logs made alike, in the same run and
on the same file system; and against the same bare program doing, for each deletion, also what
tevrask must do for it (look at the file, write its report on the console and in the log), which
shows what the reports themselves cost; and against the shell pipeline a sysop would write for
the job (list, pick the day logs, sort, leave the newest 14, add the logon list files, rm). They
alternate over several rounds; prints the medians. Each must leave exactly the same 14 day logs
and logon list files. Then what each day log adds to tevrask's peak memory, the peak of a run on
the directory less that of a run on an empty one: with -dl, and with -dz, which also holds the
stamp that the inventory takes of each due day log, its archiver a stand-in that writes nothing,
so that the read-back finds no archive and every day log is kept as not intact: tevrask's own
memory, not libzip's.
With --scale, prunes one directory of a million day logs once and prints tevrask's time against
the bare program's and its peak memory per day log."""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time


def make_logs(directory, count):
    """Day logs named MMNNNNNN.LOG, as only 37,200 six-digit dates exist, with their .LOL files."""
    os.makedirs(directory)
    fd = os.open(directory, os.O_RDONLY)
    try:
        for n in range(count):
            stem = "%02d%06d" % (n % 12 + 1, n)
            for extension in (".LOG", ".LOL"):
                os.close(os.open(stem + extension, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
    finally:
        os.close(fd)


def run_bare(bare, directory, work, report=False):
    with open(os.path.join(work, "console"), "wb") as console:
        start = time.perf_counter()
        subprocess.run([bare] + (["--report"] if report else []) + [directory, "14"], cwd=work,
                       stderr=console, check=True)
        elapsed = time.perf_counter() - start
    if report:
        os.unlink(os.path.join(work, "TEVRASK.LOG"))
    return elapsed


# The day logs' names here are not dates (see make_logs), which tevrask orders byte by byte, so a
# plain sort in the C locale is the right order; for MMDDYY names of one century the pipeline's
# sort would be `sort -k1.5,1.6 -k1.1,1.4`.
PIPELINE = r"""cd "$1" &&
ls | grep -E '^(0[1-9]|1[0-2])[0-9]*\.LOG$' | sort | head -n -14 |
  awk '{ print; sub(/LOG$/, "LOL"); print }' | xargs rm -f"""


def run_pipeline(directory, work):
    with open(os.path.join(work, "console"), "wb") as console:
        start = time.perf_counter()
        subprocess.run(["sh", "-c", PIPELINE, "sh", directory], cwd=work, stderr=console,
                       check=True, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
        return time.perf_counter() - start


def run_tevrask(tevrask, directory, work, measure_memory=False, options="-dl", path="/usr/bin:/bin",
                status=0):
    command = [tevrask, options, directory, "14"]
    if measure_memory:
        command = ["/usr/bin/time", "-v", "-o", os.path.join(work, "time.txt")] + command
    with open(os.path.join(work, "console"), "wb") as console:
        start = time.perf_counter()
        done = subprocess.run(command, cwd=work, stderr=console,
                              env={"PATH": path, "LC_ALL": "C"})
        elapsed = time.perf_counter() - start
    if done.returncode != status:
        raise SystemExit("tevrask %s ended with status %d" % (options, done.returncode))
    lines = 0
    if os.path.exists(os.path.join(work, "TEVRASK.LOG")):
        lines = os.path.getsize(os.path.join(work, "TEVRASK.LOG"))
        os.unlink(os.path.join(work, "TEVRASK.LOG"))
    if measure_memory:
        with open(os.path.join(work, "time.txt")) as f:
            peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())[1])
        return elapsed, lines, peak_kb
    return elapsed, lines


def check_left(directory, count):
    left = sorted(os.listdir(directory))
    want = sorted("%02d%06d%s" % (n % 12 + 1, n, e)
                  for n in range(count) for e in (".LOG", ".LOL"))[-28:]
    if left != want:
        raise SystemExit("wrong files left in %s" % directory)


def compare(args, tevrask, bare, top):
    programs = ["tevrask", "bare", "bare --report", "pipeline"]
    ratios = {who: [] for who in programs[1:]}
    for round in range(args.rounds):
        times = {}
        start = round % len(programs)
        for who in programs[start:] + programs[:start]:
            directory = os.path.join(top, "logs")
            shutil.rmtree(directory, ignore_errors=True)
            make_logs(directory, args.logs)
            # Each starts with the directory's metadata in the cache, as a nightly run would, and
            # with nothing of the making left to write back.
            os.sync()
            os.listdir(directory)
            if who == "tevrask":
                times[who], _ = run_tevrask(tevrask, directory, top)
            elif who == "pipeline":
                times[who] = run_pipeline(directory, top)
            else:
                times[who] = run_bare(bare, directory, top, report=who != "bare")
            check_left(directory, args.logs)
        for who in programs[1:]:
            ratios[who].append(times["tevrask"] / times[who])
        print("round %d: tevrask %.3f s, bare %.3f s, bare with the reports %.3f s, pipeline %.3f s"
              % (round + 1, times["tevrask"], times["bare"], times["bare --report"],
                 times["pipeline"]))
    print("%d day logs pruned to 14 (-dl, console to a file), median over %d rounds:"
          % (args.logs, args.rounds))
    print("  tevrask against the bare loop:              %.3f (goal: at most 1.25)"
          % statistics.median(ratios["bare"]))
    print("  tevrask against the bare loop with reports: %.3f"
          % statistics.median(ratios["bare --report"]))
    print("  tevrask against the shell pipeline:         %.3f (goal: below 1.0)"
          % statistics.median(ratios["pipeline"]))


def memory(args, tevrask, top):
    """What each day log adds to tevrask's peak memory, with -dl and with -dz."""
    # The archiver that writes nothing, for -dz.
    stand_in = os.path.join(top, "bin")
    os.makedirs(stand_in, exist_ok=True)
    with open(os.path.join(stand_in, "pkzip"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(stand_in, "pkzip"), 0o755)
    path = stand_in + ":/usr/bin:/bin"
    for options, status in (("-dl", 0), ("-dz", 2)):
        peaks = {}
        for count in (0, args.logs):
            directory = os.path.join(top, "logs")
            shutil.rmtree(directory, ignore_errors=True)
            make_logs(directory, count)
            os.sync()
            peaks[count] = run_tevrask(tevrask, directory, top, measure_memory=True,
                                       options=options, path=path,
                                       status=status if count > 14 else 0)[2]
        print("  peak memory with %s: %d kB, %d kB on an empty directory: %.1f bytes per day log "
              "(goal: at most 128)" % (options, peaks[args.logs], peaks[0],
                                       (peaks[args.logs] - peaks[0]) * 1024 / args.logs))


def scale(args, tevrask, bare, top):
    count = 1000000
    for who in ("bare", "tevrask"):
        directory = os.path.join(top, who)
        shutil.rmtree(directory, ignore_errors=True)
        make_logs(directory, count)
        os.sync()
        os.listdir(directory)
        if who == "bare":
            bare_time = run_bare(bare, directory, top)
        else:
            elapsed, _, peak_kb = run_tevrask(tevrask, directory, top, measure_memory=True)
        check_left(directory, count)
        shutil.rmtree(directory)
    print("%d day logs pruned to 14: tevrask %.2f s, bare %.2f s, ratio %.3f (goal: at most 1.25)"
          % (count, elapsed, bare_time, elapsed / bare_time))
    print("peak memory %d kB: %.1f bytes per day log (goal: at most 64)"
          % (peak_kb, peak_kb * 1024 / count))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--logs", type=int, default=100000)
    parser.add_argument("--scale", action="store_true")
    args = parser.parse_args()
    tevrask = os.path.abspath(os.path.join(args.build, "tevrask"))
    with tempfile.TemporaryDirectory(dir=os.getcwd(), prefix=".bench-") as top:
        if args.scale:
            scale(args, tevrask, os.path.abspath(args.bare), top)
        else:
            compare(args, tevrask, os.path.abspath(args.bare), top)
            memory(args, tevrask, top)


if __name__ == "__main__":
    main()
