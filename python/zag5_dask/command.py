"""The command: reads the options, plans the job, runs it on a cluster and reports."""
import argparse
import hashlib
import itertools
import json
import logging
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from . import convert
from .ledger import STATE, Ledger, Report
from .plan import UsageError, batches, collect, is_done

EXIT_FAILED, EXIT_USAGE, EXIT_CLUSTER, EXIT_STOPPED = 1, 2, 3, 130

DESCRIPTION = """\
Converts ZAG5 files (.Z5) to PNG or BMP, or PNG and BMP files to ZAG5, on a Dask cluster.
Each output is what `z5 decode` or `z5 encode` writes for the same file and options. A file
among the inputs is written into OUTDIR, a directory's files into OUTDIR under their path
inside it (a directory is walked for *.Z5, or for *.png and *.bmp with --to z5).

Without --scheduler the job runs on a local cluster of one worker process per core. With
--scheduler it runs on a cluster started with dask-scheduler and dask-worker; every worker
must read the inputs and write OUTDIR by the same paths, and have this package, the ZAG5
library and z5 installed (checked before anything runs).

Run again, the same command skips every output that is newer than its input and was made
with the same options (recorded in OUTDIR/.zag5_dask/done.jsonl), so a stopped job goes on
where it stopped; --force converts everything.
"""

EPILOG = """\
exit status: 0 when every file was converted or skipped, 1 when any file failed, 2 for a
usage error, 3 when the cluster could not be used or the scheduler was lost, 130 when
stopped with Ctrl-C (what was done is kept: run the command again to go on).
"""


