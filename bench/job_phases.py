#!/usr/bin/env python3
"""Where a job's time goes in a job list run in one process.

usage: job_phases.py BUILD_DIR [--jobs 30] [--pages 2]

Runs `vintra --jobs` on the local list site and stamps each line the program
prints as it arrives. A job's time is split at its lines: from the end of the
job before to its start page shown ("start"), from there to its first page
taken ("page 1"), from page to page ("next pages"), from its last page to its
end ("end"). Prints the median and range of each over the jobs, and the load
average: these machines are shared.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from list_site import ListSite


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=30)
    parser.add_argument("--pages", type=int, default=2)
    parser.add_argument("--keep", action="store_true", help="print every stamped line")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vintra-bench-phases-")
    server = ListSite(rows=10, last_page=args.pages)
    template = server.write_template(work, "Phases")
    jobs_file = os.path.join(work, "jobs.tsv")
    with open(jobs_file, "w") as f:
        f.write("id\tCITY\n" + "".join(f"j{n}\tc{n}\n" for n in range(args.jobs)))
    print(f"load average before: {os.getloadavg()}  cores: {os.cpu_count()}")
    begun = time.monotonic()
    program = subprocess.Popen([os.path.join(args.build, "bin", "vintra"), "--jobs", jobs_file, "--capture",
                                template, "--out-dir", os.path.join(work, "out")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
    stamped = []
    for line in program.stdout:
        stamped.append((time.monotonic() - begun, line.rstrip("\n")))
    if program.wait() != 0:
        sys.exit(f"vintra --jobs ended {program.returncode}:\n" + "\n".join(l for _, l in stamped[-30:]))
    total = time.monotonic() - begun
    if args.keep:
        for t, line in stamped:
            print(f"{t:8.3f} {line}")
    phases = {"start": [], "page 1": [], "next pages": [], "end": []}
    first_job_at = None
    last_end = None
    job_start = {}
    for t, line in stamped:
        if not line.startswith("job "):
            continue
        head, _, rest = line.partition(":")
        job = head.split()[1]
        if " page " in head:
            page = int(head.split()[3])
            if page == 1:
                phases["page 1"].append(t - job_start[job])
            else:
                phases["next pages"].append(t - job_start[job + "#last"])
            job_start[job + "#last"] = t
        elif rest.strip().startswith("http"):
            job_start[job] = t
            if first_job_at is None:
                first_job_at = t
            elif last_end is not None:
                phases["start"].append(t - last_end)
        else:
            if job + "#last" in job_start:
                phases["end"].append(t - job_start[job + "#last"])
            last_end = t
    print(f"{args.jobs} jobs of {args.pages} pages in {total:.1f} s ({args.jobs * 60 / total:.0f} jobs a minute); "
          f"first start page after {first_job_at:.2f} s; load {os.getloadavg()[0]:.1f}")
    for name, values in phases.items():
        if values:
            print(f"  {name:10s} median {statistics.median(values) * 1000:7.1f} ms "
                  f"(range {min(values) * 1000:.1f}-{max(values) * 1000:.1f}, {len(values)} times)")
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
