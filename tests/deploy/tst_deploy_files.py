#!/usr/bin/env python3
"""What the package and the deployment files promise, checked on the real
files: the installed tree runs through its bin/vintra link and finds its
files beside the executable; the Kubernetes Job and the Slurm array script
hold together and refuse what they cannot run.

    tst_deploy_files.py <source root> <build folder> <cmake> [unittest names...]
"""

import csv
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

import yaml

SOURCE_ROOT, BUILD, CMAKE = sys.argv[1:4]
JOB_FILE = os.path.join(SOURCE_ROOT, "deploy/kubernetes/vintra-jobs.yaml")
SBATCH = os.path.join(SOURCE_ROOT, "deploy/slurm/vintra-array.sbatch")
EXIT_DO_NOT_RETRY = 64


def desired_state(kubernetes_object):
    """What a Kubernetes object asks for: the field the Kubernetes API names so."""
    return kubernetes_object["spec"]


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class InstalledTree(unittest.TestCase):
    """`cmake --install` into a scratch prefix: what the .deb packs."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vintra-install-")
        cls.prefix = os.path.join(cls.scratch, "usr")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        cls.program_folder = os.path.join(cls.prefix, "lib/vintra")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def test_the_command_on_the_path_is_a_relative_link_to_the_program_in_its_folder(self):
        link = os.path.join(self.prefix, "bin/vintra")
        self.assertTrue(os.path.islink(link))
        self.assertFalse(os.path.isabs(os.readlink(link)), os.readlink(link))
        self.assertEqual(os.path.realpath(link), os.path.join(self.program_folder, "vintra"))

    def test_what_the_program_reads_beside_itself_is_installed_there(self):
        for name in ["index.ini", "index.png", "INTL/vintra.ini", "FR/vintra.ini", "FR/homepage.html",
                     "templates/DemoDirectory.qtp", "templates/DemoDirectory.qtpj",
                     "examples/demo-site/results-1.html", "examples/serve-demo-site.sh"]:
            with self.subTest(name=name):
                self.assertTrue(os.path.isfile(os.path.join(self.program_folder, name)))

    def test_the_documents_debian_asks_for_are_installed(self):
        doc = os.path.join(self.prefix, "share/doc/vintra")
        self.assertTrue(os.path.isfile(os.path.join(doc, "copyright")))
        changelog = subprocess.run(["gzip", "-dc", os.path.join(doc, "changelog.gz")],
                                   check=True, capture_output=True, text=True).stdout
        self.assertTrue(changelog.startswith("vintra ("), changelog[:80])

    def test_the_program_started_through_the_link_reads_the_files_beside_it_and_captures_the_demo_site(self):
        # French in the installed index.ini: the French end-of-run message
        # shows that the program read its settings and language files in its
        # own folder, not beside the link nor in the current folder.
        settings = os.path.join(self.program_folder, "index.ini")
        with open(settings, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("Lingo=INTL", text)
        with open(settings, "w", encoding="utf-8") as f:
            f.write(text.replace("Lingo=INTL", "Lingo=FR"))
        with open(os.path.join(self.program_folder, "FR/vintra.ini"), encoding="utf-8") as f:
            completed = re.search(r'^sRunCompleted="(.*)"$', f.read(), re.M).group(1).strip()

        site = os.path.join(self.program_folder, "examples/demo-site")
        server = ThreadingHTTPServer(("127.0.0.1", 0), partial(QuietHandler, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        base = "http://127.0.0.1:%d/" % server.server_address[1]
        # The site shows one record twice; the grid keeps it once.
        records = set()
        for n in range(1, 5):
            with open(os.path.join(site, "results-%d.html" % n), encoding="utf-8") as f:
                for line in f:
                    if line.startswith('<tr class="record">'):
                        records.add(tuple(html.unescape(re.sub(r"<[^>]+>", "", cell))
                                          for cell in re.findall(r"<td[^>]*>(.*?)</td>", line)))
        out = os.path.join(self.scratch, "demo.csv")
        # A folder of its own on the PATH: the program is found as a user finds it.
        env = dict(os.environ, PATH=os.path.join(self.prefix, "bin") + os.pathsep + os.environ["PATH"],
                   VINTRA_DEMO_SITE=base)
        run = subprocess.run(["vintra", "--capture", os.path.join(self.program_folder, "templates/DemoDirectory.qtp"),
                              "--start", base + "results-1.html", "--no-journal", "--out", out],
                             env=env, cwd="/", capture_output=True, text=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn(completed, run.stdout + run.stderr)
        with open(out, encoding="utf-8-sig", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0][:4], ["Name", "City", "Phone", "Category"])
        captured = [tuple(row[:4]) for row in rows[1:]]
        self.assertEqual(len(captured), len(set(captured)))
        self.assertEqual(set(captured), records)


class KubernetesJob(unittest.TestCase):
    """deploy/kubernetes/vintra-jobs.yaml"""

    @classmethod
    def setUpClass(cls):
        with open(JOB_FILE, encoding="utf-8") as f:
            documents = [d for d in yaml.safe_load_all(f) if d]
        cls.job = next(d for d in documents if d["kind"] == "Job")
        cls.claims = {d["metadata"]["name"] for d in documents if d["kind"] == "PersistentVolumeClaim"}
        cls.settings = desired_state(cls.job)
        cls.pod = desired_state(cls.settings["template"])
        cls.container = next(c for c in cls.pod["containers"] if c["name"] == "vintra")
        cls.env = {e["name"]: e for e in cls.container["env"]}

    def test_every_index_is_one_task_of_as_many_as_the_job_has_completions(self):
        settings = self.settings
        self.assertEqual(settings["completionMode"], "Indexed")
        self.assertEqual(int(self.env["VINTRA_TASK_COUNT"]["value"]), settings["completions"])
        args = self.container["args"]
        self.assertEqual(args[args.index("--task-index") + 1], "$(JOB_COMPLETION_INDEX)")
        self.assertEqual(args[args.index("--task-count") + 1], "$(VINTRA_TASK_COUNT)")

    def test_an_index_that_exits_64_fails_at_once_and_other_failures_are_retried_one_pod_at_a_time(self):
        settings = self.settings
        self.assertGreater(settings["backoffLimitPerIndex"], 0)
        self.assertEqual(settings["podReplacementPolicy"], "Failed")
        self.assertEqual(self.pod["restartPolicy"], "Never")
        fail_index = [r for r in settings["podFailurePolicy"]["rules"] if r["action"] == "FailIndex"]
        self.assertEqual(len(fail_index), 1)
        codes = fail_index[0]["onExitCodes"]
        self.assertEqual((codes["containerName"], codes["operator"], codes["values"]),
                         ("vintra", "In", [EXIT_DO_NOT_RETRY]))

    def test_the_files_named_in_the_arguments_are_on_the_mounted_volumes(self):
        volumes = {v["name"]: v for v in self.pod["volumes"]}
        mounts = {m["mountPath"]: volumes[m["name"]] for m in self.container["volumeMounts"]}
        args = self.container["args"]
        self.assertIn("configMap", mounts[os.path.dirname(args[args.index("--jobs") + 1])])
        self.assertIn("configMap", mounts[os.path.dirname(args[args.index("--capture") + 1])])
        journals = mounts[args[args.index("--out-dir") + 1]]
        self.assertIn(journals["persistentVolumeClaim"]["claimName"], self.claims)
        self.assertEqual(mounts["/dev/shm"]["emptyDir"]["medium"], "Memory")

    def test_the_database_password_comes_from_a_secret_and_not_from_the_arguments(self):
        self.assertIn("secretKeyRef", self.env["PGPASSWORD"]["valueFrom"])
        address = self.container["args"][self.container["args"].index("--results") + 1]
        self.assertTrue(address.startswith("postgresql://"))
        self.assertNotIn(":", address.split("://")[1].split("@")[0], "a password in " + address)


class SlurmArrayScript(unittest.TestCase):
    """deploy/slurm/vintra-array.sbatch"""

    def run_script(self, args, task_id):
        env = {k: v for k, v in os.environ.items() if not k.startswith("SLURM_")}
        # A folder without vintra first on the PATH: nothing here may reach the program.
        env["PATH"] = "/usr/bin:/bin"
        if task_id is not None:
            env["SLURM_ARRAY_TASK_ID"] = str(task_id)
        return subprocess.run(["bash", SBATCH] + args, env=env, capture_output=True, text=True, timeout=60)

    def test_sbatch_reads_every_directive_as_they_all_come_before_the_first_command(self):
        with open(SBATCH, encoding="utf-8") as f:
            lines = f.read().splitlines()
        first_command = next(i for i, line in enumerate(lines) if line.strip() and not line.startswith("#"))
        directives = [i for i, line in enumerate(lines) if line.startswith("#SBATCH")]
        self.assertTrue(directives)
        self.assertLess(max(directives), first_command)

    def test_what_the_script_cannot_run_ends_it_with_64_before_the_program_starts(self):
        cases = [
            ("no task count", ["jobs.tsv", "t.qtpj", "out"], 0, "usage"),
            ("a task count that is no number", ["jobs.tsv", "t.qtpj", "out", "four"], 0, "whole number"),
            ("not started as an array task", ["jobs.tsv", "t.qtpj", "out", "4"], None, "--array=0-3"),
            ("an index outside the array", ["jobs.tsv", "t.qtpj", "out", "4"], 4, "outside 0-3"),
        ]
        for case, args, task_id, said in cases:
            with self.subTest(case=case):
                run = self.run_script(args, task_id)
                self.assertEqual(run.returncode, EXIT_DO_NOT_RETRY, run.stderr)
                self.assertIn(said, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
