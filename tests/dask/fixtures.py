"""Pictures for the converter's tests, made here with Pillow and z5, and what z5 itself
writes for them."""
import json
import os
import subprocess
import sys

from PIL import Image, PngImagePlugin

TOOL = os.environ["ZAG5_TOOL"]
HERE = os.path.dirname(os.path.abspath(__file__))


def z5(*args, check=True):
    return subprocess.run([TOOL] + [str(a) for a in args], capture_output=True, text=True, check=check)


def converter(*args, env=None, **kwargs):
    """Runs `python3 -m zag5_dask` as a user would and returns the finished process."""
    return subprocess.run([sys.executable, "-B", "-m", "zag5_dask"] + [str(a) for a in args], capture_output=True,
                          text=True, env=env, **kwargs)


def picture(path, width, height, seed, texts=None):
    """A picture with smooth and noisy parts, so that both codings have work."""
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 3 + seed * 17) % 256, (y * 5 + seed) % 256, (x * y * 7 + seed * 31) % 251 if (x + y) % 3
                   else (seed * 13) % 256) for y in range(height) for x in range(width)])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if path.endswith(".png"):
        meta = PngImagePlugin.PngInfo()
        for key, value in (texts or {}).items():
            meta.add_text(key, value)
        image.save(path, pnginfo=meta)
    else:
        image.save(path)


def make_tree(root, count, size=(48, 36)):
    """`count` PNG and BMP pictures in a tree of three directories under root/src, and the
    same pictures as ZAG5 in both codings under root/z5 (a tenth at 15 bits); returns the two
    roots. Sizes vary around `size`."""
    src, coded = os.path.join(root, "src"), os.path.join(root, "z5")
    places = ["", "a", os.path.join("a", "b")]
    for i in range(count):
        place = places[i % len(places)]
        width, height = size[0] + i % 23, size[1] + i % 11
        extension = ".bmp" if i % 7 == 3 else ".png"
        texts = {"Author": "Painter %d" % i, "Title": "Harbour"} if i % 5 == 0 else None
        picture(os.path.join(src, place, "p%03d%s" % (i, extension)), width, height, i, texts)
    for coding in ("Z5SS", "Z5SF"):
        for place in places:
            names = sorted(n for n in os.listdir(os.path.join(src, place)) if n.endswith((".png", ".bmp")))
            inputs = [os.path.join(src, place, n) for n in names]
            target = os.path.join(coded, coding.lower(), place)
            os.makedirs(target, exist_ok=True)
            fifteen = [p for i, p in enumerate(inputs) if i % 10 == 9]
            z5("encode", *[p for p in inputs if p not in fifteen], "-d", target, "--format", coding, "-j", "2")
            if fifteen:
                z5("encode", *fifteen, "-d", target, "--format", coding, "--depth", "15", "-j", "2")
    return src, coded


def damage(directory):
    """Three broken ZAG5 files beside the good ones: cut short, not ZAG5 at all, and empty."""
    good = sorted(n for n in os.listdir(directory) if n.endswith(".Z5"))[0]
    with open(os.path.join(directory, good), "rb") as stream:
        data = stream.read()
    broken = {"cut.Z5": data[:len(data) // 2], "noise.Z5": b"not a picture at all\n" * 20, "empty.Z5": b""}
    for name, content in broken.items():
        with open(os.path.join(directory, name), "wb") as stream:
            stream.write(content)
    return [os.path.join(directory, name) for name in broken]


def tree_files(root, extensions):
    found = []
    for directory, subdirectories, files in os.walk(root):
        subdirectories[:] = [d for d in subdirectories if d != ".zag5_dask"]
        found += [os.path.join(directory, n) for n in files if n.lower().endswith(extensions)]
    return sorted(found)


def reference(inputs_root, ref_root, command, args=(), extension=".png"):
    """What z5 writes for each file under inputs_root, one run a directory, into ref_root;
    {input: (output or None, message)}."""
    wanted = (".z5",) if command == "decode" else (".png", ".bmp")
    made = {}
    by_directory = {}
    for path in tree_files(inputs_root, wanted):
        by_directory.setdefault(os.path.dirname(path), []).append(path)
    for directory, inputs in by_directory.items():
        target = os.path.join(ref_root, os.path.relpath(directory, inputs_root))
        os.makedirs(target, exist_ok=True)
        for path in inputs:
            base = os.path.splitext(os.path.basename(path))[0]
            output = os.path.join(target, base + (extension if command == "decode" else ".Z5"))
            run = z5(command, path, "-o", output, *args, check=False)
            made[path] = (output if run.returncode == 0 else None,
                          run.stderr.strip().replace(path + ": ", "", 1) if run.returncode else "")
    return made


def time_stamp_offset(path):
    """Where a .Z5 file written by z5 keeps its time stamp (found, not assumed)."""
    stamp = json.loads(z5("info", "--json", path).stdout)[0]["timeStamp"]
    with open(path, "rb") as stream:
        head = stream.read(512)
    for packed in (stamp.to_bytes(4, "little"), stamp.to_bytes(4, "big")):
        if head.find(packed) >= 0:
            return head.find(packed)
    raise AssertionError("no time stamp found in " + path)


def same_apart_from_time_stamp(a, b, offset):
    with open(a, "rb") as first, open(b, "rb") as second:
        x, y = first.read(), second.read()
    return len(x) == len(y) and x[:offset] == y[:offset] and x[offset + 4:] == y[offset + 4:]


def read_report(path):
    with open(path, encoding="utf-8") as stream:
        return [json.loads(line) for line in stream]
