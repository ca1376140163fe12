"""PNG, BMP and JPEG pictures opened in the page and saved as .Z5: for PNG and BMP the file
equals what z5 encode makes of the same picture (but for the moment of saving), so the page's
readers take the pixels, the texts and the pixel aspect as the command-line tool does."""
import io
import struct
import zlib

import numpy as np
from PIL import Image
from selenium.webdriver.common.by import By

import harness
from harness import without_time_stamp, z5

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def pack_row(samples, depth):
    if depth == 16:
        return b''.join(struct.pack('>H', int(v)) for v in samples)
    if depth == 8:
        return bytes(int(v) for v in samples)
    out, per = bytearray(), 8 // depth
    for i in range(0, len(samples), per):
        byte = 0
        for j, v in enumerate(samples[i:i + per]):
            byte |= int(v) << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


def png(samples, colour, depth, interlace=False, extra=(), filter_type=1):
    """A PNG of (height, width, channels) samples, each row with one filter."""
    height, width, channels = samples.shape
    bpp = max(1, channels * depth // 8)
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        sub = samples[y0::dy, x0::dx]
        if sub.size == 0:
            continue
        prev = None
        for row in sub:
            data = bytearray(pack_row(row.reshape(-1), depth))
            filtered = bytearray(data)
            if filter_type == 1:
                for i in range(bpp, len(data)):
                    filtered[i] = (data[i] - data[i - bpp]) & 255
            raw.append(filter_type)
            raw += filtered
            prev = data
    header = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 1 if interlace else 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + b''.join(extra) +
            chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b''))


def text(key, value):
    return chunk(b'tEXt', key.encode('latin-1') + b'\0' + value.encode('latin-1'))


def itext(key, value):
    return chunk(b'iTXt', key.encode() + b'\0\0\0\0\0' + value.encode())


def bmp(width, height, bits, rows, table=b'', compression=0, masks=b'', top_down=False):
    """A BMP with a 40-byte header; rows are the stored bytes, padded here unless run-length."""
    if compression in (1, 2):
        pixels = rows
    else:
        stride = (width * bits + 31) // 32 * 4
        pixels = b''.join(r.ljust(stride, b'\0') for r in rows)
    offset = 14 + 40 + len(masks) + len(table)
    info = struct.pack('<IiiHHIIiiII', 40, width, -height if top_down else height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(table) // 4, 0)
    return struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset) + info + masks + table + pixels


def pictures():
    rng = np.random.default_rng(9)
    w, h = 37, 23
    rgba = rng.integers(0, 256, (h, w, 4))
    rgba[:5, :, 3] = 255
    rgba[5:8, :, 3] = 0
    grey16 = rng.integers(0, 65536, (h, w, 2))
    index4 = rng.integers(0, 16, (h, w, 1))
    palette = bytes(rng.integers(0, 256, 48).astype(np.uint8))
    trns = bytes([0, 128, 255, 7])
    rgb16 = rng.integers(0, 65536, (h, w, 3))
    grey2 = rng.integers(0, 4, (h, w, 1))
    made = {
        'alpha.png': png(rgba, 6, 8, extra=[text('Author', 'Ann Example'), itext('Title', '題名'),
                                             text('Comment', 'flattened'), chunk(b'pHYs', struct.pack('>IIB', 2, 3, 0))]),
        'grey16alpha.png': png(grey16, 4, 16),
        'palette4.png': png(index4, 3, 4, extra=[chunk(b'PLTE', palette), chunk(b'tRNS', trns)]),
        'interlaced16.png': png(rgb16, 2, 16, interlace=True, filter_type=0),
        'grey2trns.png': png(grey2, 0, 2, extra=[chunk(b'tRNS', struct.pack('>H', 1))]),
    }
    rgb = rng.integers(0, 256, (h, w, 3)).astype(np.uint8)
    made['rgb24_topdown.bmp'] = bmp(w, h, 24, [bytes(r[:, ::-1].reshape(-1)) for r in rgb], top_down=True)
    table = bytes(rng.integers(0, 256, 4 * 200).astype(np.uint8))
    indices = rng.integers(0, 256, (h, w)).astype(np.uint8)   # some past the 200-entry table
    made['index8.bmp'] = bmp(w, h, 8, [bytes(r) for r in indices], table=table)
    rle = b''.join(bytes([5, i % 200, 3, 7]) + bytes([0, 3, 1, 2, 3, 0]) + b'\0\0' for i in range(h)) + b'\0\1'
    made['rle8.bmp'] = bmp(w, h, 8, rle, table=table, compression=1)
    words = rng.integers(0, 65536, (h, w)).astype('<u2')
    made['rgb565.bmp'] = bmp(w, h, 16, [r.tobytes() for r in words], compression=3,
                             masks=struct.pack('<III', 0xF800, 0x07E0, 0x001F))
    made['xrgb32.bmp'] = bmp(w, h, 32, [r.tobytes() for r in rng.integers(0, 2**32, (h, w)).astype('<u4')])
    return made


