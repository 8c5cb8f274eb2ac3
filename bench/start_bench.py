#!/usr/bin/env python3
"""The programs' start: `pkzip` and `tevrask` with no arguments (each prints its usage and stops)
against `zip -h`, and against the same programs linked otherwise, which are measured here and not
shipped: with the C++ library and its runtime linked statically (which Debian's rules forbid the
package), with the linker's --as-needed and -O1, and tevrask without libzip (its calls to libzip
linked to stubs that never run), which shows what loading libzip and the libraries it brings
costs a start. Each variant is the build's own link of the program, its objects and libraries the
same, with only that changed. Beside them, the floor: a C program that does nothing, linked (and
hardened) as the programs are with no library, with the C++ library, with libzip, and with both,
the last also without -z now, which shows what binding every symbol at the start costs.

Each figure is the median over alternating pairs of batches (a batch: one program started 20
times, one after the other) of the ratio of their times. Prints beside them what the dynamic
loader says of each start with LD_DEBUG=statistics: its relocations, how many of them needed a
symbol looked up, and its own time in cycles."""

import argparse
import os
import re
import shlex
import statistics
import subprocess
import time

BATCH = 20


def relink(build, program, name, change):
    """The build's link of `program` as `name`, its command line changed by `change`."""
    with open(os.path.join(build, "CMakeFiles", program + ".dir", "link.txt")) as f:
        command = shlex.split(f.read())
    output = command.index("-o")
    command[output + 1] = os.path.join("start-variants", name)
    subprocess.run(change(command), cwd=build, check=True)
    return os.path.join(build, "start-variants", name)


def with_flags(*flags):
    return lambda command: command[:1] + list(flags) + command[1:]


def without_libzip(build):
    """Stubs for the functions of libzip that tevrask calls, put where libzip was."""
    listed = subprocess.run(["nm", "-u"] + [os.path.join(build, library) for library in
                                            ("libtevrask_core.a", "libzipio.a")],
                            check=True, capture_output=True, text=True).stdout
    names = sorted(set(re.findall(r"\b(zip_\w+)", listed)))
    stubs = os.path.join(build, "start-variants", "libzip_stubs.c")
    with open(stubs, "w") as f:
        f.write("#include <stdlib.h>\n")
        for name in names:
            f.write("void %s(void) { abort(); }\n" % name)
    subprocess.run(["cc", "-O2", "-fPIE", "-c", "-o", stubs[:-1] + "o", stubs], check=True)

    def change(command):
        return [stubs[:-1] + "o" if re.search(r"libzip\.(so|a)", word) else word
                for word in command]
    return change


def empty_programs(build):
    """The program that does nothing, linked with each set of libraries."""
    source = os.path.join(build, "start-variants", "empty.c")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    linked = {}
    for name, flags in {
            "an empty C program": [],
            "the same with libstdc++": ["-lstdc++"],
            "the same with libzip": ["-lzip"],
            "the same with libzip and libstdc++": ["-lzip", "-lstdc++"],
            "the same, bound lazily (no -z now)": ["-lzip", "-lstdc++", "lazy"],
    }.items():
        binding = "lazy" if "lazy" in flags else "now"
        output = os.path.join(build, "start-variants", "empty_" + "_".join(flags + [binding]))
        subprocess.run(["cc", "-O2", "-fPIE", "-pie", "-Wl,-z,relro", "-Wl,-z," + binding,
                        "-o", output, source, "-Wl,--no-as-needed"]
                       + [flag for flag in flags if flag != "lazy"], check=True)
        linked[name] = output
    return linked


def batch(command):
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    for _ in range(BATCH):
        pid = os.posix_spawn(command[0], command, {"LC_ALL": "C"}, file_actions=actions)
        os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    return elapsed / BATCH


def ratio(command, peer, pairs):
    """Median of `command`'s start time over `peer`'s, and `command`'s median time."""
    ratios, times = [], []
    for pair in range(pairs):
        if pair % 2 == 0:
            mine, theirs = batch(command), batch(peer)
        else:
            theirs, mine = batch(peer), batch(command)
        ratios.append(mine / theirs)
        times.append(mine)
    return statistics.median(ratios), statistics.median(times)


def loader_statistics(command):
    """The dynamic loader's relocations, of which those that looked a symbol up, and its
    cycles."""
    done = subprocess.run(command, env={"LD_DEBUG": "statistics", "LC_ALL": "C"},
                          capture_output=True, text=True)

    def figure(text):
        return int(re.search(r"\s%s:\s+(\d+)" % text, done.stderr)[1])
    symbolic = figure("final number of relocations")
    return {"relocations": symbolic + figure("number of relative relocations"),
            "lookups": symbolic - figure("final number of relocations from cache"),
            "cycles": figure("total startup time in dynamic loader")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--pairs", type=int, default=15)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.makedirs(os.path.join(build, "start-variants"), exist_ok=True)
    zip_help = ["/usr/bin/zip", "-h"]
    programs = {}
    for program in ("pkzip", "tevrask"):
        programs[program] = os.path.join(build, program)
        variants = {
            "the C++ library linked statically": with_flags("-static-libstdc++", "-static-libgcc"),
            "linked with -Wl,--as-needed,-O1": with_flags("-Wl,--as-needed", "-Wl,-O1"),
        }
        if program == "tevrask":
            variants["without libzip"] = without_libzip(build)
        for variant, change in variants.items():
            name = "%s %s" % (program, variant)
            programs[name] = relink(build, program, name.replace(" ", "_").replace(",", ""),
                                    change)

    programs.update(empty_programs(build))
    print("starts (no arguments: usage and stop), medians of %d alternating pairs of %d starts:"
          % (args.pairs, BATCH))
    zip_stats = loader_statistics(zip_help)
    print("  %-48s %7s %12s %8s %8s %10s" % ("", "time", "against zip", "relocs", "lookups",
                                             "ld.so cyc"))
    print("  %-48s %7s %12s %8d %8d %10d" % ("zip -h", "", "", zip_stats["relocations"],
                                             zip_stats["lookups"], zip_stats["cycles"]))
    for name, path in programs.items():
        against_zip, elapsed = ratio([path], zip_help, args.pairs)
        stats = loader_statistics([path])
        print("  %-48s %4.2f ms %12.2f %8d %8d %10d" % (name, elapsed * 1e3, against_zip,
                                                           stats["relocations"], stats["lookups"],
                                                           stats["cycles"]))
    for program in ("pkzip", "tevrask"):
        for name in programs:
            if name.startswith(program + " "):
                against, _ = ratio([programs[name]], [programs[program]], args.pairs)
                print("  %s against %s as shipped: %.3f" % (name, program, against))
    print("  (the goal is the night's: the one-year night at most the zip -u loop's, its twelve "
          "pkzip starts most of it)")


if __name__ == "__main__":
    main()
