"""The show in a web page, in headless Chromium: the page against a headless run of the same
core, what it shows, its keys, its sound and pictures of the user's own.

Run by ctest with the site, the programs and the pictures named in the environment:
QUADSHOW_SITE (the built site folder), QUADSHOW (the quadshow program), LOSTOOL, PICTURES.
"""

import base64
import io
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

SITE = os.environ.get('QUADSHOW_SITE', '')
QUADSHOW = os.environ.get('QUADSHOW', '')
LOSTOOL = os.environ.get('LOSTOOL', '')
PICTURES = os.environ.get('PICTURES', '')

# The attract loop animates x 100 to 219 of the picture in view; the rest stays as drawn.
ANIMATED_COLUMNS = range(100, 220)
ATTRACT_LOOP_STEP = 14

# The largest sample that the analyser on the page's sound output holds now.
LOUDNESS = '''(() => {
    const analyser = window.quadshow.audio.analyser;
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    return samples.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
})()'''


def page_url(server, **options):
    query = urllib.parse.urlencode(options, quote_via=urllib.parse.quote)
    return server.url + '?autostart' + ('&' + query if query else '')


def headless_trace(*options):
    with tempfile.TemporaryDirectory() as tmp:
        trace = os.path.join(tmp, 'trace.jsonl')
        run = subprocess.run([QUADSHOW, '--frontend', 'headless', '--dir', PICTURES, '--trace', trace]
                             + list(options), capture_output=True, text=True, timeout=60)
        with open(trace) as f:
            return run.returncode, run.stdout, [json.loads(line) for line in f]


