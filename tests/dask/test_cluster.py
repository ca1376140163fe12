"""The converter on a real cluster: a dask-scheduler and two dask-worker processes on
127.0.0.1 over TCP. A worker killed in the middle loses no file, a stopped scheduler ends the
job with a message and status 3, and a job run again continues where it stopped."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402


class Cluster:
    """A scheduler on a free port and workers without nannies, so that a killed one stays dead.
    The workers run as another user would: their USER is not the job's."""

    def __init__(self, root, workers):
        self.root = root
        self.address_file = os.path.join(root, "scheduler-%d.json" % time.monotonic_ns())
        self.scheduler = self._start(["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                      "--scheduler-file", self.address_file], "scheduler")
        deadline = time.monotonic() + 60
        while not os.path.exists(self.address_file):
            if time.monotonic() > deadline or self.scheduler.poll() is not None:
                raise AssertionError("dask-scheduler did not start")
            time.sleep(0.1)
        time.sleep(0.2)   # the file is written whole only after it appears
        with open(self.address_file) as stream:
            self.address = json.load(stream)["address"]
        self.workers = [self._start(["dask-worker", self.address, "--no-nanny", "--nthreads", "1", "--host",
                                     "127.0.0.1", "--no-dashboard", "--local-directory",
                                     os.path.join(root, "worker-space")], "worker") for _ in range(workers)]

    def _start(self, argv, name):
        env = dict(os.environ, USER="someone-else")
        env.pop("ZAG_USER", None)
        with open(os.path.join(self.root, "%s-%d.log" % (name, time.monotonic_ns())), "w") as log:
            return subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env)

    def stop(self):
        for process in self.workers + [self.scheduler]:
            if process.poll() is None:
                process.terminate()
        for process in self.workers + [self.scheduler]:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def start_converter(*args):
    report = [a for a in args if str(a).endswith(".jsonl")]
    assert report, "the test follows the report"
    return subprocess.Popen([sys.executable, "-B", "-m", "zag5_dask"] + [str(a) for a in args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def lines_in(path):
    try:
        with open(path) as stream:
            return stream.read().count("\n")
    except FileNotFoundError:
        return 0


def when_lines(process, report, count):
    """Waits until the report has `count` lines; False when the job ended first."""
    deadline = time.monotonic() + 120
    while lines_in(report) < count:
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


class RealClusterTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zag5-dask-cluster-")
        self.clusters = []

    def tearDown(self):
        for cluster in self.clusters:
            cluster.stop()
        shutil.rmtree(self.root)

    def cluster(self, workers):
        cluster = Cluster(self.root, workers)
        self.clusters.append(cluster)
        return cluster

    def check_tree(self, inputs, outdir, refs, report_path):
        """Every input has z5's output, byte for byte, or z5's message; nothing half made."""
        report = {entry["input"]: entry for entry in fixtures.read_report(report_path)}
        self.assertEqual(set(report), set(refs))
        for source, (ref, message) in refs.items():
            made = os.path.normpath(os.path.join(outdir, os.path.relpath(os.path.dirname(source), inputs),
                                                 os.path.splitext(os.path.basename(source))[0] + ".png"))
            if ref is None:
                self.assertEqual(report[source]["message"], message)
                self.assertFalse(os.path.exists(made))
                continue
            with open(ref, "rb") as a, open(made, "rb") as b:
                self.assertEqual(a.read(), b.read(), made)
        self.assertEqual([n for n in fixtures.tree_files(outdir, ("",)) if ".saving-" in n], [])
        return report

    def test_jobs_survive_what_clusters_do(self):
        src, coded = fixtures.make_tree(self.root, 150, (200, 150))
        broken = fixtures.damage(os.path.join(coded, "z5sf", "a"))
        refs = fixtures.reference(coded, os.path.join(self.root, "ref"), "decode", ["--png-level", "9"])
        total = len(refs)
        cluster = self.cluster(2)
        outdir, report = os.path.join(self.root, "out"), os.path.join(self.root, "report.jsonl")
        job = [coded, "-o", outdir, "--to", "png", "--png-level", "9", "--scheduler", cluster.address,
               "--batch-files", "4", "--report", report]

        # A worker killed while the job runs: its tasks run again on the other.
        run = start_converter(*job)
        self.assertTrue(when_lines(run, report, total // 5), "the job ended before a worker could be killed")
        cluster.workers[1].send_signal(signal.SIGKILL)
        cluster.workers[1].wait()
        self.assertLess(lines_in(report), total)
        out, err = run.communicate(timeout=240)
        self.assertEqual(run.returncode, 1, err)
        self.assertIn("%d files: %d converted, 0 skipped, 3 failed" % (total, total - 3), err)
        entries = self.check_tree(coded, outdir, refs, report)
        self.assertEqual({entries[path]["status"] for path in broken}, {"failed"})

        # Run again, it converts nothing.
        again = fixtures.converter(*job, timeout=240)
        self.assertEqual(again.returncode, 1, again.stderr)
        self.assertIn("%d files: 0 converted, %d skipped, 3 failed" % (total, total - 3), again.stderr)

        # Encoding on the cluster: the workers' USER is not the job's, and the artist is the job's.
        encoded = os.path.join(self.root, "encoded")
        run = fixtures.converter(src, "-o", encoded, "--to", "z5", "--format", "Z5SF", "--scheduler",
                                 cluster.address, timeout=240)
        self.assertEqual(run.returncode, 0, run.stderr)
        z5_refs = fixtures.reference(src, os.path.join(self.root, "ref-encoded"), "encode", ["--format", "Z5SF"])
        offset = fixtures.time_stamp_offset(next(iter(z5_refs.values()))[0])
        for source, (ref, _) in z5_refs.items():
            made = os.path.join(encoded, os.path.relpath(ref, os.path.join(self.root, "ref-encoded")))
            self.assertTrue(fixtures.same_apart_from_time_stamp(ref, made, offset), made)

        # The scheduler stopped in the middle of a second job.
        second, second_report = os.path.join(self.root, "second"), os.path.join(self.root, "second.jsonl")
        job2 = [coded, "-o", second, "--to", "png", "--png-level", "9", "--batch-files", "4", "--report",
                second_report]
        run = start_converter(*job2, "--scheduler", cluster.address)
        self.assertTrue(when_lines(run, second_report, total // 10), "the job ended before the scheduler stopped")
        cluster.scheduler.send_signal(signal.SIGKILL)
        out, err = run.communicate(timeout=120)
        self.assertEqual(run.returncode, 3, err)
        self.assertIn("lost the connection to the scheduler at " + cluster.address, err)
        self.assertIn("run the same command again", err)
        cluster.stop()
        cut = {entry["status"] for entry in fixtures.read_report(second_report)}
        self.assertIn("not run", cut)

        # On a new cluster, the same command converts only what the first attempt left.
        recorded = lines_in(os.path.join(second, ".zag5_dask", "done.jsonl"))
        cluster = self.cluster(1)
        run = fixtures.converter(*job2, "--scheduler", cluster.address, timeout=240)
        self.assertEqual(run.returncode, 1, run.stderr)
        statuses = [entry["status"] for entry in fixtures.read_report(second_report)]
        self.assertEqual(statuses.count("skipped"), recorded)
        self.assertGreater(statuses.count("converted"), 0)
        self.check_tree(coded, second, refs, second_report)


if __name__ == "__main__":
    unittest.main()