def _parser():
    p = argparse.ArgumentParser(prog="python3 -m zag5_dask", description=DESCRIPTION, epilog=EPILOG,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("inputs", nargs="+", metavar="IN", help="files and directories to convert")
    p.add_argument("-o", "--output", required=True, metavar="OUTDIR", help="the output tree (made if missing)")
    p.add_argument("--to", required=True, choices=("png", "bmp", "z5"), help="the format to write")
    cluster = p.add_argument_group("cluster")
    cluster.add_argument("--scheduler", metavar="tcp://HOST:PORT", help="an existing cluster's scheduler")
    cluster.add_argument("-j", "--workers", type=_positive, metavar="N",
                         help="worker processes of the local cluster (default: one per core)")
    cluster.add_argument("--tool", metavar="PATH", help="z5 as the workers find it (default: $ZAG5_TOOL, "
                         "else the one installed beside this package, else z5 on PATH)")
    cluster.add_argument("--connect-timeout", type=float, default=30.0, metavar="SECONDS",
                         help="how long to wait for the scheduler and its workers (default 30)")
    cluster.add_argument("--batch-files", type=_positive, default=256, metavar="N",
                         help="at most N files a task (default 256)")
    cluster.add_argument("--batch-bytes", type=_positive, default=4 << 20, metavar="BYTES",
                         help="at most this many input bytes a task, unless one file is larger (default 4 MiB)")
    decode = p.add_argument_group("--to png and --to bmp, as z5 decode")
    decode.add_argument("--png-level", type=int, choices=range(10), metavar="0-9", help="PNG compression effort")
    decode.add_argument("--max-pixels", type=_positive, metavar="N", help="refuse a canvas of more than N pixels")
    decode.add_argument("--square", action="store_true", help="resample to square pixels")
    encode = p.add_argument_group("--to z5, as z5 encode")
    encode.add_argument("--format", type=str.upper, choices=("Z5SS", "Z5SF"), help="block coding (default Z5SS)")
    encode.add_argument("--depth", type=int, choices=(15, 24), help="colour depth (default 24)")
    encode.add_argument("--artist", metavar="TEXT")
    encode.add_argument("--title", metavar="TEXT")
    encode.add_argument("--number", type=int, choices=range(65536), metavar="0-65535")
    encode.add_argument("--aspect", metavar="X:Y")
    encode.add_argument("--comment", metavar="TEXT")
    encode.add_argument("--comment-file", metavar="FILE")
    run = p.add_argument_group("the run")
    run.add_argument("--force", action="store_true", help="convert every file, done or not")
    run.add_argument("--report", metavar="FILE", help="one line a file: input, output, status, message, "
                     "seconds; CSV if FILE ends in .csv, else JSON lines (default OUTDIR/.zag5_dask/report.jsonl)")
    shown = run.add_mutually_exclusive_group()
    shown.add_argument("--progress", dest="progress", action="store_true", default=None,
                       help="show a progress bar (default: when standard error is a terminal)")
    shown.add_argument("--no-progress", dest="progress", action="store_false")
    return p


def _positive(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError("takes a whole number from 1, not %r" % text)
    return value


def _tool_arguments(options):
    """The options as z5 takes them, and the environment that gives z5 encode its default artist."""
    args, env, unset = [], {}, []
    if options.to == "z5":
        for name in ("png_level", "max_pixels"):
            if getattr(options, name) is not None:
                raise UsageError("--%s applies to --to png and --to bmp" % name.replace("_", "-"))
        if options.square:
            raise UsageError("--square applies to --to png and --to bmp")
        if options.comment is not None and options.comment_file is not None:
            raise UsageError("--comment and --comment-file exclude each other")
        for name in ("format", "depth", "artist", "title", "number", "aspect", "comment"):
            value = getattr(options, name)
            if value is not None:
                args += ["--" + name, str(value)]
        if options.comment_file is not None:
            args += ["--comment-file", os.path.abspath(options.comment_file)]
        # The workers' users are not the one who runs the job: z5 there takes the artist
        # this user's z5 would take.
        unset = ["ZAG_USER", "USER"]
        for name in ("ZAG_USER", "USER"):
            if name in os.environ:
                env = {name: os.environ[name]}
                break
    else:
        for name in ("format", "depth", "artist", "title", "number", "aspect", "comment", "comment_file"):
            if getattr(options, name) is not None:
                raise UsageError("--%s applies to --to z5" % name.replace("_", "-"))
        if options.png_level is not None:
            if options.to != "png":
                raise UsageError("--png-level applies to --to png")
            args += ["--png-level", str(options.png_level)]
        if options.max_pixels is not None:
            args += ["--max-pixels", str(options.max_pixels)]
        if options.square:
            args.append("--square")
    return args, env, unset


def _preflight(tool, args, env, unset):
    """z5 here judges the encode options (texts that Shift-JIS cannot hold or that are too
    long, an aspect it cannot read) before a cluster spends anything on them."""
    if not tool:
        return
    with tempfile.TemporaryDirectory(prefix="zag5_dask-") as scratch:
        picture = os.path.join(scratch, "check.bmp")
        with open(picture, "wb") as stream:   # one black pixel
            stream.write(b"BM" + (58).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
                         + (40).to_bytes(4, "little") + (1).to_bytes(4, "little") + (1).to_bytes(4, "little")
                         + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24) + bytes(4))
        task = {"env": env, "unset": unset}
        try:
            checked = subprocess.run([tool, "encode", picture, "-d", scratch] + args, capture_output=True, text=True,
                                     env=convert._tool_environment(task), timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            return
        if checked.returncode != 0:
            lines = [line for line in checked.stderr.splitlines() if line.strip()]
            raise UsageError(lines[0].replace(picture + ": ", "") if lines else "z5 refused the options")


def _digest(options, args, env, tool_versions):
    """What decides an output's bytes, as one short text kept with each output made."""
    facts = {"to": options.to, "args": args, "env": env, "tool": sorted(tool_versions)}
    if options.comment_file is not None:
        try:
            with open(options.comment_file, "rb") as stream:
                facts["comment_file"] = hashlib.sha256(stream.read()).hexdigest()
        except OSError as error:
            raise UsageError("cannot read %s: %s" % (options.comment_file, error.strerror)) from None
    text = json.dumps(facts, sort_keys=True, ensure_ascii=False)
    return hashlib.sha256(text.encode("utf-8", "surrogateescape")).hexdigest()[:32]


class Progress:
    """A one-line bar on standard error, redrawn at most ten times a second."""

    def __init__(self, total, shown):
        self.total, self.shown = total, shown
        self.done = self.failed = 0
        self.started = time.monotonic()
        self.drawn = 0.0

    def advance(self, done, failed):
        self.done += done
        self.failed += failed
        now = time.monotonic()
        if self.shown and (now - self.drawn >= 0.1 or self.done == self.total):
            self.drawn = now
            width = 30
            fraction = self.done / self.total if self.total else 1.0
            filled = int(fraction * width)
            sys.stderr.write("\r[%s%s] %3d%% %d/%d files, %d failed, %.0f s " % (
                "#" * filled, "." * (width - filled), int(fraction * 100), self.done, self.total, self.failed,
                now - self.started))
            sys.stderr.flush()

    def close(self):
        if self.shown:
            sys.stderr.write("\n")
            sys.stderr.flush()


def _fail(message, code):
    print("zag5_dask: " + message, file=sys.stderr)
    return code


def _start_cluster(options, scratch):
    """A client on the named scheduler, or on a new local cluster; (client, cluster, where)."""
    from distributed import Client, LocalCluster

    # Dask's own log lines are for its developers; this command says what went wrong itself.
    logging.getLogger("distributed").setLevel(logging.CRITICAL)

    if options.scheduler:
        client = Client(options.scheduler, timeout=options.connect_timeout)
        return client, None, "the scheduler at " + options.scheduler
    workers = options.workers or len(os.sched_getaffinity(0)) or 1
    # The worker processes read it when they start.
    os.environ.setdefault("DASK_LOGGING__DISTRIBUTED", "critical")
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address="127.0.0.1:0",
                           silence_logs=logging.CRITICAL, local_directory=scratch)
    return Client(cluster), cluster, "the local cluster"


def _check_workers(client, options, where):
    """Every worker's host and z5 version; UsageError-like RuntimeError when one cannot work."""
    try:
        client.wait_for_workers(1, timeout=options.connect_timeout)
    except TimeoutError:
        raise RuntimeError("no worker joined %s within %g s" % (where, options.connect_timeout)) from None
    answers = client.run(convert.check_worker, options.tool, on_error="return")
    problems = []
    versions = set()
    for worker, answer in sorted(answers.items()):
        if isinstance(answer, BaseException):
            detail = str(answer) if isinstance(answer, RuntimeError) else "%s: %s" % (type(answer).__name__, answer)
            problems.append("worker %s: %s" % (worker, detail))
        else:
            versions.add(answer["version"])
    if problems:
        raise RuntimeError("the workers of %s cannot convert (every worker needs python3-zag5-dask, the ZAG5 "
                           "library and z5):\n  %s" % (where, "\n  ".join(problems)))
    return versions


def main(argv=None):
    options = _parser().parse_args(argv)
    try:
        args, env, unset = _tool_arguments(options)
        if options.to == "z5":
            _preflight(convert.find_tool(options.tool), args, env, unset)
        entries = collect(options.inputs, options.output, options.to)
        ledger = Ledger(options.output)
    except UsageError as error:
        return _fail(str(error), EXIT_USAGE)
    report_path = options.report or os.path.join(ledger.directory, "report.jsonl")
    try:
        report = Report(report_path)
    except OSError as error:
        ledger.close()
        return _fail("cannot write the report %s: %s" % (report_path, error.strerror), EXIT_USAGE)
    try:
        return _run(options, entries, ledger, report, args, env, unset)
    finally:
        report.close()
        ledger.close()


def _run(options, entries, ledger, report, args, env, unset):
    from distributed import as_completed
    from distributed.scheduler import KilledWorker

    began = time.monotonic()
    counts = {"converted": 0, "skipped": 0, "failed": 0}
    shown = sys.stderr.isatty() if options.progress is None else options.progress

    def finish(result):
        counts[result["status"]] += 1
        report.write(result)

    where = "the scheduler at %s" % options.scheduler if options.scheduler else "the local cluster"
    client = cluster = None
    # The local workers' own space, which a killed worker would otherwise leave behind.
    scratch = tempfile.mkdtemp(prefix="zag5_dask-workers-")
    try:
        try:
            client, cluster, where = _start_cluster(options, scratch)
            versions = _check_workers(client, options, where)
        except (OSError, TimeoutError) as error:
            return _fail("cannot use %s: %s" % (where, error), EXIT_CLUSTER)
        except RuntimeError as error:
            return _fail(str(error), EXIT_CLUSTER)
        try:
            digest = _digest(options, args, env, versions)
        except UsageError as error:
            return _fail(str(error), EXIT_USAGE)

        todo = []
        for entry in entries:
            if entry.get("problem"):
                finish({"input": entry["input"], "output": entry["output"], "status": "failed",
                        "message": entry["problem"], "seconds": 0.0})
            elif not options.force and is_done(entry, ledger.recorded(entry["output"]), digest):
                finish({"input": entry["input"], "output": entry["output"], "status": "skipped",
                        "message": "newer than its input and made with the same options", "seconds": 0.0})
            else:
                todo.append(entry)
        progress = Progress(len(entries), shown)
        progress.advance(len(entries) - len(todo), counts["failed"])

        stamp_ns = ledger.stamp()
        workers = max(1, len(client.scheduler_info().get("workers", {})))
        tasks = []
        for directory, group in batches(todo, workers, options.batch_files, options.batch_bytes):
            tasks.append({"to": options.to, "outdir": directory, "args": args, "env": env, "unset": unset,
                          "tool": options.tool, "stamp_ns": stamp_ns, "through_library": True,
                          "max_pixels": options.max_pixels,
                          "items": [(entry["input"], entry["output"]) for entry in group]})
        lost = None
        unfinished = {}
        # Where a file tried alone marks that it began, as the workers see OUTDIR (the
        # tree's lock keeps other jobs out of it).
        marks = os.path.join(ledger.directory, "alone")
        shutil.rmtree(marks, ignore_errors=True)
        os.makedirs(marks, exist_ok=True)
        tries = itertools.count()

        def retry_alone(task):
            single = dict(task, alone=os.path.join(marks, str(next(tries))))
            retry = client.submit(convert.convert_batch, single, pure=False)
            unfinished[retry.key] = single
            pending.add(retry)

        submitted = time.monotonic()
        try:
            futures = client.map(convert.convert_batch, tasks, pure=False)
            unfinished = {future.key: task for future, task in zip(futures, tasks)}
            pending = as_completed(futures)
            for future in pending:
                task = unfinished.pop(future.key)
                # A result that died with its worker before it was read is made again, and
                # exception() waits for that.
                error = future.exception() if future.status != "cancelled" else None
                if future.status == "cancelled":
                    unfinished[future.key] = task
                    lost = "lost the connection to %s" % where
                    break
                if error is None:
                    results = future.result()
                else:
                    if isinstance(error, KilledWorker) and not task.get("alone"):
                        # The workers that died may have had this batch only queued beside the
                        # file that killed them: each of its files is tried once more alone.
                        for source, target in task["items"]:
                            retry_alone(dict(task, items=[(source, target)]))
                        continue
                    if isinstance(error, KilledWorker) and not os.path.exists(task["alone"]):
                        # Dask blames every task a dying worker held, queued or running; a file
                        # that never got to run did not kill anyone, and goes again.
                        retry_alone(task)
                        continue
                    if isinstance(error, KilledWorker):
                        why = "every worker that tried it died (%s); it may need more memory than a worker has" % (
                            type(error).__name__)
                    else:
                        why = "the task failed: %s: %s" % (type(error).__name__, error)
                    results = [{"input": source, "output": target, "status": "failed", "message": why, "seconds": 0.0}
                               for source, target in task["items"]]
                failed = 0
                for result in results:
                    if result["status"] == "converted":
                        ledger.record(result, digest)
                    else:
                        failed += 1
                    finish(result)
                ledger.flush()
                report.flush()
                progress.advance(len(results), failed)
        except (OSError, TimeoutError) as error:
            lost = "lost the connection to %s: %s" % (where, error)
        except KeyboardInterrupt:
            lost = "stopped"
        shutil.rmtree(marks, ignore_errors=True)
        progress.close()
        if lost:
            left = sum(len(task["items"]) for task in unfinished.values())
            for task in unfinished.values():
                for source, target in task["items"]:
                    report.write({"input": source, "output": target, "status": "not run", "message": lost,
                                  "seconds": 0.0})
            _summary(counts, left, began, submitted, report.path)
            return _fail("%s; %d files were not converted: run the same command again to convert them"
                         % (lost, left), EXIT_STOPPED if lost == "stopped" else EXIT_CLUSTER)
        _remove_stale_temporaries(todo)
        _summary(counts, 0, began, submitted, report.path)
        return EXIT_FAILED if counts["failed"] else 0
    finally:
        _close_quietly(client, cluster)
        shutil.rmtree(scratch, ignore_errors=True)


def _remove_stale_temporaries(entries):
    """A worker killed while writing leaves z5's temporary file beside the output (the
    output itself was made again elsewhere). Once every task has ended, and with the tree
    locked against other jobs, no writer is left, so these files go."""
    names = {}
    for entry in entries:
        directory, name = os.path.split(entry["output"])
        names.setdefault(directory, set()).add(name)
    for directory, wanted in names.items():
        try:
            found = os.listdir(directory)
        except OSError:
            continue
        for name in found:
            match = _TEMPORARY.match(name)
            if match and match.group(1) in wanted:
                try:
                    os.unlink(os.path.join(directory, name))
                except OSError:
                    pass


_TEMPORARY = re.compile(r"^(.*)\.saving-[0-9]+-[0-9]+$", re.DOTALL)


def _summary(counts, left, began, submitted, report_path):
    total = sum(counts.values()) + left
    line = "zag5_dask: %d files: %d converted, %d skipped, %d failed" % (
        total, counts["converted"], counts["skipped"], counts["failed"])
    if left:
        line += ", %d not run" % left
    now = time.monotonic()
    print("%s in %.2f s (%.2f s converting); report: %s" % (line, now - began, now - submitted, report_path),
          file=sys.stderr)


def _close_quietly(client, cluster):
    # A lost scheduler makes closing wait for it; the job is over, so the wait is cut short.
    for closing in (client, cluster):
        if closing is None:
            continue
        try:
            closing.close(timeout=5) if closing is client else closing.close()
        except Exception:   # noqa: BLE001 - nothing is left to save at this point
            pass


__all__ = ["main", "STATE"]
