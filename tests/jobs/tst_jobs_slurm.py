#!/usr/bin/env python3
"""A job list run the way a cluster runs it, end to end.

A real PostgreSQL and a real single-node Slurm are started from the
machine's packages; six local sites (one a port) serve generated result
pages. An array of 4 tasks runs 12 jobs through deploy/slurm/vintra-array.sbatch
into PostgreSQL; one task's program is killed with SIGKILL after its first
page, its index is submitted again, and the database must then hold every
row of every job exactly once. The same list run on one machine with
--parallel 2 must give the same rows. Where Slurm or PostgreSQL cannot
start, the test fails saying so.

usage: tst_jobs_slurm.py SOURCE_DIR BUILD_DIR
"""
import http.server
import os
import shutil
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

SOURCE, BUILD = sys.argv[1], sys.argv[2]
SUPPORT = os.path.join(SOURCE, "tests", "support")
SBATCH_SCRIPT = os.path.join(SOURCE, "deploy", "slurm", "vintra-array.sbatch")
SITES = 6
PAGES = 3
ROWS = 5


def records(port, city):
    """The rows a job must end with: every record of every page, once."""
    rows = []
    for page in range(1, PAGES + 1):
        for i in range(ROWS):
            rows.append((f"{city} shop {page}-{i}", f"+{port}{page}{i:02d}"))
    return rows


