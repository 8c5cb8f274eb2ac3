#!/usr/bin/env python3
"""The read-back alone, on the first night of a board of twenty years (`tevrask -dz DIR 14`: every
month archived, then all but 14 day logs read back from their archives with their logon list
files, and deleted), against that night's archiving (`tevrask -z DIR 65535` on a copy of the
board with no archives).

The read-back cannot run without the rest of the night, so it is measured as what it adds, and
without the deletions, whose time the file system decides and varies more than the read-back
takes: on the board as its first archiving left it, every day log and logon list file made
read-only (which the pruning refuses to delete, after it has read the file back), `tevrask -dz DIR
14` (twelve archiver runs with nothing new, then the read-back of every due file, each deletion
refused and reported) less `tevrask -z DIR 65535` (the same archiver runs). The two alternate, each
with every file in the page cache and nothing left to write back; prints the medians."""

import argparse
import glob
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time

from archive_bench import FIRST_DAY, make_days, prepare


def run(tevrask, options, logs, status=0):
    # Our pkzip first on the PATH, so that no other archiver of the machine is measured.
    start = time.perf_counter()
    done = subprocess.run([tevrask, options[0], logs, options[1]], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL,
                          env={"PATH": os.path.dirname(tevrask) + ":/usr/bin:/bin", "LC_ALL": "C"})
    elapsed = time.perf_counter() - start
    if done.returncode != status:
        raise SystemExit("tevrask %s ended with status %d" % (" ".join(options), done.returncode))
    return elapsed


def one_round(tevrask, top, board, days, pairs, figures):
    logs = os.path.join(top, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    # cp -a keeps the files' times, which the archives' entries carry.
    subprocess.run(["cp", "-a", board, logs], check=True)
    prepare([logs])
    archiving = run(tevrask, ["-z", "65535"], logs)
    figures.setdefault("archiving", []).append(archiving)
    files = glob.glob(os.path.join(logs, "*.LO[GL]"))
    for path in files:
        os.chmod(path, 0o444)
    readbacks = []
    for pair in range(pairs):
        times = {}
        for what in (("read back", "nothing new") if pair % 2 == 0
                     else ("nothing new", "read back")):
            prepare([logs])
            if what == "read back":
                # Every deletion refused: status 2.
                times[what] = run(tevrask, ["-dz", "14"], logs, status=2)
            else:
                times[what] = run(tevrask, ["-z", "65535"], logs)
        readbacks.append(times["read back"] - times["nothing new"])
    if len(glob.glob(os.path.join(logs, "*.LO[GL]"))) != 2 * days:
        raise SystemExit("a read-only file was deleted")
    figures.setdefault("read-back", []).extend(readbacks)
    figures.setdefault("ratio", []).extend(readback / archiving for readback in readbacks)
    print("round: archiving %.3f s; read-backs %s s" % (
        archiving, ", ".join("%.3f" % readback for readback in readbacks)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--pairs", type=int, default=3, help="read-backs measured each round")
    parser.add_argument("--days", type=int, default=7200, help="day logs on the board")
    args = parser.parse_args()
    tevrask = os.path.abspath(os.path.join(args.build, "tevrask"))
    with tempfile.TemporaryDirectory(dir=os.getcwd(), prefix=".bench-") as top:
        board = os.path.join(top, "board")
        make_days(board, random.Random(2005), FIRST_DAY, args.days)
        print("a board of %d day logs with their logon list files" % args.days)
        figures = {}
        for _ in range(args.rounds):
            one_round(tevrask, top, board, args.days, args.pairs, figures)
    print("the first night of %d day logs with -dz DIR 14, medians over %d rounds:"
          % (args.days, args.rounds))
    print("  the night's archiving:        %.3f s" % statistics.median(figures["archiving"]))
    print("  the read-back of %d files: %.3f s, %.3f of the archiving (goal: at most 0.2)"
          % (2 * (args.days - 14), statistics.median(figures["read-back"]),
             statistics.median(figures["ratio"])))


if __name__ == "__main__":
    main()
