#!/usr/bin/env python3
"""Jobs a minute: a job list in one process against one process a job, and
the time a page takes with --results against the same capture writing CSV.

usage: many_jobs.py BUILD_DIR [--jobs 100] [--rounds 3] [--pages 200]

Both sides of each comparison do the same work in the same mode (headless,
the same local site, the same template) and take turns, the first side
changing from round to round; the ratio is taken round by round. CPU is the
user+system time of each side's whole process tree. The load average is
printed: these machines are shared.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from list_site import ListSite

ROWS = 10


def timed(commands):
    """Wall and CPU seconds (the whole process tree) of commands run one after the other."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    for command, env in commands:
        done = subprocess.run(command, env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{command[:4]} ended {done.returncode}:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def median_range(values):
    return f"median {statistics.median(values):.2f} (range {min(values):.2f}-{max(values):.2f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--results", help="a PostgreSQL URL for the second comparison")
    args = parser.parse_args()
    vintra = os.path.join(args.build, "bin", "vintra")
    work = tempfile.mkdtemp(prefix="vintra-bench-jobs-")
    server = ListSite(rows=ROWS, last_page=2)
    template = server.write_template(work, "BenchList")
    jobs_file = os.path.join(work, "jobs.tsv")
    with open(jobs_file, "w") as f:
        f.write("id\tCITY\n" + "".join(f"j{n}\tc{n}\n" for n in range(args.jobs)))
    env = dict(os.environ)
    print(f"load average before: {os.getloadavg()}  cores: {os.cpu_count()}")

    def one_process(round_):
        out = os.path.join(work, f"list-{round_}")
        return [([vintra, "--jobs", jobs_file, "--capture", template, "--out-dir", out], env)]

    def separate(round_):
        out = os.path.join(work, f"sep-{round_}")
        os.makedirs(out, exist_ok=True)
        return [([vintra, "--capture", template, "--set", f"CITY=c{n}", "--no-journal",
                  "--out", os.path.join(out, f"j{n}.csv")], env) for n in range(args.jobs)]

    ratios, walls, cpus = [], {"one": [], "sep": []}, {"one": [], "sep": []}
    for r in range(args.rounds):
        order = [("one", one_process), ("sep", separate)]
        if r % 2:
            order.reverse()
        got = {}
        for name, make in order:
            got[name] = timed(make(r))
            walls[name].append(got[name][0])
            cpus[name].append(got[name][1])
        ratios.append(got["sep"][0] / got["one"][0])
        print(f"round {r + 1}: one process {got['one'][0]:.1f} s wall {got['one'][1]:.1f} s CPU; "
              f"separate {got['sep'][0]:.1f} s wall {got['sep'][1]:.1f} s CPU; load {os.getloadavg()[0]:.1f}")
    per_minute = [args.jobs * 60 / w for w in walls["one"]]
    per_minute_sep = [args.jobs * 60 / w for w in walls["sep"]]
    print(f"jobs a minute, one process: {median_range(per_minute)}")
    print(f"jobs a minute, a process a job: {median_range(per_minute_sep)}")
    print(f"one process runs more jobs a minute by: {median_range(ratios)} (goal: at least 3)")

    if args.results:
        server.last_page = args.pages
        single = os.path.join(work, "one.tsv")
        page_ratios = []
        for r in range(args.rounds):
            with open(single, "w") as f:
                f.write(f"id\tCITY\nlong{r}\tlong{r}\n")
            sides = [("csv", []), ("db", ["--results", args.results])]
            if r % 2:
                sides.reverse()
            got = {}
            for name, extra in sides:
                out = os.path.join(work, f"{name}-{r}")
                got[name] = timed([([vintra, "--jobs", single, "--capture", template, "--out-dir", out] + extra,
                                    env)])
            page_ratios.append(got["db"][0] / got["csv"][0])
            print(f"round {r + 1}: {args.pages} pages with --results {got['db'][0]:.1f} s ({got['db'][1]:.1f} s CPU), "
                  f"CSV {got['csv'][0]:.1f} s ({got['csv'][1]:.1f} s CPU); load {os.getloadavg()[0]:.1f}")
        print(f"time a page with --results against CSV: {median_range(page_ratios)} (goal: at most 1.1)")
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
