"""The converter on its default local cluster: outputs equal z5's, failures carry z5's
words, done files are skipped by their record, and a file that kills its workers fails."""
import csv
import os
import pty
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402


class LocalClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="zag5-dask-local-")
        cls.src, cls.coded = fixtures.make_tree(cls.root, 24)
        cls.broken = fixtures.damage(os.path.join(cls.coded, "z5ss"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def out(self, name):
        path = os.path.join(self.root, name)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def assert_like_z5(self, inputs_root, outdir, report, command, args=(), extension=".png"):
        """Every file of the tree has the output and the message that z5 gives it."""
        refs = fixtures.reference(inputs_root, self.out(os.path.basename(outdir) + "-ref"), command, args, extension)
        by_input = {entry["input"]: entry for entry in report}
        self.assertEqual(set(by_input), set(refs))
        offset = None
        for source, (ref, message) in refs.items():
            entry = by_input[source]
            made = os.path.normpath(os.path.join(outdir, os.path.relpath(os.path.dirname(source), inputs_root),
                                                 os.path.basename(ref or entry["output"])))
            self.assertEqual(entry["output"], made)
            if ref is None:
                self.assertEqual((entry["status"], entry["message"]), ("failed", message))
                self.assertFalse(os.path.exists(made))
            elif command == "decode":
                self.assertEqual(entry["status"], "converted", entry)
                with open(ref, "rb") as a, open(made, "rb") as b:
                    self.assertEqual(a.read(), b.read(), made)
            else:
                self.assertEqual(entry["status"], "converted", entry)
                offset = offset if offset is not None else fixtures.time_stamp_offset(ref)
                self.assertTrue(fixtures.same_apart_from_time_stamp(ref, made, offset), made)

    def test_outputs_equal_z5s_both_ways(self):
        cases = [  # inputs, --to, options, z5 command, z5 options, extension
            ("z5ss", "bmp", [], "decode", [], ".bmp"),
            ("z5sf", "png", ["--png-level", "1"], "decode", ["--png-level", "1"], ".png"),
            ("z5ss", "png", ["--max-pixels", "2500"], "decode", ["--max-pixels", "2500"], ".png"),
            ("src", "z5", ["--format", "Z5SF", "--depth", "15", "--title", "Bay"], "encode",
             ["--format", "Z5SF", "--depth", "15", "--title", "Bay"], ".Z5"),
        ]
        for tree, to, options, command, z5_options, extension in cases:
            with self.subTest(tree=tree, to=to, options=options):
                inputs = self.src if tree == "src" else os.path.join(self.coded, tree)
                outdir = self.out("out-%s-%s-%d" % (tree, to, len(options)))
                run = fixtures.converter(inputs, "-o", outdir, "--to", to, "-j", "2", *options)
                report = fixtures.read_report(os.path.join(outdir, ".zag5_dask", "report.jsonl"))
                failures = sum(entry["status"] == "failed" for entry in report)
                self.assertEqual(run.returncode, 1 if failures else 0, run.stderr)
                self.assertIn("%d failed" % failures, run.stderr.splitlines()[-1])
                self.assert_like_z5(inputs, outdir, report, command, z5_options, extension)
                leftovers = [n for n in fixtures.tree_files(outdir, ("",)) if ".saving-" in n]
                self.assertEqual(leftovers, [])

    def test_run_again_converts_only_what_changed(self):
        inputs = os.path.join(self.coded, "z5sf")
        outdir = self.out("again")
        report = os.path.join(self.root, "again.csv")

        def statuses(*extra):
            run = fixtures.converter(inputs, "-o", outdir, "--to", "png", "-j", "2", "--report", report, *extra)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(report, newline="") as stream:
                rows = list(csv.DictReader(stream))
            self.assertEqual(list(rows[0]), ["input", "output", "status", "message", "seconds"])
            return {os.path.basename(row["input"]): row["status"] for row in rows}

        self.assertEqual(set(statuses().values()), {"converted"})
        self.assertEqual(set(statuses().values()), {"skipped"})
        newer_input, rewritten_output = os.path.join(inputs, "p000.Z5"), os.path.join(outdir, "p003.png")
        made = os.stat(os.path.join(outdir, "p000.png")).st_mtime_ns
        os.utime(newer_input, ns=(made + 10 ** 9, made + 10 ** 9))
        with open(rewritten_output, "ab") as stream:
            stream.write(b"x")
        again = statuses()
        self.assertEqual(sorted(n for n, s in again.items() if s == "converted"), ["p000.Z5", "p003.Z5"])
        self.assertEqual(set(statuses("--png-level", "2").values()), {"converted"})
        self.assertEqual(set(statuses("--png-level", "2").values()), {"skipped"})
        self.assertEqual(set(statuses("--png-level", "2", "--force").values()), {"converted"})

    def test_refusals_before_anything_runs(self):
        twins = os.path.join(self.root, "twins")
        for name in ("same.png", "same.bmp"):
            fixtures.picture(os.path.join(twins, name), 8, 8, 1)
        cases = [  # arguments, words in the message
            ([twins, "--to", "z5"], "would both be written to"),
            ([os.path.join(self.coded, "z5ss"), "--to", "z5"], None),
            ([twins, "--to", "z5", "--png-level", "3"], "--png-level applies to --to png"),
            ([twins, "--to", "bmp", "--depth", "15"], "--depth applies to --to z5"),
            ([twins, "--to", "z5", "--artist", "x" * 19], "at most 18"),
        ]
        for arguments, words in cases:
            with self.subTest(arguments=arguments[1:]):
                outdir = self.out("refused")
                run = fixtures.converter("-o", outdir, *arguments)
                if words is None:   # nothing to convert is no error
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertIn("0 files", run.stderr)
                    continue
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(words, run.stderr)
                self.assertEqual(fixtures.tree_files(outdir, ("",)), [])

    def test_progress_bar_on_a_terminal(self):
        outdir = self.out("shown")
        leader, follower = pty.openpty()
        process = subprocess.Popen([sys.executable, "-B", "-m", "zag5_dask", os.path.join(self.coded, "z5ss"),
                                    "-o", outdir, "--to", "bmp", "-j", "2"], stdout=subprocess.DEVNULL,
                                   stderr=follower)
        os.close(follower)
        seen = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        os.close(leader)
        self.assertEqual(process.wait(), 1)
        text = seen.decode()
        total = len(fixtures.tree_files(os.path.join(self.coded, "z5ss"), (".z5",)))
        self.assertIn("] 100%% %d/%d files, 3 failed" % (total, total), text)
        self.assertIn("\rzag5_dask: %d files: %d converted, 0 skipped, 3 failed" % (total, total - 3),
                      text.replace("\n", "\r"))

    def test_a_file_that_kills_its_workers_fails_alone(self):
        # A stand-in z5 that kills the worker running it when it meets the poisoned file.
        poisoned = os.path.join(self.root, "poison")
        shutil.copytree(os.path.join(self.coded, "z5sf", "a", "b"), poisoned)
        os.rename(os.path.join(poisoned, sorted(os.listdir(poisoned))[0]), os.path.join(poisoned, "deadly.Z5"))
        killer = os.path.join(self.root, "killer-z5")
        with open(killer, "w") as stream:
            stream.write('#!/bin/sh\ncase "$*" in *deadly.Z5*) kill -9 $PPID; sleep 5;; esac\nexec "%s" "$@"\n'
                         % fixtures.TOOL)
        os.chmod(killer, stat.S_IRWXU)
        outdir = self.out("poisoned")
        run = fixtures.converter(poisoned, "-o", outdir, "--to", "png", "-j", "2", "--batch-files", "1",
                                 "--tool", killer, timeout=240)
        self.assertEqual(run.returncode, 1, run.stderr)
        report = {os.path.basename(e["input"]): e for e in
                  fixtures.read_report(os.path.join(outdir, ".zag5_dask", "report.jsonl"))}
        deadly = report.pop("deadly.Z5")
        self.assertEqual(deadly["status"], "failed")
        self.assertIn("KilledWorker", deadly["message"])
        self.assertEqual({e["status"] for e in report.values()}, {"converted"},
                         [e for e in report.values() if e["status"] != "converted"])

    def test_workers_without_the_library_stop_the_job(self):
        env = dict(os.environ, ZAG5_LIBRARY=os.path.join(self.root, "missing", "libzag5.so.0"))
        outdir = self.out("nolibrary")
        run = fixtures.converter(os.path.join(self.coded, "z5ss"), "-o", outdir, "--to", "png", "-j", "1", env=env)
        self.assertEqual(run.returncode, 3, run.stderr)
        self.assertIn("the ZAG5 library cannot be loaded", run.stderr)
        self.assertEqual([n for n in fixtures.tree_files(outdir, ("",))], [])


if __name__ == "__main__":
    unittest.main()