class Site(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        from urllib.parse import parse_qs, urlparse
        url = urlparse(self.path)
        query = parse_qs(url.query)
        city = query.get("city", ["none"])[0]
        page = int(query.get("p", ["1"])[0])
        port = self.server.server_address[1]
        # Slow enough that a task can be killed in the middle of a job.
        time.sleep(0.3)
        rows = "".join(
            f"<tr><td>{city} shop {page}-{i}</td><td>+{port}{page}{i:02d}</td></tr>" for i in range(ROWS))
        # The first record of a page shown again on the next: the grid keeps it once.
        if page > 1:
            rows += f"<tr><td>{city} shop {page - 1}-0</td><td>+{port}{page - 1}00</td></tr>"
        nxt = f'<a rel="next" href="/list?city={city}&p={page + 1}">next</a>' if page < PAGES else ""
        body = f"<html><body><table id='shops'><tbody>{rows}</tbody></table>{nxt}</body></html>".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a program killed in the middle of a page


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def run(command, **kw):
    return subprocess.run(command, check=True, text=True, capture_output=True, **kw)


def fail(message):
    print("FAIL:", message, flush=True)
    sys.exit(1)


def psql(url, query):
    done = subprocess.run(["psql", url, "-At", "-F", "\t", "-c", query], text=True, capture_output=True)
    if done.returncode != 0:
        fail(f"psql {query}: {done.stderr}")
    out = done.stdout
    return [tuple(line.split("\t")) for line in out.splitlines() if line]


def wait_for(what, condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return
        time.sleep(0.2)
    fail("waited too long for " + what)


def main():
    work = tempfile.mkdtemp(prefix="vintra-slurm-")
    os.chmod(work, 0o755)
    servers = []
    started = []
    try:
        for _ in range(SITES):
            server = Server(("127.0.0.1", 0), Site)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            servers.append(server)
        ports = [s.server_address[1] for s in servers]

        template = os.path.join(work, "shops.qtpj")
        with open(template, "w") as f:
            f.write("""{
  "format": 1, "name": "Shops", "author": "Tests", "note": "generated sites",
  "start": "http://127.0.0.1:${PORT}/list?city=${CITY}&p=1",
  "records": "#shops > tbody > tr",
  "columns": [
    {"caption": "Shop", "selector": ":scope > td:nth-of-type(1)"},
    {"caption": "Phone", "key": true, "selector": ":scope > td:nth-of-type(2)"}
  ],
  "next": {"kind": "link", "selector": "a[rel~=next]"}
}
""")
        jobs = []
        for n in range(12):
            jobs.append((f"job{n:02d}", ports[n % SITES], f"city{n}"))
        jobs_file = os.path.join(work, "jobs.tsv")
        with open(jobs_file, "w") as f:
            f.write("id\tPORT\tCITY\n")
            for job, port, city in jobs:
                f.write(f"{job}\t{port}\t{city}\n")
        expected = {job: sorted(records(port, city)) for job, port, city in jobs}

        pg = os.path.join(work, "pg")
        started.append(("pg", pg))
        started_pg = subprocess.run([os.path.join(SUPPORT, "pg-start.sh"), "--fresh", pg], text=True, capture_output=True)
        if started_pg.returncode != 0:
            fail("PostgreSQL did not start:\n" + started_pg.stdout + started_pg.stderr)
        with open(os.path.join(pg, "url")) as f:
            url = f.read().strip()
        run(["psql", url, "-c", "CREATE DATABASE cluster"])
        run(["psql", url, "-c", "CREATE DATABASE alone"])
        cluster_url = url.rsplit("/", 1)[0] + "/cluster"
        alone_url = url.rsplit("/", 1)[0] + "/alone"

        slurm = os.path.join(work, "slurm")
        started.append(("slurm", slurm))
        started_slurm = subprocess.run([os.path.join(SUPPORT, "slurm-start.sh"), slurm], text=True, capture_output=True)
        if started_slurm.returncode != 0:
            fail("Slurm did not start:\n" + started_slurm.stdout + started_slurm.stderr)
        conf = started_slurm.stdout.strip().splitlines()[-1]
        env = dict(os.environ, SLURM_CONF=conf, PATH=os.path.join(BUILD, "bin") + ":" + os.environ["PATH"])

        out_dir = os.path.join(work, "out")
        os.makedirs(out_dir)

        def submit(array):
            out = run(["sbatch", "--parsable", f"--array={array}", "--cpus-per-task=1", "--chdir", work,
                       f"--output={work}/task-%a.out", SBATCH_SCRIPT, jobs_file, template, out_dir, "4",
                       cluster_url], env=env).stdout.strip()
            return out.split(";")[0]

        def running(array_job):
            return run(["squeue", "-h", "-j", array_job, "-o", "%i"], env=env).stdout.strip() != ""

        array_job = submit("0-3")
        # Task 1's program is killed once it has taken a page.
        victim = None

        def task1_has_a_page():
            nonlocal victim
            try:
                with open(os.path.join(work, "task-1.out")) as f:
                    if " page 1:" not in f.read():
                        return False
            except FileNotFoundError:
                return False
            pids = subprocess.run(["pgrep", "-f", "--", "--task-index 1 --task-count 4"], text=True,
                                  capture_output=True).stdout.split()
            if not pids:
                return False
            victim = int(pids[0])
            return True

        wait_for("task 1's first page", task1_has_a_page, 300)
        os.kill(victim, signal.SIGKILL)
        wait_for("the array to end", lambda: not running(array_job), 600)
        with open(os.path.join(work, "task-1.out")) as f:
            if "ended complete" in f.read():
                fail("task 1 was killed, yet it says it ended")
        again = submit("1")
        wait_for("the resubmitted task to end", lambda: not running(again), 600)
        for i in range(4):
            with open(os.path.join(work, f"task-{i}.out")) as f:
                text = f.read()
            if "jobs ended complete" not in text:
                fail(f"task {i} did not end:\n{text}")

        def rows_of(db):
            got = {}
            for job, shop, phone in psql(db, 'SELECT job, "Shop", "Phone" FROM "Shops" ORDER BY job, page, place'):
                got.setdefault(job, []).append((shop, phone))
            return got

        got = rows_of(cluster_url)
        for job, rows in expected.items():
            have = got.get(job, [])
            if sorted(have) != rows:
                fail(f"{job} in the database after the kill: {len(have)} rows, expected {len(rows)} "
                     f"(duplicates: {len(have) - len(set(have))})")
        states = psql(cluster_url, "SELECT job, state FROM vintra_jobs ORDER BY job")
        if [s for _, s in states] != ["done"] * 12:
            fail(f"jobs table: {states}")

        alone = subprocess.run([os.path.join(BUILD, "bin", "vintra"), "--jobs", jobs_file, "--capture", template,
                                "--out-dir", os.path.join(work, "alone"), "--results", alone_url, "--parallel", "2"],
                               text=True, capture_output=True, env=env)
        if alone.returncode != 0:
            fail(f"--parallel 2 ended {alone.returncode}:\n{alone.stdout}\n{alone.stderr}")
        if rows_of(alone_url) != got:
            fail("--parallel 2 on one machine gave other rows than the cluster")
        print(f"12 jobs, {sum(len(r) for r in expected.values())} rows: each once after a SIGKILL and a "
              f"resubmission; --parallel 2 gives the same rows")
    finally:
        for kind, folder in reversed(started):
            script = "slurm-stop.sh" if kind == "slurm" else "pg-stop.sh"
            subprocess.run([os.path.join(SUPPORT, script), "--remove", folder], capture_output=True)
        for server in servers:
            server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