class ImportTest(harness.BrowserCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.made = pictures()
        for name, data in cls.made.items():
            (cls.files / name).write_bytes(data)
        smooth = np.fromfunction(lambda y, x, c: (x * 3 + y * 2 + c * 40) % 256, (48, 64, 3)).astype(np.uint8)
        buffer = io.BytesIO()
        Image.fromarray(smooth).save(buffer, 'JPEG', quality=95)
        (cls.files / 'photo.jpg').write_bytes(buffer.getvalue())

    def open_and_wait(self, path):
        self.driver.find_element(By.ID, 'open').send_keys(str(path))
        entry = f'//ol[@id="files"]/li[span[@class="name"]="{path.name}"]'
        self.wait(lambda: self.driver.find_element(By.XPATH, entry).get_attribute('data-status') in ('ready', 'failed'))
        self.assertEqual(self.driver.find_element(By.XPATH, entry).get_attribute('data-status'), 'ready',
                         self.driver.find_element(By.XPATH, entry).text)
        self.driver.find_element(By.XPATH, entry).click()

    def test_png_and_bmp_save_as_z5_encode_does(self):
        self.open_page()
        for name in self.made:
            with self.subTest(picture=name):
                path = self.files / name
                self.open_and_wait(path)
                stem = path.stem
                self.driver.find_element(By.ID, 'save-z5').click()
                saved = self.download(f'{stem}.Z5', lambda: self.driver.find_element(By.ID, 'save-confirm').click())
                reference = self.work / 'reference' / f'{stem}.Z5'
                reference.parent.mkdir(exist_ok=True)
                if reference.exists():
                    reference.unlink()
                z5('encode', path, '--format', 'Z5SS', '--depth', '24', '-o', reference)
                self.assertEqual(without_time_stamp(saved), without_time_stamp(reference.read_bytes()))
        shown = {dd.get_attribute('data-field'): dd.text
                 for dd in self.driver.find_elements(By.CSS_SELECTOR, '#header dd')}
        self.assertEqual(shown.get('kind'), 'BMP picture')

    def test_refused_pictures_say_why(self):
        self.open_page()
        # 10000 x 10000 pixels in a few kilobytes: more than the page's picture memory limit.
        rows = b''.join(b'\0' + bytes(1250) for _ in range(10000))
        large = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 10000, 10000, 1, 0, 0, 0, 0)) +
                 chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
        cut = self.made['alpha.png'][:-40]
        cases = {'huge.png': (large, 'more than the 256 MiB this page gives a picture'),
                 'cut.png': (cut, 'the file ends early'),
                 'cut.bmp': (self.made['rle8.bmp'][:-30], 'the file ends early')}
        for name, (data, message) in cases.items():
            with self.subTest(picture=name):
                (self.files / name).write_bytes(data)
                self.driver.find_element(By.ID, 'open').send_keys(str(self.files / name))
                entry = f'//ol[@id="files"]/li[span[@class="name"]="{name}"]'
                self.wait(lambda: self.driver.find_element(By.XPATH, entry).get_attribute('data-status') == 'failed')
                self.assertIn(message, self.driver.find_element(By.XPATH, entry).text)

    def test_jpeg_opens_without_colour_conversion(self):
        self.open_page()
        path = self.files / 'photo.jpg'
        self.open_and_wait(path)
        width, height, shown = self.canvas_rgba()
        self.assertEqual((width, height), (64, 48))
        expected = np.asarray(Image.open(path).convert('RGBA'), np.int16)
        difference = np.abs(np.frombuffer(shown, np.uint8).reshape(48, 64, 4).astype(np.int16) - expected)
        # Decoders may differ by rounding in the inverse transform, not by a colour conversion.
        self.assertLess(difference.mean(), 1.5)
        self.assertLessEqual(difference.max(), 8)


if __name__ == '__main__':
    harness.main()
