#!/usr/bin/env python3
"""qemu-user's entry in binfmt_misc for a run of the end-to-end tests against programs of another
architecture: with it the kernel starts each of them through qemu, the pkzip that tevrask starts
too. `start NAME STATE` mounts binfmt_misc when it is not mounted and registers qemu's entry NAME
(qemu-aarch64, qemu-arm) from /usr/lib/binfmt.d/NAME.conf when the kernel has none, and writes
what it did to the file STATE; `stop NAME STATE` undoes that, and only that. Both change the
machine, so they run only as root under CI=true, and say why not elsewhere (status 77, which the
test registration counts as skipped); an entry that the system has already serves as it is."""

import os
import subprocess
import sys

BINFMT_MISC = "/proc/sys/fs/binfmt_misc"
SKIPPED = 77


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIPPED)


def start(name, state):
    if os.environ.get("CI") != "true" or os.geteuid() != 0:
        skip(f"registering {name} in binfmt_misc changes the machine: it is done only as root "
             "under CI=true (as .ci/run sets it)")
    done = []
    if not os.path.exists(os.path.join(BINFMT_MISC, "register")):
        mounted = subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", BINFMT_MISC],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            skip("binfmt_misc cannot be mounted here: " + mounted.stderr.strip())
        done.append("mounted")
    if not os.path.exists(os.path.join(BINFMT_MISC, name)):
        with open(f"/usr/lib/binfmt.d/{name}.conf") as conf:
            entry = next(line.strip() for line in conf if line.startswith(":"))
        with open(os.path.join(BINFMT_MISC, "register"), "w") as register:
            register.write(entry)
        done.append("registered")
    with open(state, "w") as f:
        f.write(" ".join(done))
    print(f"{name} in binfmt_misc: " + (" and ".join(done) if done else "there already"))


def stop(name, state):
    if not os.path.exists(state):
        skip(f"{name} was not registered for this run")
    with open(state) as f:
        done = f.read().split()
    if "registered" in done:
        with open(os.path.join(BINFMT_MISC, name), "w") as entry:
            entry.write("-1")
    if "mounted" in done:
        subprocess.run(["umount", BINFMT_MISC], check=True)
    os.unlink(state)


if __name__ == "__main__":
    {"start": start, "stop": stop}[sys.argv[1]](*sys.argv[2:])
