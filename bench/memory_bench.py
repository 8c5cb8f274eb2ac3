#!/usr/bin/env python3
"""Peak memory of a day log that does not compress (random bytes), of 3 MB and of 300 MB, with a
small day log beside it: `pkzip -ex` adding the two to their month's archive (the first archiving),
then again once the large one was written anew, of the same size (the nightly update, which also
copies the small one's entry), and `tevrask -dz DIR 1` on the two with no archive (pkzip archives
them, tevrask reads the large one back from the archive and deletes it). Each figure is the
maximum resident set size that GNU time reports for the command: for tevrask the largest of
tevrask's and its pkzip run's, which the kernel reports to time together. The goal: below 64 MiB,
whatever the day log's size."""

import argparse
import os
import re
import shutil
import subprocess
import tempfile

SIZES_MB = (3, 300)
GOAL_KB = 64 * 1024


def write_random(path, megabytes, mtime):
    with open(path, "wb") as f:
        for _ in range(megabytes):
            f.write(os.urandom(10**6))
    os.utime(path, (mtime, mtime))


def peak_kb(command, cwd, env):
    """Runs `command` under GNU time in `cwd`; returns its maximum resident set size in KiB."""
    report = os.path.join(cwd, "time.txt")
    subprocess.run(["/usr/bin/time", "-v", "-o", report] + command, cwd=cwd, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())[1])
    os.unlink(report)
    return peak


def measure(build, top, megabytes):
    """The three peaks, in KiB, for a large day log of `megabytes` MB."""
    pkzip = os.path.join(build, "pkzip")
    tevrask = os.path.join(build, "tevrask")
    env = {"PATH": build + ":/usr/bin:/bin", "LC_ALL": "C"}
    logs = os.path.join(top, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    os.mkdir(logs)
    large = os.path.join(logs, "010126.LOG")
    write_random(large, megabytes, 1767225600)
    with open(os.path.join(logs, "010226.LOG"), "wb") as f:
        f.write(b"day two\r\n" * 100)
    archiving = [pkzip, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"]
    peaks = {"pkzip, first archiving": peak_kb(archiving, top, env)}
    write_random(large, megabytes, 1767225600 + 86400)
    peaks["pkzip, the day log written anew"] = peak_kb(archiving, top, env)
    for name in ("JANLOG.ZIP", ".JANLOG.ZIP.lock"):
        os.unlink(os.path.join(logs, name))
    peaks["tevrask -dz, archived, read back, deleted"] = peak_kb([tevrask, "-dz", "logs", "1"],
                                                                 top, env)
    if sorted(os.listdir(logs)) != [".JANLOG.ZIP.lock", "010226.LOG", "JANLOG.ZIP"]:
        raise SystemExit("tevrask -dz did not archive and delete the large day log")
    shutil.rmtree(logs)
    return peaks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory(dir=os.getcwd(), prefix=".bench-") as top:
        figures = {megabytes: measure(build, top, megabytes) for megabytes in SIZES_MB}
    print("peak memory (maximum resident set size) with a day log of random bytes (goal: below "
          "64 MiB, whatever its size):")
    for what in figures[SIZES_MB[0]]:
        cells = ", ".join("%d MB: %.1f MiB" % (megabytes, figures[megabytes][what] / 1024)
                          for megabytes in SIZES_MB)
        met = all(figures[megabytes][what] < GOAL_KB for megabytes in SIZES_MB)
        print("  %-42s %s%s" % (what, cells, "" if met else "  (goal not met)"))


if __name__ == "__main__":
    main()
