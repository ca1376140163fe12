#!/usr/bin/python3
"""Throughput of `python3 -m zag5_dask` against z5 on the same files in the same run.

    taskset -c 0-12 /usr/bin/python3 bench/dask_scaling.py Z5_BINARY LIBZAG5 [--counts 1 2 4 8]
        [--to png|z5] [--rounds R] [--small 1000] [--small-size 640x400] [--large 50]

For N workers (default 1, 2, 4, 8 and every core this process may use) and two sets (1,000
small pictures and 50 large ones, made here) it times:
  dask      N one-thread workers started beforehand with dask-worker on 127.0.0.1, the job
            run with --scheduler: the time the converter says it spent converting (from
            handing out the batches to the last result);
  whole     the same runs from the converter's start to its end (Python, Dask's import,
            connecting, checking the workers);
  local     the default local cluster (-j N), start-up of the cluster included;
  copies    N z5 processes at once, each with -j 1 over its share of the files;
  z5 -j N   one z5 over all the files.
It prints files a second, the ratios of dask to copies and to z5 -j N, and for dask the
processor time and the peak memory of each worker (the worker's own or that of a z5 it ran,
whichever is larger). The fastest of the rounds counts.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_DIR = os.path.join(os.path.dirname(HERE), "python")


def synthetic(width, height, seed):
    """A picture with gradients, edges and a little noise, like a scanned illustration."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width]
    r = (x * 255 // max(1, width - 1)).astype(numpy.int32)
    g = (y * 255 // max(1, height - 1)).astype(numpy.int32)
    b = (((x // 37 + y // 23 + seed) % 5) * 50).astype(numpy.int32)
    noise = rng.integers(-6, 7, size=(height, width, 3))
    pixels = numpy.clip(numpy.stack([r, g, b], axis=2) + noise, 0, 255).astype(numpy.uint8)
    return Image.fromarray(pixels, "RGB")


def make_set(root, name, count, size, z5):
    """`count` pictures as PNG and as Z5SS files in root/name/{png,z5}."""
    png, coded = os.path.join(root, name, "png"), os.path.join(root, name, "z5")
    os.makedirs(png)
    os.makedirs(coded)
    distinct = min(count, 20)
    for i in range(count):
        target = os.path.join(png, "f%04d.png" % i)
        if i < distinct:
            synthetic(size[0] + i % 7, size[1] + i % 5, i).save(target)
        else:
            shutil.copyfile(os.path.join(png, "f%04d.png" % (i % distinct)), target)
    inputs = sorted(os.path.join(png, n) for n in os.listdir(png))
    subprocess.run([z5, "encode"] + inputs + ["-d", coded], check=True, stdout=subprocess.DEVNULL)
    return png, coded


def wait_for(process):
    """(seconds of processor time, peak KiB) of a child and everything it waited for."""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def timed(argv, env=None):
    """(seconds, the converter's own "s converting" or None)."""
    start = time.monotonic()
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=errors, env=env)
        process.wait()
        seconds = time.monotonic() - start
        errors.seek(0)
        said = errors.read().decode()
    if process.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(argv[:4]), said))
    found = re.search(r"\(([0-9.]+) s converting\)", said)
    return seconds, float(found.group(1)) if found else None


def run_copies(z5, command, inputs, out, n):
    shares = [inputs[i::n] for i in range(n)]
    start = time.monotonic()
    processes = []
    for i, share in enumerate(shares):
        os.makedirs(os.path.join(out, str(i)))
        processes.append(subprocess.Popen([z5, command] + share + ["-d", os.path.join(out, str(i)), "-j", "1"],
                                          stdout=subprocess.DEVNULL))
    for process in processes:
        process.wait()
    return time.monotonic() - start


class Workers:
    """A scheduler and N one-thread workers without nannies, children of this process so
    that their processor time and peak memory can be read when they end."""

    def __init__(self, root, n, env):
        self.address_file = os.path.join(root, "scheduler.json")
        if os.path.exists(self.address_file):
            os.unlink(self.address_file)
        quiet = dict(env, DASK_LOGGING__DISTRIBUTED="critical")
        self.scheduler = subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                           "--scheduler-file", self.address_file], env=quiet,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not os.path.exists(self.address_file):
            time.sleep(0.05)
        time.sleep(0.2)
        import json
        with open(self.address_file) as stream:
            self.address = json.load(stream)["address"]
        self.workers = [subprocess.Popen(["dask-worker", self.address, "--no-nanny", "--nthreads", "1", "--host",
                                          "127.0.0.1", "--no-dashboard", "--local-directory",
                                          os.path.join(root, "space")], env=quiet, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL) for _ in range(n)]

    def stop(self):
        """Per worker: (processor seconds, peak KiB)."""
        for process in self.workers:
            process.send_signal(signal.SIGTERM)
        figures = [wait_for(process) for process in self.workers]
        self.scheduler.send_signal(signal.SIGTERM)
        self.scheduler.wait()
        return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("z5")
    parser.add_argument("library")
    parser.add_argument("--counts", type=int, nargs="+")
    parser.add_argument("--to", choices=("png", "z5"), default="png")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--small", type=int, default=1000)
    parser.add_argument("--large", type=int, default=50)
    parser.add_argument("--small-size", default="640x400", help="WxH of the small pictures (default 640x400, "
                        "a screen of the format's own time)")
    options = parser.parse_args()
    z5 = os.path.abspath(options.z5)
    cores = len(os.sched_getaffinity(0))
    counts = options.counts or sorted({1, 2, 4, 8, cores} - {n for n in (8,) if n > cores})
    env = dict(os.environ, ZAG5_LIBRARY=os.path.abspath(options.library), ZAG5_TOOL=z5,
               PYTHONPATH=PYTHON_DIR + os.pathsep + os.environ.get("PYTHONPATH", ""))
    command = "decode" if options.to == "png" else "encode"
    work = tempfile.mkdtemp(prefix="zag5-dask-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        small = tuple(int(n) for n in options.small_size.split("x"))
        sets = [s for s in (("small", options.small, small), ("large", options.large, (2000, 1500))) if s[1]]
        print("%d cores allowed (%s), load average %s; the fastest of %d rounds; z5 %s, --to %s" % (
            cores, ",".join(map(str, sorted(os.sched_getaffinity(0)))), open("/proc/loadavg").read().split()[0],
            options.rounds, command, options.to))
        for name, count, size in sets:
            png, coded = make_set(work, name, count, size, z5)
            source = coded if options.to == "png" else png
            inputs = sorted(os.path.join(source, n) for n in os.listdir(source))
            print("\n%s: %d files of about %d x %d" % (name, count, size[0], size[1]))
            print("%3s %9s %9s %9s %9s %9s %7s %7s %7s %10s %11s" % (
                "N", "dask f/s", "whole f/s", "local f/s", "copies", "z5 -j N", "/copies", "/z5 -j", "whole/c",
                "cpu/worker", "peak/worker"))
            for n in counts:
                best = {}
                worker_figures = None
                for _ in range(options.rounds):
                    out = os.path.join(work, "out")
                    shutil.rmtree(out, ignore_errors=True)
                    os.makedirs(out)
                    t = run_copies(z5, command, inputs, os.path.join(out, "copies"), n)
                    best["copies"] = min(best.get("copies", t), t)
                    t, _ = timed([z5, command] + inputs + ["-d", os.path.join(out, "j"), "-j", str(n)])
                    best["z5"] = min(best.get("z5", t), t)
                    workers = Workers(work, n, env)
                    try:
                        whole, t = timed([sys.executable, "-m", "zag5_dask", source, "-o",
                                          os.path.join(out, "dask"), "--to", options.to, "--scheduler",
                                          workers.address, "--no-progress"], env)
                    finally:
                        figures = workers.stop()
                    if t < best.get("dask", t + 1):
                        best["dask"], worker_figures = t, figures
                    best["whole"] = min(best.get("whole", whole), whole)
                    t, _ = timed([sys.executable, "-m", "zag5_dask", source, "-o", os.path.join(out, "local"),
                                  "--to", options.to, "-j", str(n), "--no-progress"], env)
                    best["local"] = min(best.get("local", t), t)
                rate = {k: count / v for k, v in best.items()}
                cpu = sum(f[0] for f in worker_figures) / n
                peak = max(f[1] for f in worker_figures) / 1024
                print("%3d %9.1f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %7.2f %9.2fs %7.0f MiB" % (
                    n, rate["dask"], rate["whole"], rate["local"], rate["copies"], rate["z5"],
                    rate["dask"] / rate["copies"], rate["dask"] / rate["z5"], rate["whole"] / rate["copies"], cpu,
                    peak))
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
