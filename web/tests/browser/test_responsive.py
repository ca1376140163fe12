"""The page stays responsive while a 4096x2304 Z5SS file decodes with Chromium held to two
cores: from the first progress event to the first paint of the picture, no gap between
animation frames reaches 100 ms, and the progress bar moves meanwhile.

With --figure it also prints how long the page takes to show the picture against z5 decode
writing BMP, for the benchmark."""
import hashlib
import os
import sys
import time

import numpy as np
from selenium.webdriver.common.by import By

import harness
from harness import z5
from test_page import write_bmp

WIDTH, HEIGHT = 4096, 2304
LONGEST_GAP_MS = 100

# Frames, progress and paint as the page reports them, from before the file is chosen.
RECORDER = '''
window.__frames = [];
window.__progress = [];
window.__marks = {};
const bar = document.getElementById('progress');
const frame = (t) => {
  window.__frames.push(t);
  window.__progress.push(bar.hidden ? -1 : bar.value);
  if (!window.__marks.shown) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
addEventListener('zag5-progress-start', () => { window.__marks.progress = performance.now(); }, {once: true});
addEventListener('zag5-shown', () => { window.__marks.shown = performance.now(); }, {once: true});
document.getElementById('open').addEventListener('change', () => { window.__marks.chosen = performance.now(); },
                                                 {once: true});
'''


def photograph(width, height):
    """Smooth shapes under fine noise, which costs a decoder what a photograph does."""
    rng = np.random.default_rng(4)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    rgb = np.stack([128 + 100 * np.sin(x / 300 + y / 500), 128 + 90 * np.cos(y / 200),
                    128 + 80 * np.sin((x + y) / 700)], -1)
    rgb += rng.normal(0, 6, rgb.shape)
    return np.clip(rgb, 0, 255).astype(np.uint8)


class ResponsiveTest(harness.BrowserCase):
    @classmethod
    def setUpClass(cls):
        # Chromium and all its processes on two cores, as the affinity is inherited.
        cores = sorted(os.sched_getaffinity(0))[:2]
        os.sched_setaffinity(0, cores)
        super().setUpClass()
        bmp = cls.files / 'large.bmp'
        write_bmp(bmp, photograph(WIDTH, HEIGHT))
        cls.large = cls.files / 'large.Z5'
        z5('encode', bmp, '--format', 'Z5SS', '--depth', '24', '-o', cls.large)
        bmp.unlink()

    def show_large(self):
        self.open_page()
        self.driver.execute_script(RECORDER)
        self.driver.find_element(By.ID, 'open').send_keys(str(self.large))
        self.wait(lambda: self.driver.execute_script('return !!window.__marks.shown'), 120, 'the picture was not shown')
        return self.driver.execute_script('return [window.__frames, window.__progress, window.__marks]')

    def test_frames_keep_coming_while_it_decodes(self):
        frames, progress, marks = self.show_large()
        self.assertIn('progress', marks, 'no progress event came')
        during = [(t, p) for t, p in zip(frames, progress) if marks['progress'] <= t <= marks['shown']]
        times = [marks['progress']] + [t for t, _ in during] + [marks['shown']]
        gaps = [b - a for a, b in zip(times, times[1:])]
        longest = max(gaps)
        print(f'decode {marks["shown"] - marks["progress"]:.0f} ms, {len(during)} frames, '
              f'longest gap {longest:.1f} ms', file=sys.stderr)
        self.assertLess(longest, LONGEST_GAP_MS)
        values = [p for _, p in during if p >= 0]
        self.assertGreaterEqual(len(set(values)), 3, 'the progress bar did not move')
        self.assertEqual(values, sorted(values))
        # The picture is the one z5 decode gives.
        digest = self.driver.execute_script('''
            const c = document.getElementById('picture');
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            return crypto.subtle.digest('SHA-256', data).then((d) => [...new Uint8Array(d)]);''')
        expected = harness.z5_pixels(self.large, self.work)[2]
        self.assertEqual(bytes(digest), hashlib.sha256(expected).digest())
        self.screenshot('page_large_picture')


def print_figure():
    """The page's time to show the picture against z5 decode to BMP on the same cores."""
    case = ResponsiveTest('test_frames_keep_coming_while_it_decodes')
    ResponsiveTest.setUpClass()
    try:
        native = []
        for _ in range(3):
            start = time.perf_counter()
            z5('decode', ResponsiveTest.large, '-o', ResponsiveTest.work / 'native.bmp')
            native.append(time.perf_counter() - start)
        page = []
        for _ in range(3):
            _, _, marks = case.show_large()
            page.append((marks['shown'] - marks['chosen']) / 1000)
        n, p = min(native), min(page)
        print(f'{WIDTH}x{HEIGHT} Z5SS/24 on 2 cores: z5 decode to BMP {n * 1000:.0f} ms, '
              f'page in Chromium {p * 1000:.0f} ms, {p / n:.2f}x (target 2x)')
    finally:
        ResponsiveTest.tearDownClass()


if __name__ == '__main__':
    if '--figure' in sys.argv:
        print_figure()
    else:
        harness.main()
