"""What the browser tests share: a static server on localhost, a headless Chromium driven by
chromedriver, the z5 tool's pictures to compare with, and small PNG, BMP and ZAG5 readers.

Settings come from the environment: ZAG5_Z5 (the z5 tool), ZAG5_WEB (the folder that holds
page/, lib/ and dist/), ZAG5_ARTIFACTS (where screenshots go) and ZAG5_SAMPLES."""
import base64
import functools
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parents[2]
Z5 = Path(os.environ.get('ZAG5_Z5', SOURCE / 'build/native/cli/z5'))
WEB = Path(os.environ.get('ZAG5_WEB', SOURCE / 'web'))
SAMPLES = Path(os.environ.get('ZAG5_SAMPLES', SOURCE / 'samples'))
ARTIFACTS = Path(os.environ.get('ZAG5_ARTIFACTS', SOURCE / 'build/wasm/artifacts/browser'))
TIMEOUT = 60


def z5(*args, cwd=None):
    # Without the user's name z5 encode gives the default artist, as the page does.
    env = {k: v for k, v in os.environ.items() if k not in ('USER', 'ZAG_USER')}
    return subprocess.run([str(Z5), *map(str, args)], check=True, capture_output=True, cwd=cwd, env=env)


def read_bmp_rgba(path):
    """(width, height, RGBA top row first) of the 24-bit BMP that z5 decode writes."""
    data = Path(path).read_bytes()
    offset, = struct.unpack_from('<I', data, 10)
    width, height, _, bits = struct.unpack_from('<iiHH', data, 18)
    assert bits == 24, bits
    stride = (width * 3 + 3) & ~3
    out = bytearray(width * abs(height) * 4)
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        row = data[offset + stored * stride: offset + stored * stride + width * 3]
        o = y * width * 4
        out[o:o + width * 4:4] = row[2::3]
        out[o + 1:o + width * 4:4] = row[1::3]
        out[o + 2:o + width * 4:4] = row[0::3]
        out[o + 3:o + width * 4:4] = b'\xff' * width
    return width, abs(height), bytes(out)


def z5_pixels(path, work):
    """The pixels z5 decode gives for a .Z5 file, as RGBA."""
    bmp = Path(work) / (Path(path).stem + '.decoded.bmp')
    z5('decode', path, '-o', bmp)
    return read_bmp_rgba(bmp)


def z5_info(path):
    import json
    return json.loads(z5('info', '--json', path).stdout)[0]


def png_chunks(data):
    """[(type, data)] of a PNG file."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    at, chunks = 8, []
    while at < len(data):
        length, = struct.unpack_from('>I', data, at)
        kind = data[at + 4:at + 8].decode('latin-1')
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack_from('>I', data, at + 8 + length)
        assert zlib.crc32(data[at + 4:at + 8 + length]) == crc, kind
        chunks.append((kind, body))
        at += 12 + length
    return chunks


def png_rgba(data):
    """RGBA of an 8-bit RGB PNG without interlacing, as the page and z5 decode write them."""
    chunks = png_chunks(data)
    width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', chunks[0][1])
    assert (depth, colour, interlace) == (8, 2, 0)
    raw = zlib.decompress(b''.join(body for kind, body in chunks if kind == 'IDAT'))
    stride = width * 3
    prev = bytearray(stride)
    out = bytearray(width * height * 4)
    for y in range(height):
        f = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1:
                row[i] = (row[i] + a) & 255
            elif f == 2:
                row[i] = (row[i] + b) & 255
            elif f == 3:
                row[i] = (row[i] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        o = y * width * 4
        out[o:o + width * 4:4] = row[0::3]
        out[o + 1:o + width * 4:4] = row[1::3]
        out[o + 2:o + width * 4:4] = row[2::3]
        out[o + 3:o + width * 4:4] = b'\xff' * width
        prev = row
    return width, height, bytes(out)


def without_time_stamp(z5_bytes):
    """A .Z5 file's bytes with its time stamp (the moment of saving) blanked."""
    return z5_bytes[:102] + b'\0\0\0\0' + z5_bytes[106:]


