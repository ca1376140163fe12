"""<zag5-image> on a page that holds several: sizes from the file's aspect and the width and
height attributes, load and error events, role and alt text, lazy loading, and the pixels."""
import shutil

import harness
from harness import z5_pixels

PAGE = '''<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>zag5-image</title>
<script>
  window.__events = [];
  // An element's load event does not reach the window.
  for (const type of ['load', 'error'])
    document.addEventListener(type, (e) => { if (e.target.localName === 'zag5-image') window.__events.push([e.target.id, type]); }, true);
</script>
<script type="module" src="../lib/zag5-image.js"></script>
</head><body style="margin:0">
<zag5-image id="plain" src="chelsea_ss24.Z5" alt="A cat"></zag5-image>
<zag5-image id="wide" src="wide_ss15.Z5" alt="Plasma, pixels 2:1"></zag5-image>
<zag5-image id="by-width" src="wide_ss15.Z5" width="160" alt="Plasma at 160 wide"></zag5-image>
<zag5-image id="by-height" src="shapes_sf24.Z5" height="48" alt="Shapes at 48 high"></zag5-image>
<zag5-image id="both" src="chelsea_sf15.Z5" width="50" height="70" alt="A squeezed cat"></zag5-image>
<zag5-image id="missing" src="no_such_file.Z5" alt="Nothing here"></zag5-image>
<zag5-image id="damaged" src="damaged.Z5" alt="Damaged"></zag5-image>
<div style="height: 5000px"></div>
<zag5-image id="lazy" src="lazy.Z5" loading="lazy" alt="Far below"></zag5-image>
</body></html>
'''

LOADED = ['plain', 'wide', 'by-width', 'by-height', 'both']


class ElementTest(harness.BrowserCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for sample in harness.SAMPLES.glob('*.Z5'):
            shutil.copy(sample, cls.files / sample.name)
        shutil.copy(harness.SAMPLES / 'shapes_sf24.Z5', cls.files / 'lazy.Z5')
        source = (harness.SAMPLES / 'chelsea_ss24.Z5').read_bytes()
        (cls.files / 'damaged.Z5').write_bytes(source[:110] + b'\x00\x10' + source[112:])
        (cls.files / 'element.html').write_text(PAGE)

    def events(self):
        return self.driver.execute_script('return window.__events')

    def box(self, id):
        return self.driver.execute_script(
            f"const b = document.getElementById('{id}').getBoundingClientRect(); return [b.width, b.height]")

    def test_several_elements(self):
        self.open_page('test/element.html')
        self.wait(lambda: len(self.events()) >= 7, message=f'events: {self.events()}')
        events = dict(self.events())
        for id in LOADED:
            self.assertEqual(events.get(id), 'load', id)
        self.assertEqual(events.get('missing'), 'error')
        self.assertEqual(events.get('damaged'), 'error')
        self.assertNotIn('lazy', events, 'a lazy element far below loaded at once')
        self.assertEqual(self.driver.execute_script(
            "return performance.getEntriesByType('resource').some((e) => e.name.endsWith('/lazy.Z5'))"), False)

        cat = harness.z5_info(harness.SAMPLES / 'chelsea_ss24.Z5')
        self.assertEqual(self.box('plain'), [cat['width'], cat['height']])
        self.assertEqual(self.box('wide'), [320, 60])        # the file's pixels are 2:1
        self.assertEqual(self.box('by-width'), [160, 30])
        self.assertEqual(self.box('by-height'), [64, 48])
        self.assertEqual(self.box('both'), [50, 70])
        for id, alt in [('plain', 'A cat'), ('missing', 'Nothing here')]:
            self.assertEqual(self.driver.execute_script(
                f"const e = document.getElementById('{id}'); return [e.getAttribute('role'), e.getAttribute('aria-label')]"),
                ['img', alt])
        self.assertEqual(self.driver.execute_script(
            "const e = document.getElementById('wide'); return [e.naturalWidth, e.naturalHeight, e.complete]"),
            [160, 60, True])

        width, height, expected = z5_pixels(harness.SAMPLES / 'chelsea_ss24.Z5', self.work)
        shown = self.canvas_rgba("document.getElementById('plain').shadowRoot.querySelector('canvas')")
        self.assertEqual(shown, (width, height, expected))
        self.screenshot('element_page')

        self.driver.execute_script("document.getElementById('lazy').scrollIntoView()")
        self.wait(lambda: dict(self.events()).get('lazy') == 'load', message='the lazy element did not load')
        self.assertEqual(self.box('lazy'), [128, 96])

        # A new src loads the new picture.
        self.driver.execute_script("document.getElementById('plain').src = 'shapes_sf24.Z5'")
        self.wait(lambda: self.events().count(['plain', 'load']) == 2, message='no load after a new src')
        self.assertEqual(self.box('plain'), [128, 96])


if __name__ == '__main__':
    harness.main()
