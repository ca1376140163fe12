"""Which files a job converts, where each output goes, which are already done, and the
batches that carry them to the workers."""
import os


INPUT_EXTENSIONS = {"png": (".z5",), "bmp": (".z5",), "z5": (".png", ".bmp")}
OUTPUT_EXTENSIONS = {"png": ".png", "bmp": ".bmp", "z5": ".Z5"}


class UsageError(Exception):
    pass


def output_name(name, to):
    """The output's file name as z5 makes it: the input's name without its extension (a
    leading dot starts no extension) and the new one."""
    dot = name.rfind(".")
    base = name[:dot] if dot > 0 else name
    return base + OUTPUT_EXTENSIONS[to]


def _walk(top, to, skipped):
    """The convertible files under a directory, in name order, each with its directory
    relative to the top."""
    wanted = INPUT_EXTENSIONS[to]
    for directory, subdirectories, files in os.walk(top):
        subdirectories[:] = sorted(d for d in subdirectories
                                   if os.path.realpath(os.path.join(directory, d)) not in skipped)
        relative = os.path.relpath(directory, top)
        for name in sorted(files):
            if name.lower().endswith(wanted):
                yield os.path.join(directory, name), "" if relative == "." else relative


def collect(inputs, outdir, to):
    """The job's files as dicts of input and output, in the order given. A file among the
    inputs goes straight into OUTDIR; a directory's files go into OUTDIR under their path
    inside it. Two inputs that would write one output, or an output that would replace an
    input, refuse the whole job, as z5 refuses them."""
    outdir = os.path.abspath(outdir)
    skipped = {os.path.realpath(outdir)}
    entries = []
    for given in inputs:
        path = os.path.abspath(given)
        if os.path.isdir(path):
            for source, relative in _walk(path, to, skipped):
                target = os.path.join(outdir, relative, output_name(os.path.basename(source), to))
                entries.append({"input": source, "output": os.path.normpath(target)})
        else:
            target = os.path.join(outdir, output_name(os.path.basename(path), to))
            entries.append({"input": path, "output": target})
    by_output = {}
    inputs_by_name = {entry["input"]: entry["input"] for entry in entries}
    inputs_by_id = {}
    for entry in entries:
        try:
            st = os.stat(entry["input"])
            entry["input_stat"] = st
            inputs_by_id[(st.st_dev, st.st_ino)] = entry["input"]
        except OSError as error:
            entry["input_stat"] = None
            entry["problem"] = error.strerror.lower() if error.strerror else str(error)
    for entry in entries:
        target = entry["output"]
        earlier = by_output.get(target)
        if earlier is not None:
            raise UsageError("%s and %s would both be written to %s" % (earlier, entry["input"], target))
        by_output[target] = entry["input"]
        replaced = inputs_by_name.get(target)
        try:
            st = os.stat(target)
            replaced = replaced or inputs_by_id.get((st.st_dev, st.st_ino))
            entry["output_stat"] = st
        except OSError:
            entry["output_stat"] = None
        if replaced is not None:
            raise UsageError("the output %s would overwrite the input %s" % (target, replaced))
        if entry["output_stat"] is not None and os.path.isdir(target):
            raise UsageError("the output %s is a directory" % target)
    return entries


def is_done(entry, recorded, digest):
    """An output counts as done when it is newer than its input and is the very file an
    earlier run recorded making with the same options."""
    out, src = entry["output_stat"], entry["input_stat"]
    if out is None or src is None or recorded is None:
        return False
    return (recorded.get("options") == digest and recorded.get("size") == out.st_size
            and recorded.get("mtime_ns") == out.st_mtime_ns and out.st_mtime_ns > src.st_mtime_ns)


def batches(entries, workers, most_files, most_bytes):
    """Groups of files that share an output directory, small enough that every worker gets
    several and that one lost worker costs little, large enough that a task's overhead is
    spread over many small files. A name with a line break goes alone (see convert)."""
    per_batch = max(1, min(most_files, -(-len(entries) // max(1, 2 * workers))))
    groups = []
    current, size, directory = [], 0, None
    for entry in entries:
        here = os.path.dirname(entry["output"])
        length = entry["input_stat"].st_size if entry["input_stat"] else 0
        odd = "\n" in entry["input"] or "\n" in entry["output"]
        if current and (here != directory or len(current) >= per_batch or size + length > most_bytes or odd):
            groups.append((directory, current))
            current, size = [], 0
        current.append(entry)
        size += length
        directory = here
        if odd:
            groups.append((directory, current))
            current, size = [], 0
    if current:
        groups.append((directory, current))
    return groups
