"""What runs on a worker: one batch of files converted by the z5 tool, or BMP outputs written
through the library's binding, which is faster for them than a z5 process a file."""
import os
import shutil
import signal
import socket
import subprocess
import time

from . import _location

# A z5 started by a worker dies with it, so that a killed worker leaves no writer behind that
# could race the task's second attempt elsewhere.
try:
    import ctypes

    _prctl = ctypes.CDLL(None, use_errno=True).prctl
except (OSError, AttributeError):
    _prctl = None
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    if _prctl is not None:
        _prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def find_tool(named=None):
    """The z5 program: the one named, else $ZAG5_TOOL, else the one installed beside this
    package, else the first on PATH. None when there is none."""
    for candidate in (named, os.environ.get("ZAG5_TOOL")):
        if candidate:
            return candidate
    if _location.TOOL_FROM_PACKAGE:
        here = os.path.dirname(os.path.abspath(__file__))
        installed = os.path.normpath(os.path.join(here, _location.TOOL_FROM_PACKAGE))
        if os.access(installed, os.X_OK):
            return installed
    return shutil.which("z5")


def check_worker(named_tool=None):
    """What a worker needs, checked where it runs: the library loads and z5 starts. Returns
    the host and the tool's version line; raises RuntimeError saying what is missing."""
    host = socket.gethostname()
    try:
        from zag5_pillow._library import lib
        library_version = lib.LibraryVersion()
    except (ImportError, OSError) as error:
        raise RuntimeError("%s: the ZAG5 library cannot be loaded: %s" % (host, error)) from None
    tool = find_tool(named_tool)
    if not tool:
        raise RuntimeError("%s: no z5 program (install it, put it on PATH, or name it with --tool)" % host)
    try:
        version = subprocess.run([tool, "--version"], capture_output=True, text=True, timeout=60)
    except OSError as error:
        raise RuntimeError("%s: %s cannot be run: %s" % (host, tool, error)) from None
    if version.returncode != 0:
        raise RuntimeError("%s: %s --version failed: %s" % (host, tool, version.stderr.strip()))
    return {"host": host, "tool": tool, "version": version.stdout.strip(), "library": library_version}


def _result(item, status, message="", seconds=0.0):
    source, target = item
    entry = {"input": source, "output": target, "status": status, "message": message, "seconds": round(seconds, 6)}
    if status == "converted":
        st = os.stat(target)
        entry["size"], entry["mtime_ns"] = st.st_size, st.st_mtime_ns
    return entry


def _made_earlier(item, stamp_ns):
    """True when this job already wrote the output: a task run again after its worker died
    returns such files at once. The stamp is the job's start as the file system saw it."""
    source, target = item
    try:
        made = os.stat(target).st_mtime_ns
        return made > stamp_ns and made >= os.stat(source).st_mtime_ns
    except OSError:
        return False


def _tool_environment(task):
    env = dict(os.environ)
    for name in task.get("unset", ()):
        env.pop(name, None)
    env.update(task.get("env", {}))
    return env


def _run_tool(task, items, argv_of):
    """Runs z5 once over `items` and gives each its result. z5 converts them in order and
    flushes a line for each ("IN -> OUT", or "IN: message"), so the lines, read as they come,
    tell which file each belongs to and how long it took."""
    argv = argv_of(items)
    results = {}
    messages = {item[0]: [] for item in items}
    stray = []
    cursor = 0
    started = last = time.monotonic()
    try:
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   env=_tool_environment(task), preexec_fn=_die_with_parent)
    except OSError as error:
        return [_result(item, "failed", "%s cannot be run: %s" % (argv[0], error)) for item in items]
    with process:
        for raw in process.stdout:
            line = os.fsdecode(raw).rstrip("\n")
            now = time.monotonic()
            owner = None
            for index in range(cursor, len(items)):
                source = items[index][0]
                if line.startswith(source + " -> ") or line.startswith(source + ": "):
                    owner = index
                    break
            if owner is None:
                stray.append(line)
                continue
            source = items[owner][0]
            # Files passed over before this one ended with their last message.
            cursor = owner
            if line.startswith(source + " -> "):
                results[source] = ("converted", now - last)
                cursor = owner + 1
                last = now
            else:
                messages[source].append(line[len(source) + 2:])
                results.setdefault(source, ("failed", now - last))
                last = now
        process.wait()
    code = process.returncode
    ended = []
    unfinished = []
    for item in items:
        status, seconds = results.get(item[0], (None, 0.0))
        if status == "converted":
            try:
                ended.append(_result(item, "converted", "; ".join(messages[item[0]]), seconds))
            except OSError as error:
                ended.append(_result(item, "failed", "z5 said it wrote the output, but it is not there: %s" % error))
        elif status == "failed":
            ended.append(_result(item, "failed", "; ".join(messages[item[0]]), seconds))
        else:
            unfinished.append(item)
    if unfinished and len(items) == 1 and code == 0:
        # A name with a line break in it cannot be told from the lines; z5's status can.
        try:
            ended.append(_result(unfinished[0], "converted", "", time.monotonic() - started))
            unfinished = []
        except OSError:
            pass
    if unfinished:
        if code < 0 and len(items) > 1:
            # z5 died on one of these: each alone finds which one.
            for item in unfinished:
                ended.extend(_run_tool(task, [item], argv_of))
        else:
            if code < 0:
                why = "z5 was killed by signal %d while converting it" % -code
            else:
                why = "; ".join(stray) or "z5 ended (exit status %d) without a word about this file" % code
            ended.extend(_result(item, "failed", why, time.monotonic() - started) for item in unfinished)
    return ended


