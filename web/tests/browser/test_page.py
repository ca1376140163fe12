"""The page in Chromium: every sample and pictures made here opened through the file input,
the canvas read back and compared with z5 decode pixel for pixel, the header fields, PNG and
.Z5 saved and checked, damaged files, and screenshots of what a person sees."""
import struct
import time
import zlib
from pathlib import Path

import numpy as np
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

import harness
from harness import first_difference, png_chunks, png_rgba, without_time_stamp, z5, z5_info, z5_pixels


def write_bmp(path, rgb):
    """A 24-bit bottom-up BMP of an (height, width, 3) array."""
    height, width, _ = rgb.shape
    stride = (width * 3 + 3) & ~3
    rows = np.zeros((height, stride), np.uint8)
    rows[:, :width * 3] = rgb[::-1, :, ::-1].reshape(height, width * 3)
    pixels = rows.tobytes()
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    Path(path).write_bytes(header + info + pixels)


def made_picture(width, height, seed):
    """A gradient under noise and a few hard edges: both codings' paths get used."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    rgb = np.stack([x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), (x ^ y) & 255], -1)
    rgb = rgb + rng.integers(-12, 13, rgb.shape)
    rgb[height // 3:height // 2, width // 4:width // 2] = (250, 250, 250)
    return np.clip(rgb, 0, 255).astype(np.uint8)


class PageTest(harness.BrowserCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pictures = sorted(harness.SAMPLES.glob('*.Z5'))
        made = [('made_sf24', 97, 61, ['--format', 'Z5SF', '--depth', '24']),
                ('made_ss15', 70, 45, ['--format', 'Z5SS', '--depth', '15', '--aspect', '3:2',
                                       '--artist', '作者', '--title', '題名 テスト', '--comment', '一行目\n二行目',
                                       '--number', '7'])]
        for name, width, height, options in made:
            bmp = cls.files / f'{name}.bmp'
            write_bmp(bmp, made_picture(width, height, len(name)))
            z5('encode', bmp, *options, '-o', cls.files / f'{name}.Z5')
            cls.pictures.append(cls.files / f'{name}.Z5')

    def open_files(self, *paths):
        self.driver.find_element(By.ID, 'open').send_keys('\n'.join(str(p) for p in paths))

    def entry(self, name):
        return self.driver.find_element(By.XPATH, f'//ol[@id="files"]/li[span[@class="name"]="{name}"]')

    def wait_done(self, name):
        self.wait(lambda: self.entry(name).get_attribute('data-status') in ('ready', 'failed'), message=name)
        return self.entry(name).get_attribute('data-status')

    def shown_header(self):
        return {dd.get_attribute('data-field'): dd.text
                for dd in self.driver.find_elements(By.CSS_SELECTOR, '#header dd')}

    def check_header(self, path):
        info = z5_info(path)
        shown = self.shown_header()
        expected = {
            'artist': info['artist'], 'subtitle': info['subtitle'], 'title': info['title'], 'saver': info['saver'],
            'number': str(info['number']),
            'time stamp': time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime(info['timeStamp'])),
            'depth': f"{info['depth']} bits", 'pixel aspect': f"{info['aspectX']}:{info['aspectY']}",
            'size': f"{info['width']} x {info['height']}", 'coding': info['blocks'][0]['type'],
            'comment': info['comment'] or '(none)',
        }
        for field, value in expected.items():
            if value:
                self.assertEqual(shown.get(field), value, field)
        return info

    def save_z5(self, name, coding, depth, texts):
        self.driver.find_element(By.ID, 'save-z5').click()
        form = self.driver.find_element(By.ID, 'save-form')
        Select(form.find_element(By.NAME, 'coding')).select_by_visible_text(coding)
        Select(form.find_element(By.NAME, 'depth')).select_by_value(str(depth))
        for key, value in texts.items():
            field = form.find_element(By.NAME, key)
            field.clear()
            field.send_keys(value)
        return self.download(name, lambda: self.driver.find_element(By.ID, 'save-confirm').click())

    def test_pictures_open_show_and_save(self):
        self.open_page()
        for path in self.pictures:
            with self.subTest(picture=path.name):
                self.open_files(path)
                self.assertEqual(self.wait_done(path.name), 'ready')
                self.entry(path.name).click()
                width, height, expected = z5_pixels(path, self.work)
                shown = self.canvas_rgba()
                self.assertEqual(shown[:2], (width, height))
                self.assertTrue(shown[2] == expected, first_difference(shown[2], expected, width))
                if path.name == 'wide_ss15.Z5':
                    self.screenshot('page_picture_and_header')
                info = self.check_header(path)

                # PNG: the chunks z5 decode writes, byte for byte, and the same pixels.
                png = self.download(f'{path.stem}.png', lambda: self.driver.find_element(By.ID, 'save-png').click())
                reference = self.work / f'{path.stem}.reference.png'
                z5('decode', path, '-o', reference)
                ours = [c for c in png_chunks(png) if c[0] != 'IDAT']
                theirs = [c for c in png_chunks(reference.read_bytes()) if c[0] != 'IDAT']
                self.assertEqual(ours, theirs)
                self.assertEqual(png_rgba(png)[2], expected)

                # .Z5 in the other coding: the bytes z5 encode writes from the same picture, but
                # for the moment of saving.
                coding = 'Z5SF' if info['blocks'][0]['type'] == 'Z5SS' else 'Z5SS'
                texts = {'subtitle': info['subtitle']}
                options = ['--format', coding, '--depth', str(info['depth']), '--number', str(info['number'])]
                if path.name == 'made_ss15.Z5':
                    # Texts typed into the form, as z5 encode takes them from its options.
                    texts.update(artist='新しい作者', title='Another title', number='65535')
                    options = ['--format', coding, '--depth', str(info['depth']), '--number', '65535',
                               '--artist', '新しい作者', '--title', 'Another title']
                saved = self.save_z5(f'{path.stem}.Z5', coding, info['depth'], texts)
                again = self.work / 'again' / f'{path.stem}.Z5'
                again.parent.mkdir(exist_ok=True)
                if again.exists():
                    again.unlink()
                z5('encode', reference, *options, '-o', again)
                self.assertEqual(without_time_stamp(saved), without_time_stamp(again.read_bytes()))
                stamp, = struct.unpack_from('>I', saved, 102)
                self.assertLess(abs(stamp - time.time()), 120, 'the time stamp is the moment of saving')

    def test_aspect_zoom_and_keys(self):
        self.open_page()
        path = harness.SAMPLES / 'wide_ss15.Z5'   # 160 x 60 with pixels 2:1
        self.open_files(path)
        self.wait_done(path.name)
        size = lambda: self.driver.execute_script(
            "const c = document.getElementById('picture'); return [c.offsetWidth, c.offsetHeight]")
        self.driver.find_element(By.ID, 'actual').click()
        self.assertEqual(size(), [320, 60])
        # With the file button focused, as after choosing files, the keys still reach the view.
        self.driver.execute_script("document.getElementById('open').focus()")
        keys = lambda text: ActionChains(self.driver).send_keys(text).perform()
        keys('a')
        self.assertEqual(size(), [160, 60])
        keys('+')
        self.assertEqual(size(), [200, 75])
        keys('--')
        self.assertEqual(size(), [128, 48])
        keys('0')   # fit: one side fills the view
        view = self.driver.execute_script("const v = document.getElementById('view'); return [v.clientWidth, v.clientHeight]")
        w, h = size()
        self.assertTrue(abs(w - view[0]) <= 1 or abs(h - view[1]) <= 1, (w, h, view))
        before = size()
        self.driver.execute_script('''
            const v = document.getElementById('view'), box = v.getBoundingClientRect();
            v.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: box.left + 10, clientY: box.top + 10,
                                                     bubbles: true, cancelable: true}));''')
        self.assertGreater(size()[0], before[0])

    def test_damaged_files_show_their_message_and_the_next_opens(self):
        self.open_page()
        source = (harness.SAMPLES / 'chelsea_ss24.Z5').read_bytes()
        damaged = {
            'bad_depth.Z5': source[:110] + struct.pack('>H', 16) + source[112:],
            'block_too_wide.Z5': source[:116] + struct.pack('>H', 0) + source[118:],
            'not_zag5.Z5': b'hello, this is not a picture\n' * 10,
        }
        for name, data in damaged.items():
            (self.files / name).write_bytes(data)
        good = harness.SAMPLES / 'shapes_sf24.Z5'
        self.open_files(*(self.files / n for n in damaged), good)
        for name in damaged:
            with self.subTest(file=name):
                self.assertEqual(self.wait_done(name), 'failed')
                native = harness.subprocess.run([str(harness.Z5), 'decode', str(self.files / name), '-o',
                                                 str(self.work / 'x.bmp')], capture_output=True, text=True)
                code = native.stderr.strip().rsplit('(result ', 1)[1].rstrip(')')
                self.entry(name).click()
                message = self.driver.find_element(By.ID, 'message')
                self.assertTrue(message.is_displayed())
                self.assertIn(name, message.text)
                self.assertIn(f'(result code {code})', message.text)
                self.assertFalse(self.driver.find_element(By.ID, 'picture').is_displayed())
        self.entry('bad_depth.Z5').click()
        self.screenshot('page_damaged_file')
        self.assertEqual(self.wait_done(good.name), 'ready')
        self.entry(good.name).click()
        self.assertEqual(self.canvas_rgba()[2], z5_pixels(good, self.work)[2])

    def test_dropped_files_open(self):
        self.open_page()
        samples = [harness.SAMPLES / 'shapes_sf24.Z5', harness.SAMPLES / 'chelsea_sf15.Z5']
        for sample in samples:
            (self.files / sample.name).write_bytes(sample.read_bytes())
        # What a drop from a file manager hands the page: files in a DataTransfer.
        self.driver.execute_async_script('''
            const [names, done] = [arguments[0], arguments[1]];
            Promise.all(names.map(async (name) => new File([await (await fetch('../test/' + name)).blob()], name)))
              .then((files) => {
                const transfer = new DataTransfer();
                for (const file of files) transfer.items.add(file);
                const view = document.getElementById('view');
                for (const type of ['dragenter', 'dragover', 'drop'])
                  view.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
                done();
              });''', [s.name for s in samples])
        for sample in samples:
            self.assertEqual(self.wait_done(sample.name), 'ready')
        self.entry(samples[1].name).click()
        self.assertEqual(self.canvas_rgba()[2], z5_pixels(samples[1], self.work)[2])
        self.assertFalse(self.driver.find_element(By.ID, 'drop').is_displayed())

    def test_pictures_past_the_memory_budget_are_decoded_again(self):
        # A budget that holds one of these pictures but not two.
        self.open_page('page/index.html?memory=0.1')
        samples = [harness.SAMPLES / n for n in ('chelsea_ss24.Z5', 'chelsea_sf15.Z5', 'shapes_sf24.Z5')]
        for sample in samples:
            self.open_files(sample)
            self.wait_done(sample.name)
        self.wait(lambda: self.entry(samples[0].name).get_attribute('data-status') == 'unloaded')
        self.assertEqual(self.entry(samples[2].name).get_attribute('data-status'), 'ready')
        self.entry(samples[0].name).click()
        self.assertEqual(self.wait_done(samples[0].name), 'ready')
        self.assertEqual(self.canvas_rgba()[2], z5_pixels(samples[0], self.work)[2])
        self.assertEqual(self.shown_header().get('size'), '160 x 106')

    def test_a_picture_past_the_canvas_limit_says_so(self):
        self.open_page()
        bmp = self.files / 'very_wide.bmp'
        write_bmp(bmp, made_picture(33000, 4, 1))
        path = self.files / 'very_wide.Z5'
        z5('encode', bmp, '--format', 'Z5SF', '--depth', '24', '-o', path)
        self.open_files(path)
        self.assertEqual(self.wait_done(path.name), 'ready')
        message = self.driver.find_element(By.ID, 'message')
        self.assertTrue(message.is_displayed())
        self.assertIn('33000 x 4 pixels, larger than this browser can draw', message.text)
        self.assertEqual(self.shown_header().get('size'), '33000 x 4')
        png = self.download('very_wide.png', lambda: self.driver.find_element(By.ID, 'save-png').click())
        self.assertEqual(png_rgba(png)[2], z5_pixels(path, self.work)[2])


class OfflineTest(harness.BrowserCase):
    def test_works_offline_once_loaded(self):
        self.open_page()
        self.wait(lambda: self.driver.execute_script('return !!navigator.serviceWorker.controller'),
                  message='no service worker took the page')
        origin = self.server.url.rstrip('/')
        names = self.driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
        self.assertEqual([n for n in names if not n.startswith(origin)], [])
        # The server stops: the page, the library and its WebAssembly come from the cache.
        self.server.server.shutdown()
        self.server.server.server_close()
        self.driver.refresh()
        sample = harness.SAMPLES / 'shapes_sf24.Z5'
        self.driver.find_element(By.ID, 'open').send_keys(str(sample))
        entry = '//ol[@id="files"]/li'
        self.wait(lambda: self.driver.find_element(By.XPATH, entry).get_attribute('data-status') in ('ready', 'failed'))
        self.assertEqual(self.driver.find_element(By.XPATH, entry).get_attribute('data-status'), 'ready',
                         self.driver.find_element(By.XPATH, entry).text)
        self.assertEqual(self.canvas_rgba()[2], z5_pixels(sample, self.work)[2])


if __name__ == '__main__':
    harness.main()
