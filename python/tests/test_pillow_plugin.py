"""The Pillow plugin against the library: samples open with their pixels and header texts,
saves come back as they went, and damaged files and bad options raise."""
import io
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

import zag5_pillow  # noqa: F401  (registers the format)

SAMPLES = os.environ["ZAG5_SAMPLES"]
Z5 = os.environ["Z5"]
SAMPLE_NAMES = ["chelsea_ss24.Z5", "chelsea_sf15.Z5", "shapes_sf24.Z5", "wide_ss15.Z5"]


def sample(name):
    return os.path.join(SAMPLES, name)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zag5-pillow-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


class OpenTest(Scratch):
    def test_samples_have_the_pixels_and_header_of_z5(self):
        for name in SAMPLE_NAMES:
            with self.subTest(name):
                decoded = self.path(name + ".png")
                subprocess.run([Z5, "decode", sample(name), "-o", decoded], check=True, stdout=subprocess.DEVNULL)
                header = json.loads(subprocess.run([Z5, "info", "--json", sample(name)], check=True,
                                                   capture_output=True).stdout)[0]
                with Image.open(sample(name)) as im:
                    self.assertEqual(im.format, "ZAG5")
                    self.assertEqual(im.get_format_mimetype(), "image/x-zag5")
                    self.assertEqual(im.mode, "RGB")
                    self.assertEqual(im.size, (header["width"], header["height"]))
                    with Image.open(decoded) as expected:
                        self.assertEqual(im.tobytes(), expected.convert("RGB").tobytes())
                    for key in ("artist", "subtitle", "title", "saver", "comment"):
                        self.assertEqual(im.info[key], header[key].rstrip(" "), key)
                    self.assertEqual(im.info["aspect"], (header["aspectX"], header["aspectY"]))
                    self.assertEqual(im.info["depth"], header["depth"])
                    self.assertEqual(im.info["number"], header["number"])
                    self.assertEqual(im.info["timestamp"], header["timeStamp"])

    def test_a_file_with_the_prefix_and_no_extension_opens(self):
        with open(sample("shapes_sf24.Z5"), "rb") as f:
            body = f.read()
        with open(self.path("noname"), "wb") as f:
            f.write(bytes(range(128)) + body)
        with Image.open(self.path("noname")) as im, Image.open(sample("shapes_sf24.Z5")) as plain:
            self.assertEqual(im.format, "ZAG5")
            self.assertEqual(im.tobytes(), plain.tobytes())

    def test_damaged_files_raise(self):
        with open(sample("chelsea_ss24.Z5"), "rb") as f:
            whole = f.read()
        depth = bytearray(whole)
        depth[110:112] = (16).to_bytes(2, "big")
        cases = {"cut in a block": whole[:4000], "cut in the header": whole[:60],
                 "no end entry": whole[:-8], "depth 16": bytes(depth)}
        for what, data in cases.items():
            with self.subTest(what):
                with self.assertRaises(OSError) as caught:
                    with Image.open(io.BytesIO(data)) as im:
                        im.load()
                self.assertIn("ZAG5", str(caught.exception))


class SaveTest(Scratch):
    def picture(self):
        im = Image.new("RGB", (37, 11))
        im.putdata([(x * 7 % 256, y * 23 % 256, (x ^ y) * 5 % 256) for y in range(11) for x in range(37)])
        return im

    def test_saved_pictures_come_back_with_their_options(self):
        original = self.picture()
        for coding in ("Z5SS", "Z5SF"):
            for depth in (24, 15):
                with self.subTest(coding=coding, depth=depth):
                    target = self.path("保存 %s%d.z5" % (coding, depth))
                    original.save(target, format="ZAG5", zag5_format=coding, depth=depth, artist="山田",
                                  title="港の朝", comment="一行目\r\n二行目", number=7, aspect=(2, 1))
                    with Image.open(target) as im:
                        self.assertEqual(im.info["block_type"], coding)
                        self.assertEqual(im.info["depth"], depth)
                        self.assertEqual(im.info["artist"], "山田")
                        self.assertEqual(im.info["title"], "港の朝")
                        self.assertEqual(im.info["comment"], "一行目\r\n二行目")
                        self.assertEqual(im.info["number"], 7)
                        self.assertEqual(im.info["aspect"], (2, 1))
                        self.assertEqual(im.info["subtitle"], "保存 Z5S")
                        mask = 0xFF if depth == 24 else 0xF8
                        self.assertEqual(im.tobytes(), bytes(b & mask for b in original.tobytes()))

    def test_a_save_to_a_stream_takes_the_given_subtitle_and_converts_other_modes(self):
        buffer = io.BytesIO()
        self.picture().convert("L").save(buffer, format="ZAG5", subtitle="tiny")
        buffer.seek(0)
        with Image.open(buffer) as im:
            self.assertEqual(im.info["subtitle"], "tiny")
            self.assertEqual(im.tobytes(), self.picture().convert("L").convert("RGB").tobytes())

    def test_bad_options_raise_and_write_nothing(self):
        cases = {"depth": {"depth": 16}, "coding": {"zag5_format": "Z5BM"}, "artist": {"artist": "a" * 19},
                 "title": {"title": "題" * 16}, "not Shift-JIS": {"title": "\u20ac"}, "aspect": {"aspect": (0, 1)},
                 "subtitle": {"subtitle": "123456789"}}
        for what, options in cases.items():
            with self.subTest(what):
                buffer = io.BytesIO()
                with self.assertRaises(ValueError):
                    self.picture().save(buffer, format="ZAG5", **options)
                self.assertEqual(buffer.getvalue(), b"")


if __name__ == "__main__":
    unittest.main()