def _write_durably(target, chunks):
    """The tool's way to write a file: a new temporary file beside the target, flushed, then
    renamed over it, and the directory flushed, so that a crash leaves the old file or none."""
    directory = os.path.dirname(target) or "."
    for serial in range(100):
        temporary = "%s.saving-%d-%d" % (target, os.getpid(), serial + 1)
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise OSError("no free temporary name beside %s" % target)
    try:
        try:
            for chunk in chunks:
                view = memoryview(chunk)
                while view:
                    view = view[os.write(fd, view):]
            os.fsync(fd)
        finally:
            os.close(fd)
        os.rename(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    try:
        dir_fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError:
        return
    try:
        os.fsync(dir_fd)
    except OSError:
        pass
    finally:
        os.close(dir_fd)


def _bmp_through_library(item, max_pixels):
    """Writes one BMP as z5 does and returns True; False when the file is anything but a whole
    picture that loads, so that z5 itself reports it with its own words."""
    import ctypes
    import struct

    from zag5_pillow._library import FLAG_SYNCHRONOUS, RESULT_OK, DibInfo, HeaderRecord, LoadInfo, MemoryHandle, lib

    lib.LoadPicture.restype = ctypes.c_int16
    lib.LoadPicture.argtypes = [ctypes.c_char_p, ctypes.POINTER(LoadInfo), ctypes.c_uint16, ctypes.c_void_p]
    lib.ReadHeaderRecord.restype = MemoryHandle
    lib.ReadHeaderRecord.argtypes = [ctypes.c_char_p]
    source, target = item
    name = os.fsencode(source)
    # z5 refuses damage that the library would pass over; any of it is left to z5.
    handle = lib.ReadHeaderRecord(name)
    if not handle:
        return False
    try:
        address = lib.BlockLock(handle)
        record = HeaderRecord.from_address(address)
        entries = (type(record.blocks[0]) * (record.blockCount + 1)).from_address(
            address + HeaderRecord.blocks.offset)
        length = os.stat(source).st_size
        if max_pixels is not None and record.width * record.height > max_pixels:
            return False
        if any(entry.position + entry.length > length for entry in entries[:record.blockCount]):
            return False
        end = entries[record.blockCount].position
    finally:
        lib.BlockUnlock(handle)
        lib.FreeHeaderRecord(handle)
    with open(source, "rb") as stream:
        stream.seek(end)
        entry = stream.read(8)
    if len(entry) != 8 or entry[0] != 0:
        return False
    info = LoadInfo()
    info.size = ctypes.sizeof(LoadInfo)
    if lib.LoadPicture(name, ctypes.byref(info), FLAG_SYNCHRONOUS, None) != RESULT_OK:
        return False
    try:
        if info.width == 0 or info.height == 0:
            return False
        dib = DibInfo()
        lib.GetDibInfo(info.picture, ctypes.byref(dib))
        if dib.bitCount == 0:
            return False
        data_end = dib.bitsOffset + dib.bytesPerRow * dib.height
        bits = ctypes.string_at(lib.BlockLock(info.picture), data_end)
        lib.BlockUnlock(info.picture)
    finally:
        lib.FreeGlobalBlock(info.picture)
        lib.FreeGlobalBlock(info.comment)
    header = b"BM" + struct.pack("<IHHI", 14 + data_end, 0, 0, 14 + dib.bitsOffset)
    try:
        _write_durably(target, (header, bits))
    except OSError:
        return False
    return True


def convert_batch(task):
    """Converts one batch (files that share an output directory) and returns a result for
    each: input, output, status (converted or failed), message and seconds."""
    items = [tuple(item) for item in task["items"]]
    if task.get("alone"):
        # Tells the command that this file ran, should the worker die now.
        open(task["alone"], "w").close()
    ended = []
    todo = []
    for item in items:
        if _made_earlier(item, task["stamp_ns"]):
            ended.append(_result(item, "converted", "written by an earlier attempt"))
        else:
            todo.append(item)
    if not todo:
        return ended
    try:
        os.makedirs(task["outdir"], exist_ok=True)
    except OSError as error:
        return ended + [_result(item, "failed", "cannot make the directory %s: %s" % (task["outdir"], error.strerror))
                        for item in todo]
    tool = find_tool(task.get("tool"))
    if not tool:
        return ended + [_result(item, "failed", "no z5 program on %s" % socket.gethostname()) for item in todo]
    if task["to"] == "bmp":
        left = []
        for item in todo:
            began = time.monotonic()
            try:
                written = task.get("through_library") and _bmp_through_library(item, task.get("max_pixels"))
            except (ImportError, OSError):
                written = False
            if written:
                ended.append(_result(item, "converted", "", time.monotonic() - began))
            else:
                left.append(item)
        # -o names the output, one file to a process.
        for item in left:
            ended.extend(_run_tool(task, [item], lambda one: [tool, "decode", one[0][0], "-o", one[0][1], "-j", "1"]
                                   + task["args"]))
        return ended
    command = "encode" if task["to"] == "z5" else "decode"
    ended.extend(_run_tool(task, todo, lambda some: [tool, command] + [source for source, _ in some]
                           + ["-d", task["outdir"], "-j", "1"] + task["args"]))
    return ended
