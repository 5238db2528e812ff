#!/usr/bin/env python3
"""Memory of one process that runs captures one after another.

usage: captures_in_one_process.py BUILD_DIR [--captures 10] [--pages 5]

Runs a job list of CAPTURES jobs (each its own capture, core and journal) in
one `vintra --jobs` process on a local site, and reads the resident memory
of the program and of the engine's processes it started as each job ends.
Prints the memory after each capture and how the last compares with the
first (the goal: within 10%). The load average is printed: these machines
are shared.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from list_site import ListSite


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--captures", type=int, default=10)
    parser.add_argument("--pages", type=int, default=5)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vintra-bench-captures-")
    server = ListSite(rows=20, last_page=args.pages)
    template = server.write_template(work, "Memory")
    jobs = os.path.join(work, "jobs.tsv")
    with open(jobs, "w") as f:
        f.write("id\tCITY\n" + "".join(f"c{n:02d}\tcity{n}\n" for n in range(args.captures)))
    print(f"load average: {os.getloadavg()}  cores: {os.cpu_count()}")
    program = subprocess.Popen([os.path.join(args.build, "bin", "vintra"), "--jobs", jobs, "--capture", template,
                                "--out-dir", os.path.join(work, "out")], stdout=subprocess.PIPE, text=True)
    after = []
    for line in program.stdout:
        # "job ID: <how it ended>" once a job is done; its core is let go next.
        if line.startswith("job ") and ":" in line and " page " not in line and "http" not in line:
            own = rss_kb(program.pid)
            engine = sum(rss_kb(p) for p in tree(program.pid) if p != program.pid)
            after.append((own, engine))
            print(f"after capture {len(after)}: program {own / 1024:.1f} MB, engine's processes {engine / 1024:.1f} MB")
    if program.wait() != 0:
        sys.exit(f"vintra --jobs ended {program.returncode}")
    first, last = after[0][0], after[-1][0]
    print(f"program after capture {len(after)} against after capture 1: {last / first:.3f} (goal: at most 1.10)")
    print(f"engine's processes: {after[-1][1] / max(after[0][1], 1):.3f}")
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
