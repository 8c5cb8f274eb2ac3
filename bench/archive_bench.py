#!/usr/bin/env python3
"""Monthly archives: `tevrask -z DIR 9999` against Info-ZIP `zip -9` run for each month, on copies
of one year of day logs, in the same run and on the same file system. Prints the median ratios of
the times over several rounds (the two alternate) and the ratio of the archives' total sizes:
for the first run, and for the nightly steady state after one new day log is added."""

import argparse
import glob
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
USERS = ["SYSOP", "Deuce", "Digital Man", "Rob Swindell", "Angus", "Mindy", "Blue Ghost", "Zed"]
EVENTS = ["Logon", "Logoff", "Read 12 messages in Local/General", "Posted to FidoNet/ASIAN_LINK",
          "Downloaded TEVRASK.ZIP", "Uploaded SYNCDOCS.ZIP", "Paged the sysop", "Chat: 3 minutes",
          "Ran door LORD", "Sent e-mail to SYSOP", "Searched files for *.GIF", "QWK packet built"]


def day_log(rng, day):
    lines = []
    for _ in range(rng.randint(250, 900)):
        lines.append("%s %02d:%02d  Node %d  %-14s %s" % (
            day.strftime("%m/%d/%y"), rng.randint(0, 23), rng.randint(0, 59), rng.randint(1, 8),
            rng.choice(USERS), rng.choice(EVENTS)))
    return ("\r\n".join(lines) + "\r\n").encode()


def make_year(directory, rng, days):
    import datetime
    os.makedirs(directory)
    first = datetime.date(2025, 1, 1)
    for offset in range(days):
        day = first + datetime.timedelta(days=offset)
        add_day(directory, rng, day)


def add_day(directory, rng, day):
    stem = day.strftime("%m%d%y")
    with open(os.path.join(directory, stem + ".LOG"), "wb") as f:
        f.write(day_log(rng, day))
    with open(os.path.join(directory, stem + ".LOL"), "wb") as f:
        f.write(("\r\n".join(rng.sample(USERS, 4)) + "\r\n").encode())


def time_tevrask(tevrask, work):
    start = time.perf_counter()
    subprocess.run([tevrask, "-z", "logs", "9999"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
    return time.perf_counter() - start


def time_zip(work):
    start = time.perf_counter()
    for number, month in enumerate(MONTHS, 1):
        files = sorted(glob.glob(os.path.join(work, "logs", "%02d*" % number)))
        if files:
            subprocess.run(["zip", "-9", "-q", "-j", os.path.join(work, "logs", month + "LOG.ZIP"),
                            *files], check=True)
    return time.perf_counter() - start


def archive_bytes(work):
    return sum(os.path.getsize(p) for p in glob.glob(os.path.join(work, "logs", "*LOG.ZIP")))


def main():
    import datetime
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    tevrask = os.path.abspath(os.path.join(args.build, "tevrask"))

    with tempfile.TemporaryDirectory(dir=os.getcwd(), prefix=".bench-") as top:
        year = os.path.join(top, "year")
        make_year(year, random.Random(1994), 364)
        logs = len(glob.glob(os.path.join(year, "*.LOG")))
        size = sum(os.path.getsize(p) for p in glob.glob(os.path.join(year, "*")))
        print("a year of day logs: %d day logs with their logon list files, %.1f MB"
              % (logs, size / 1e6))

        first, steady, sizes = [], [], []
        for round in range(args.rounds):
            runs = {}
            # Alternate which of the two goes first.
            for who in (("tevrask", "zip") if round % 2 == 0 else ("zip", "tevrask")):
                work = os.path.join(top, who)
                shutil.rmtree(work, ignore_errors=True)
                os.makedirs(work)
                shutil.copytree(year, os.path.join(work, "logs"))
                runs[who] = time_tevrask(tevrask, work) if who == "tevrask" else time_zip(work)
            first.append(runs["tevrask"] / runs["zip"])
            sizes.append(archive_bytes(os.path.join(top, "tevrask"))
                         / archive_bytes(os.path.join(top, "zip")))
            runs = {}
            for who in ("tevrask", "zip"):
                work = os.path.join(top, who)
                add_day(os.path.join(work, "logs"), random.Random(round),
                        datetime.date(2025, 12, 31))
                runs[who] = time_tevrask(tevrask, work) if who == "tevrask" else time_zip(work)
            steady.append(runs["tevrask"] / runs["zip"])
            print("round %d: first run %.3f, steady state %.3f, size %.4f"
                  % (round + 1, first[-1], steady[-1], sizes[-1]))

        print("median over %d rounds, tevrask -z against zip -9 for each month:" % args.rounds)
        print("  first run:    %.3f times zip's time (goal: at most 1.10)" % statistics.median(first))
        print("  steady state: %.3f times zip's time (goal: at most 0.20)" % statistics.median(steady))
        print("  archive size: %.4f times zip's (goal: at most 1.01)" % statistics.median(sizes))


if __name__ == "__main__":
    main()
