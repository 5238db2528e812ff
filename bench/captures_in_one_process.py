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
import http.server
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading


class Site(http.server.BaseHTTPRequestHandler):
    pages = 5

    def log_message(self, *args):
        pass

    def do_GET(self):
        from urllib.parse import parse_qs, urlparse
        query = parse_qs(urlparse(self.path).query)
        city = query.get("city", ["x"])[0]
        page = int(query.get("p", ["1"])[0])
        rows = "".join(f"<tr><td>{city} {page}-{i}</td><td>{i}</td></tr>" for i in range(20))
        nxt = f'<a rel="next" href="/list?city={city}&p={page + 1}">next</a>' if page < self.pages else ""
        body = f"<html><body><table id='t'><tbody>{rows}</tbody></table>{nxt}</body></html>".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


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
    Site.pages = args.pages
    work = tempfile.mkdtemp(prefix="vintra-bench-captures-")
    server = Server(("127.0.0.1", 0), Site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    template = os.path.join(work, "list.qtpj")
    with open(template, "w") as f:
        f.write('{"format": 1, "name": "Memory", "author": "bench", "note": "",'
                f' "start": "http://127.0.0.1:{port}/list?city=${{CITY}}&p=1",'
                ' "records": "#t > tbody > tr",'
                ' "columns": [{"caption": "Name", "selector": ":scope > td:nth-of-type(1)"},'
                '             {"caption": "N", "selector": ":scope > td:nth-of-type(2)"}],'
                ' "next": {"kind": "link", "selector": "a[rel~=next]"}}\n')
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
