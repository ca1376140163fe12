"""What a job keeps in OUTDIR/.zag5_dask/: the record of the outputs it made and with which
options (done.jsonl), the job's start as the file system saw it, a lock against a second
job on the same tree, and the report of the last run."""
import csv
import fcntl
import json
import os

from .plan import UsageError

STATE = ".zag5_dask"
FIELDS = ("input", "output", "status", "message", "seconds")


class Ledger:
    """The record of made outputs, by their path inside OUTDIR. Only the command writes it,
    as the workers' results come in, so a lost worker or a stopped job leaves it true: an
    output that was made but not recorded is made once more."""

    def __init__(self, outdir):
        self.outdir = os.path.abspath(outdir)
        self.directory = os.path.join(self.outdir, STATE)
        try:
            os.makedirs(self.directory, exist_ok=True)
        except OSError as error:
            raise UsageError("cannot make %s: %s" % (self.directory, error.strerror)) from None
        self._lock = open(os.path.join(self.directory, "lock"), "a")
        try:
            fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self._lock.close()
            raise UsageError("another job is writing into %s" % self.outdir) from None
        self.path = os.path.join(self.directory, "done.jsonl")
        self.entries = {}
        try:
            with open(self.path, encoding="utf-8", errors="surrogateescape") as stream:
                for line in stream:
                    try:
                        entry = json.loads(line)
                        self.entries[entry["output"]] = entry
                    except (ValueError, KeyError, TypeError):
                        continue   # a line cut by a crash
        except FileNotFoundError:
            pass
        self._append = open(self.path, "a", encoding="utf-8", errors="surrogateescape")

    def stamp(self):
        """Marks the job's start; its time stamp comes from the file system the workers write to."""
        stamp = os.path.join(self.directory, "started")
        with open(stamp, "w"):
            pass
        os.utime(stamp)
        return os.stat(stamp).st_mtime_ns

    def recorded(self, output):
        return self.entries.get(os.path.relpath(output, self.outdir))

    def record(self, result, digest):
        entry = {"output": os.path.relpath(result["output"], self.outdir), "options": digest,
                 "size": result["size"], "mtime_ns": result["mtime_ns"]}
        self.entries[entry["output"]] = entry
        self._append.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def flush(self):
        self._append.flush()

    def close(self):
        """Writes the record once more without the entries that later ones replaced."""
        self._append.close()
        temporary = self.path + ".saving"
        with open(temporary, "w", encoding="utf-8", errors="surrogateescape") as stream:
            for entry in self.entries.values():
                stream.write(json.dumps(entry, ensure_ascii=False) + "\n")
            stream.flush()
            os.fsync(stream.fileno())
        os.rename(temporary, self.path)
        self._lock.close()


class Report:
    """One line a file, as JSON lines, or CSV when the name ends in .csv."""

    def __init__(self, path):
        self.path = path
        self.stream = open(path, "w", encoding="utf-8", errors="surrogateescape", newline="")
        self.csv = None
        if path.lower().endswith(".csv"):
            self.csv = csv.writer(self.stream)
            self.csv.writerow(FIELDS)

    def write(self, result):
        if self.csv:
            self.csv.writerow([result.get(field, "") for field in FIELDS])
        else:
            self.stream.write(json.dumps({field: result.get(field, "") for field in FIELDS}, ensure_ascii=False) + "\n")

    def flush(self):
        self.stream.flush()

    def close(self):
        self.stream.close()