def first_difference(a, b, width):
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 4] != b[i:i + 4]:
            return f'first different pixel at ({i // 4 % width}, {i // 4 // width}): {tuple(a[i:i + 4])} against {tuple(b[i:i + 4])}'
    return f'lengths {len(a)} and {len(b)}'


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
                      '.Z5': 'application/octet-stream', '.z5': 'application/octet-stream'}

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    # The service worker asks for a dozen files at once; a short backlog would refuse some.
    request_queue_size = 64


class StaticServer:
    """The site as a static folder: web/'s page, lib and dist, and a folder of the test's own."""

    def __init__(self, extra):
        self.root = Path(tempfile.mkdtemp(prefix='zag5-site-'))
        for name in ('page', 'lib', 'dist'):
            if (WEB / name).exists():
                (self.root / name).symlink_to((WEB / name).resolve())
        (self.root / 'test').symlink_to(Path(extra).resolve())
        handler = functools.partial(QuietHandler, directory=str(self.root))
        self.server = Server(('127.0.0.1', 0), handler)
        self.url = f'http://127.0.0.1:{self.server.server_address[1]}/'
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        if self.server.socket.fileno() >= 0:
            self.server.shutdown()
            self.server.server_close()
        shutil.rmtree(self.root, ignore_errors=True)


def start_chromium(profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for flag in ('--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--disable-dev-shm-usage', '--window-size=1280,800', f'--user-data-dir={profile}'):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.add_experimental_option('prefs', {'download.default_directory': str(downloads),
                                              'download.prompt_for_download': False})
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.set_script_timeout(TIMEOUT)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': str(downloads)})
    return driver


class BrowserCase(unittest.TestCase):
    """One Chromium and one static server for the cases of a class; every class has its own
    temporary folder for the files it makes, the profile and the downloads."""

    @classmethod
    def setUpClass(cls):
        if not Z5.exists():
            raise FileNotFoundError(f'{Z5} is not built (the native preset builds it)')
        cls.work = Path(tempfile.mkdtemp(prefix='zag5-browser-'))
        cls.files = cls.work / 'files'
        cls.downloads = cls.work / 'downloads'
        cls.files.mkdir()
        cls.downloads.mkdir()
        cls.server = StaticServer(cls.files)
        cls.driver = start_chromium(cls.work / 'profile', cls.downloads)
        ARTIFACTS.mkdir(parents=True, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def open_page(self, path='page/index.html'):
        self.driver.get(self.server.url + path)
        errors = self.driver.execute_script('return window.__errors || []')
        self.assertEqual(errors, [])

    def wait(self, condition, timeout=TIMEOUT, message=''):
        return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(lambda d: condition(), message)

    def screenshot(self, name):
        path = ARTIFACTS / f'{name}.png'
        self.driver.save_screenshot(str(path))
        return path

    def download(self, name, click, timeout=TIMEOUT):
        """Clicks and waits for the file the page saves."""
        target = self.downloads / name
        if target.exists():
            target.unlink()
        self.driver.execute_script("document.getElementById('status').textContent = ''")
        click()
        status = lambda: self.driver.find_element(By.ID, 'status').text
        self.wait(lambda: (target.exists() and not (self.downloads / (name + '.crdownload')).exists())
                  or status().startswith('Not saved'), timeout, f'{name} was not saved')
        self.assertFalse(status().startswith('Not saved'), status())
        time.sleep(0.1)
        return target.read_bytes()

    def canvas_rgba(self, script_target="document.getElementById('picture')"):
        """The canvas's pixels as getImageData reads them."""
        encoded = self.driver.execute_script(f'''
            const canvas = {script_target};
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let text = '';
            for (let i = 0; i < data.length; i += 0x8000)
              text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
            return [canvas.width, canvas.height, btoa(text)];''')
        return encoded[0], encoded[1], base64.b64decode(encoded[2])


def main():
    unittest.main(verbosity=2, argv=[sys.argv[0], *sys.argv[1:]])