def rendered(picture, at):
    """lostool's picture of the virtual screen with `picture` drawn at `at`."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'render.png')
        subprocess.run([LOSTOOL, 'render', picture, '--at', at, '-o', out], check=True, timeout=60)
        with Image.open(out) as image:
            image.load()
            return image.copy()


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = devtools.Server(SITE)
        try:
            cls.browser = devtools.Browser()
        except BaseException:
            cls.server.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def wait_for_step(self, step, timeout=60):
        self.browser.wait_for(
            'window.quadshow && window.quadshow.events.some(e => e.event === "stage" && e.step === %d)' % step,
            timeout)

    def wait_for_end(self, timeout=90):
        return self.browser.wait_for('window.quadshow && window.quadshow.ended !== null && String(window.quadshow.ended)', timeout)

    def canvas_image(self):
        url = self.browser.evaluate('document.getElementById("screen").toDataURL("image/png")')
        return Image.open(io.BytesIO(base64.b64decode(url.split(',', 1)[1]))).convert('RGB')

    def screenshot_control_image(self):
        """The picture the screenshot control downloads: the page's indexed PNG."""
        data = self.browser.evaluate('''(() => {
            const path = Module.UTF8ToString(Module._quadshow_screenshot());
            let text = '';
            for (const b of Module.FS.readFile(path)) text += String.fromCharCode(b);
            return btoa(text);
        })()''')
        return Image.open(io.BytesIO(base64.b64decode(data)))

    def test_events_equal_the_trace_of_a_headless_run(self):
        options = {'time': '12:00:00.00', 'keys': '@14+1:Esc'}
        status, stdout, trace = headless_trace('--time', options['time'], '--keys', options['keys'])
        self.browser.navigate(page_url(self.server, **options))
        self.assertEqual(self.wait_for_end(), str(status))
        events = self.browser.evaluate('window.quadshow.events')
        self.assertEqual(len(events), len(trace))
        for i, (page_event, run_event) in enumerate(zip(events, trace)):
            self.assertEqual(page_event, run_event, 'event %d' % i)
        self.assertEqual(self.browser.evaluate('window.quadshow.console.join("\\n") + "\\n"'), stdout)

    def test_attract_loop_shows_the_picture_sounds_and_keys_end_it(self):
        self.browser.navigate(page_url(self.server, time='12:00:00.00'))
        self.wait_for_step(ATTRACT_LOOP_STEP)
        time.sleep(0.5)
        expected = rendered(os.path.join(PICTURES, 'nutz.los'), '0,200')
        # What the canvas shows: the lower-left quadrant, outside the animated columns.
        shown = self.canvas_image()
        self.assertEqual(shown.size, (320, 200))
        want = expected.convert('RGB').crop((0, 200, 320, 400))
        differing = [(x, y) for y in range(200) for x in range(320)
                     if x not in ANIMATED_COLUMNS and shown.getpixel((x, y)) != want.getpixel((x, y))]
        self.assertEqual(differing[:10], [])
        # The screenshot control's PNG is indexed, with the DAC as its palette.
        shot = self.screenshot_control_image()
        self.assertEqual((shot.mode, shot.size), ('P', (320, 200)))
        self.assertEqual(shot.info.get('aspect'), (6, 5))
        indexed = expected.crop((0, 200, 320, 400))
        self.assertEqual(shot.getpalette()[:768], expected.getpalette()[:768])
        differing = [(x, y) for y in range(200) for x in range(320)
                     if x not in ANIMATED_COLUMNS and shot.getpixel((x, y)) != indexed.getpixel((x, y))]
        self.assertEqual(differing[:10], [])

        # The sound: silent before the first tone, the tones heard during the beat phase.
        self.assertEqual(self.browser.evaluate('window.quadshow.audio.context.state'), 'running')
        level, toned = self.browser.evaluate(
            '[%s, window.quadshow.events.some(e => e.event === "tone" && e.hz > 0)]' % LOUDNESS)
        if not toned:
            self.assertLess(level, 1e-4)
        self.browser.wait_for('window.quadshow.events.some(e => e.event === "tone" && e.hz > 0)', 30)
        loudest = max(self.loudness() for _ in range(20) if time.sleep(0.05) is None)
        self.assertGreater(loudest, 0.02)

        # Keys typed on the page: a character the show knows, then Escape, which ends it.
        self.assertIsNone(self.browser.evaluate('window.quadshow.ended'))
        self.browser.press('B', 'KeyB', 66, text='B')
        self.browser.press('Escape', 'Escape', 27)
        self.assertEqual(self.wait_for_end(timeout=60), '0')
        events = self.browser.evaluate('window.quadshow.events')
        self.assertEqual([e['code'] for e in events if e['event'] == 'key'], [66, 27])
        self.assertIn('Berausch dich am Leben.', [e['text'] for e in events if e['event'] == 'message'])
        shown_text = self.browser.evaluate(
            '(() => { const c = document.getElementById("console"); return c.hidden ? "" : c.innerText; })()')
        self.assertIn('Grebenfloh 1996 - danke schoen!', shown_text)

    def test_an_image_given_to_the_page_becomes_the_picture_lostool_makes(self):
        self.browser.navigate(page_url(self.server, time='12:00:00.00', keys='@14+1:Esc'))
        self.wait_for_step(2)
        with tempfile.TemporaryDirectory() as tmp:
            # A small image of another shape than the quadrant's, so that fitting matters.
            image = os.path.join(tmp, 'Sinn.png')
            Image.frombytes('RGB', (97, 61), bytes(
                v for y in range(61) for x in range(97) for v in (x * 5 % 256, y * 4 % 256, x * y % 256))).save(image)
            expected_file = os.path.join(tmp, 'expected.los')
            subprocess.run([LOSTOOL, 'encode', image, '-o', expected_file, '--format', 'text',
                            '--palette-from', os.path.join(PICTURES, 'wirkungs.los')], check=True, timeout=60)
            with open(expected_file, 'rb') as f:
                expected = f.read()
            node = self.browser.send('Runtime.evaluate', expression='document.getElementById("files")')
            self.browser.send('DOM.setFileInputFiles', files=[image], objectId=node['result']['objectId'])
            self.browser.wait_for('window.quadshow.pictures !== null', 30)
            pictures = self.browser.evaluate('window.quadshow.pictures')
            self.assertEqual(pictures['files'], {'sinn.los': 'Sinn.png'})
            self.assertEqual(pictures['findings'][-1], 'a working picture set')
            made = base64.b64decode(self.browser.evaluate('''(() => {
                let text = '';
                for (const b of Module.FS.readFile('/own/sinn.los')) text += String.fromCharCode(b);
                return btoa(text);
            })()'''))
            self.assertEqual(made, expected)
            # The show starts again with it: it is in its quadrant of the virtual screen.
            self.wait_for_step(12)
            self.browser.evaluate('Module._quadshow_overview(1)')
            time.sleep(0.3)
            shown = self.canvas_image()
            self.assertEqual(shown.size, (640, 409))
            want = rendered(expected_file, '320,0').convert('RGB').crop((320, 0, 640, 200))
            self.assertEqual(shown.crop((320, 0, 640, 200)).tobytes(), want.tobytes())

    def loudness(self):
        return self.browser.evaluate(LOUDNESS)


if __name__ == '__main__':
    unittest.main(verbosity=2)
