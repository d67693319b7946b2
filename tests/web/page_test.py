"""The show in a web page: the page against a headless run of the same core, what it shows,
its keys, its sound and pictures of the user's own, in headless Chromium (over DevTools),
Firefox (Marionette) or WebKitGTK (WebKitWebDriver).

Run by ctest with the site, the programs and the pictures named in the environment:
QUADSHOW_SITE (the built site folder), QUADSHOW (the quadshow program), LOSTOOL, PICTURES,
and QUADSHOW_BROWSER: chromium (the default), firefox or webkit. The tests that need what only
DevTools can do (touch and screen emulation, a file given to the file input, a script before
the page's own) run in Chromium alone.
"""

import base64
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import webdriver  # noqa: E402

SITE = os.environ.get('QUADSHOW_SITE', '')
QUADSHOW = os.environ.get('QUADSHOW', '')
LOSTOOL = os.environ.get('LOSTOOL', '')
PICTURES = os.environ.get('PICTURES', '')
BROWSER = os.environ.get('QUADSHOW_BROWSER', 'chromium')
BROWSERS = {'chromium': devtools.Browser, 'firefox': webdriver.Firefox, 'webkit': webdriver.WebKit}


def chromium_only(why):
    return unittest.skipUnless(BROWSER == 'chromium', 'Chromium only: ' + why)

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

# Where the timeline's buttons are on the page.
TIMELINE_BUTTONS = ('[...document.querySelectorAll("#timeline-row button")]'
                    '.map(b => { const r = b.getBoundingClientRect(); return [b.id, r.left, r.top]; })')

# The timeline bar's box on the page and its width in columns.
BAR_BOX = '''(() => {
    const bar = document.getElementById("bar"), r = bar.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height, bar.width];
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


# What the page's layout and the end look like, read from the page.
OVERFLOW = '[document.documentElement.scrollWidth, window.innerWidth]'
CENTRE = '''(() => {
    const r = document.querySelector(%s).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2, r.width > 0 && r.height > 0];
})()'''
# Of each text cell of the canvas's top rows (80 columns, 16 pixel rows each): whether any of
# its pixels is lit.
LIT_CELLS = '''(() => {
    const c = document.getElementById("screen"), w = c.width / 80;
    const data = c.getContext("2d").getImageData(0, 0, c.width, 48).data;
    const rows = [];
    for (let row = 0; row < 3; ++row) {
        let line = "";
        for (let col = 0; col < 80; ++col) {
            let lit = false;
            for (let y = row * 16; y < row * 16 + 16 && !lit; ++y)
                for (let x = Math.round(col * w); x < Math.round((col + 1) * w) && !lit; ++x)
                    lit = data[(y * c.width + x) * 4] > 40;
            line += lit ? "#" : " ";
        }
        rows.push(line.trimEnd());
    }
    return rows;
})()'''
CREDIT_LINE = '  Grebenfloh 1996 - danke schoen!'
# The line of the page's notice, "" while it is not shown.
SHOWN_NOTICE = '(() => { const n = document.getElementById("notice"); return n.hidden ? "" : n.innerText; })()'


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = devtools.Server(SITE)
        try:
            cls.browser = BROWSERS[BROWSER]()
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

        # The sound: silent before the first tone, with the audio resting (its context
        # suspended); the tones heard during the beat phase. A browser that gives the page no
        # sound (Chromium here always gives it) leaves the page saying why.
        level, toned, state = self.browser.evaluate(
            '[%s, window.quadshow.events.some(e => e.event === "tone" && e.hz > 0), window.quadshow.audio.context.state]'
            % LOUDNESS)
        if not toned:
            self.assertLess(level, 1e-4)
            self.assertEqual(state, 'suspended')
        self.browser.wait_for('window.quadshow.events.some(e => e.event === "tone" && e.hz > 0)', 30)
        def assert_heard():
            # Each sample with the audio's state then: once the tone ends the audio rests again.
            samples = [self.browser.evaluate('[%s, window.quadshow.audio.context.state]' % LOUDNESS)
                       for _ in range(20) if time.sleep(0.05) is None]
            self.assertTrue(any(level > 0.02 and state == 'running' for level, state in samples), samples)
        if BROWSER == 'chromium':
            assert_heard()
        elif self.browser.wait_for('window.quadshow.audio.context.state === "running" ? "running" : '
                                   '!document.getElementById("no-sound").hidden && "said"', 5) == 'running':
            assert_heard()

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

    @chromium_only("a script run before the page's own")
    def test_without_audio_the_page_says_there_is_no_sound_and_why(self):
        # A browser without audio output holds the context suspended, its resume() never
        # settling; another cannot make one at all. Either way the show plays, and the page
        # says why it is silent.
        silent_output = """
            Object.defineProperty(BaseAudioContext.prototype, 'state', { get: () => 'suspended' });
            AudioContext.prototype.resume = () => new Promise(() => {});"""
        no_context = """
            window.AudioContext = function () { throw new DOMException('no audio device', 'NotSupportedError'); };"""
        for stub, click, reason in ((silent_output, False, 'only after a click or a key'),
                                    (silent_output, True, 'did not start its audio output'),
                                    (no_context, False, 'gives the page no audio (no audio device)')):
            with self.subTest(reason=reason):
                added = self.browser.send('Page.addScriptToEvaluateOnNewDocument', source=stub)['identifier']
                try:
                    self.browser.navigate(page_url(self.server, time='12:00:00.00'))
                    if click:  # a gesture on the page, outside the show
                        for kind in ('mousePressed', 'mouseReleased'):
                            self.browser.send('Input.dispatchMouseEvent', type=kind, x=2, y=2, button='left',
                                              clickCount=1)
                    shown = self.browser.wait_for('!document.getElementById("no-sound").hidden && '
                                                  'document.getElementById("no-sound").innerText', 10)
                    self.assertIn(reason, shown)
                    self.assertEqual(self.browser.evaluate('window.quadshow.noSound'),
                                     shown[len('No sound: '):-1])
                    self.wait_for_step(3)
                    self.assertIsNone(self.browser.evaluate('window.quadshow.ended'))
                finally:
                    self.browser.send('Page.removeScriptToEvaluateOnNewDocument', identifier=added)
        # With sound, nothing is said.
        self.browser.navigate(page_url(self.server, time='12:00:00.00'))
        self.wait_for_step(3)
        self.browser.wait_for('window.quadshow.audio !== null', 10)
        time.sleep(2.5)
        self.assertEqual(self.browser.evaluate('[window.quadshow.noSound, document.getElementById("no-sound").hidden]'),
                         [None, True])

    @chromium_only('a file given to the hidden file input')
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
            # The show starts again with it: it is in its quadrant of the virtual screen, held
            # at a moment of the opening transition (the attract loop, 0.3 s after the counter,
            # would draw over the quadrant's corner).
            self.wait_for_step(12)
            self.browser.evaluate('window.quadshow.pause()')
            self.wait_for_time(lambda s: s['paused'])
            self.browser.evaluate('window.quadshow.seek(2.4)')
            self.wait_for_time(lambda s: s['paused'] and 2.38 < s['t'] <= 2.4)
            self.browser.evaluate('Module._quadshow_overview(1)')
            self.browser.wait_for('document.getElementById("screen").width === 1016', 60)
            # The window's overview: the virtual screen at (16, 26), its quadrants named
            # above and below it, the view outlined and beside it.
            shown = self.canvas_image()
            self.assertEqual(shown.size, (1016, 460))
            # (The view's outline covers the first 3 columns of the upper-right quadrant.)
            want = rendered(expected_file, '320,0').convert('RGB').crop((323, 0, 640, 200))
            self.assertEqual(shown.crop((16 + 323, 26, 16 + 640, 26 + 200)).tobytes(), want.tobytes())
            labels = shown.crop((16, 26 - 12, 16 + 640, 26 - 5))
            self.assertGreater(sum(1 for p in labels.getdata() if p == (0xE8, 0xEC, 0xF4)), 50,
                               'the upper quadrants\' pictures named above them')
            # The view (0, 0) outlined just outside its pixels.
            self.assertEqual(shown.getpixel((16 + 100, 26 - 1)), (0xFF, 0xD2, 0x3C))
            self.assertEqual(shown.getpixel((16 + 320, 26 + 100)), (0xFF, 0xD2, 0x3C))

    def test_pictures_dropped_on_the_page_play_and_play_again_as_the_same_run(self):
        self.browser.navigate(page_url(self.server, time='12:00:00.00'))
        self.wait_for_step(2)
        with tempfile.TemporaryDirectory() as tmp:
            image = os.path.join(tmp, 'sinn.png')
            Image.frombytes('RGB', (64, 40), bytes(
                v for y in range(40) for x in range(64) for v in (x * 4, y * 6, (x ^ y) * 4))).save(image)
            with open(image, 'rb') as f:
                png = base64.b64encode(f.read()).decode()
        # A picture and a file that is none, dropped on the page as a person drops them.
        self.browser.evaluate('''(() => {
            const files = new DataTransfer();
            files.items.add(new File([Uint8Array.from(atob("%s"), (c) => c.charCodeAt(0))], "sinn.png",
                                     { type: "image/png" }));
            files.items.add(new File(["not a picture"], "notes.png", { type: "image/png" }));
            document.getElementById("screen").dispatchEvent(
                new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true }));
        })()''' % png)
        self.browser.wait_for('window.quadshow.pictures !== null', 30)
        self.assertEqual(self.browser.evaluate('window.quadshow.pictures.files'),
                         {'sinn.los': 'sinn.png', 'schutz.los': 'notes.png'})
        self.assertEqual(self.browser.evaluate('document.getElementById("findings").innerText').split('\n'),
                         ['schutz.los: notes.png is not an image this browser reads',
                          'sinn.los: made from sinn.png', 'a working picture set'])
        # The show plays them; a key ends it, and play again is that run once more, keys and all.
        self.wait_for_step(ATTRACT_LOOP_STEP)
        self.browser.press('Escape', 'Escape', 27)
        self.assertEqual(self.wait_for_link_keys(['Esc']), ['Esc'])
        self.browser.evaluate('window.quadshow.seek(60)')
        self.assertEqual(self.wait_for_end(), '0')
        first = self.browser.evaluate('window.quadshow.events')
        self.assertIn('pictures=own', self.browser.evaluate('window.quadshow.link'))
        self.browser.evaluate('document.getElementById("play-again").click()')
        self.browser.wait_for('window.quadshow.ended === null', 10)
        self.wait_for_time(lambda s: s['t'] > 0)
        self.browser.evaluate('window.quadshow.seek(60)')
        self.assertEqual(self.wait_for_end(), '0')
        self.assertEqual(self.browser.evaluate('window.quadshow.events'), first)
        self.assertEqual(self.browser.evaluate(SHOWN_NOTICE), '', 'nothing said of pictures a link cannot carry')

        # A first picture the show cannot read: it stops at once in its graphics mode, and the
        # page says its line under the picture, which shows no text screen.
        self.browser.evaluate('window.quadshow.pictures = null')
        self.browser.evaluate('''(() => {
            const files = new DataTransfer();
            files.items.add(new File(["no picture"], "schutz.los"));
            document.getElementById("screen").dispatchEvent(
                new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true }));
        })()''')
        self.browser.wait_for('window.quadshow.pictures !== null', 30)  # and the run with them begun
        self.assertEqual(self.wait_for_end(), '106')
        self.assertEqual(self.browser.evaluate('(() => { const c = document.getElementById("console");'
                                               ' return c.offsetHeight > 0 && c.innerText; })()'),
                         'Runtime error 106 at 0002:0F3C.')

    def loudness(self):
        return self.browser.evaluate(LOUDNESS)

    # The timeline and the link.

    def timeline(self):
        return self.browser.evaluate('window.quadshow.timeline()')

    def wait_for_time(self, predicate, timeout=90):
        """Polls the timeline until predicate(timeline) holds; returns the timeline. (A seek makes
        the run on unseen at the WebAssembly's speed, which on a loaded machine and in some
        engines takes tens of seconds.)"""
        deadline = time.monotonic() + timeout
        while True:
            state = self.timeline()
            if state is not None and predicate(state):
                return state
            if time.monotonic() > deadline:
                raise TimeoutError('the timeline stands at %s; page console: %s' % (state, self.browser.console[-10:]))
            time.sleep(0.02)

    def assert_events_are_the_trace_up_to(self, trace, now=None):
        """The page's events so far are the first of the trace's; with `now` (a paused frame's
        time), exactly those of the trace up to then."""
        events = self.browser.evaluate('window.quadshow.events')
        self.assertGreater(len(events), 0)
        self.assertEqual(events, trace[:len(events)])
        if now is not None:
            self.assertLessEqual(events[-1]['t'], now + 1e-6)
            self.assertGreaterEqual(trace[len(events)]['t'], now - 1e-6)
        return events

    def drag_bar(self, *seconds):
        """Presses the pointer on the timeline bar where it shows the first of `seconds`, moves
        it, held, over the others and lets go, by the bar's layout (a 4-column margin each
        side, the span to 10 s past the furthest time reached, in whole seconds); returns the
        time the last column stands for."""
        state = self.timeline()
        end = math.ceil(max(state['reached'], state['t']) + 10)
        left, top, width, height, columns = self.browser.evaluate(BAR_BOX)
        span = columns - 9
        points = []
        for t in seconds:
            column = 4 + round(t / end * span)
            points.append((left + (column + 0.5) * width / columns, end * (column - 4) / span))
        y = top + height / 2
        self.browser.drag([(x, y) for x, _ in points])
        return points[-1][1]

    def test_seeks_pause_and_step_give_the_events_of_a_headless_run_at_the_same_times(self):
        options = {'time': '12:00:00.00', 'keys': '@14+1:Esc'}
        status, _, trace = headless_trace('--time', options['time'], '--keys', options['keys'])
        self.browser.navigate(page_url(self.server, **options))
        self.wait_for_time(lambda s: s['t'] > 1.0)
        # Ahead (the run goes on headless), then back (it is made again from its start).
        self.browser.evaluate('window.quadshow.seek(8.5)')
        self.wait_for_time(lambda s: s['t'] >= 8.5)
        self.assert_events_are_the_trace_up_to(trace)
        self.browser.evaluate('window.quadshow.seek(2.0)')
        state = self.wait_for_time(lambda s: s['t'] < 8.5)
        self.assertLess(state['t'], 2.2)
        self.assert_events_are_the_trace_up_to(trace)
        self.assertIn('OpenHorizontalBands', [m['label'] for m in state['marks']], 'marks stay after a seek back')

        # Ctrl+P pauses at a frame; Ctrl+Right then goes on by exactly one. The timeline's buttons
        # stay where they were, under the pointer, with the longer line beside them.
        buttons = self.browser.evaluate(TIMELINE_BUTTONS)
        self.browser.press('p', 'KeyP', 80, ctrl=True)
        paused = self.wait_for_time(lambda s: s['paused'])
        self.browser.wait_for('document.getElementById("where").textContent.startsWith("paused at ")', 5)
        self.assertEqual(self.browser.evaluate(TIMELINE_BUTTONS), buttons)
        time.sleep(0.2)
        self.assertEqual(self.timeline(), paused, 'a paused page stands still')
        self.assert_events_are_the_trace_up_to(trace, paused['t'])
        self.browser.press('ArrowRight', 'ArrowRight', 39, ctrl=True)
        stepped = self.wait_for_time(lambda s: s['frame'] != paused['frame'])
        time.sleep(0.1)
        self.assertEqual(self.timeline(), stepped)
        self.assertEqual(stepped['frame'], paused['frame'] + 1)
        self.assertAlmostEqual(stepped['t'] - paused['t'], 1 / 70.086, delta=1e-5)
        self.assert_events_are_the_trace_up_to(trace, stepped['t'])
        # Ctrl+Left while paused is one frame back: the frame it stood on, paused still.
        self.browser.press('ArrowLeft', 'ArrowLeft', 37, ctrl=True)
        back = self.wait_for_time(lambda s: s['frame'] == paused['frame'])
        self.assertEqual((back['t'], back['paused']), (paused['t'], True))
        self.assert_events_are_the_trace_up_to(trace, back['t'])

        # The bar, clicked while paused, lands there paused on the frame begun by then; dragged
        # over it (back, then ahead), where it is let go.
        for moves in ((9.0,), (9.0, 6.0, 10.5)):
            target = self.drag_bar(*moves)
            landed = self.wait_for_time(lambda s: abs(s['t'] - target) < 0.02)
            self.assertTrue(landed['paused'])
            self.assertLessEqual(landed['t'], target)
            self.assertGreater(landed['t'], target - 1 / 70)
            self.assert_events_are_the_trace_up_to(trace, landed['t'])
        # The stage buttons land on the marks: the next one after the frame shown, then back
        # to the start of the stage before it (just begun, so the one before).
        def at_a_mark(state):
            return any(0 <= state['t'] - m['t'] < 1 / 70 + 1e-6 for m in state['marks'])
        before = self.timeline()
        self.browser.evaluate('document.getElementById("next-stage").click()')
        ahead = self.wait_for_time(lambda s: s['t'] > before['t'] + 1 / 70)
        self.assertTrue(at_a_mark(ahead), ahead)
        self.assert_events_are_the_trace_up_to(trace, ahead['t'])
        self.browser.evaluate('document.getElementById("previous-stage").click()')
        back = self.wait_for_time(lambda s: s['t'] < ahead['t'])
        self.assertTrue(at_a_mark(back), back)
        self.assert_events_are_the_trace_up_to(trace, back['t'])
        # Resumed, the run ends as the headless one did, event for event.
        self.browser.evaluate('window.quadshow.pause()')
        self.assertEqual(self.wait_for_end(), str(status))
        self.assertEqual(self.browser.evaluate('window.quadshow.events'), trace)

    def test_the_pointer_resting_on_the_bar_names_the_moment_under_it_as_the_bar_stretches(self):
        self.browser.navigate(page_url(self.server, time='12:00:00.00'))
        self.wait_for_time(lambda s: s['t'] > 1.0)
        where = 'document.getElementById("where").textContent'
        # The bar reaches 10 s past the run, in whole seconds: the moment under the pointer moves
        # on. (A line said under the picture, no sound for one, may move the bar from under the
        # pointer: then the pointer goes to it again.)
        for _ in range(3):
            left, top, width, height, columns = self.browser.evaluate(BAR_BOX)
            x = round(left + width * 0.8)
            self.browser.hover(x, round(top + height / 2))
            first = self.browser.wait_for('%s.startsWith("go to ") && %s' % (where, where), 5)
            try:
                shown = self.browser.wait_for('%s.startsWith("go to ") && %s !== %s && %s'
                                              % (where, where, json.dumps(first), where), 10)
                break
            except TimeoutError:
                if self.browser.evaluate(BAR_BOX)[:2] == [left, top]:
                    raise
        column = math.floor((x - left) / width * columns)
        self.assertEqual(shown, self.browser.evaluate('Module.UTF8ToString(Module._quadshow_bar_pointer(%d, 0))'
                                                      % column))

    def test_in_the_crt_look_the_canvas_holds_a_headless_recordings_pixels_at_one_frame(self):
        run = ['--time', '12:00:00.00', '--open', '2']
        self.browser.navigate(page_url(self.server, time='12:00:00.00', open='2', look='crt'))
        # The size of the recording's frames, whatever room the page has.
        self.browser.evaluate('(window.quadshow.lookSize = [1600, 1200], window.dispatchEvent(new Event("resize")))')
        self.wait_for_time(lambda s: s['t'] > 1.0)
        self.browser.evaluate('window.quadshow.pause()')
        paused = self.wait_for_time(lambda s: s['paused'])
        time.sleep(0.3)
        shown = self.canvas_image()
        self.assertEqual(shown.size, (1600, 1200))
        with tempfile.TemporaryDirectory() as tmp:
            frames = os.path.join(tmp, 'frames')
            subprocess.run([QUADSHOW, '--frontend', 'headless', '--dir', PICTURES, '--look', 'crt',
                            '--until', '%.3f' % (paused['t'] + 0.05), '--record', frames] + run,
                           check=False, capture_output=True, timeout=120)
            with open(os.path.join(frames, 'frames.txt')) as f:
                listed = [line.split() for line in f]
            name = next(n for n, t in listed if abs(float(t) - paused['t']) < 1e-4)
            with Image.open(os.path.join(frames, name)) as recorded:
                recorded = recorded.convert('RGB')
        self.assertEqual(recorded.size, shown.size)
        self.assertTrue(recorded.tobytes() == shown.tobytes(), 'the canvas differs from %s at %.6f s' % (name, paused['t']))

    def link_keys(self):
        """The names of the keys in the page's link, once the URL and the copy control agree
        with it; None while they do not."""
        link, href, disabled = self.browser.evaluate(
            '[window.quadshow.link, location.href, document.getElementById("copy-link").disabled]')
        if link is None or link != href or disabled:
            return None
        fragment = urllib.parse.urlsplit(link).fragment
        return [urllib.parse.unquote(v).split(':', 1)[1] for n, v in
                (s.split('=', 1) for s in fragment.split('&')) if n == 'keys']

    def wait_for_link_keys(self, keys, timeout=3):
        """The link's keys once they are `keys`, or what they are after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.link_keys()
            if shown == keys or time.monotonic() > deadline:
                return shown
            time.sleep(0.05)

    def test_a_link_made_while_keys_are_pressed_plays_the_same_run_in_a_fresh_page(self):
        # No time given: the link holds the time of day the page started at.
        self.browser.navigate(self.server.url + '?autostart')
        self.wait_for_step(ATTRACT_LOOP_STEP)
        # The link, the URL and the control hold every key typed so far, right after each (the
        # last one too), while the run plays and while it is paused.
        typed = []
        for key, code, key_code, text, name in (('B', 'KeyB', 66, 'B', 'B'), ('m', 'KeyM', 77, 'm', 'm'),
                                                 (None, None, None, None, None), ('D', 'KeyD', 68, 'D', 'D'),
                                                 (None, None, None, None, None),
                                                 ('Escape', 'Escape', 27, '', 'Esc')):
            if key is None:
                self.browser.press('p', 'KeyP', 80, ctrl=True)  # pause, and later resume
                continue
            self.browser.press(key, code, key_code, text=text)
            typed.append(name)
            self.assertEqual(self.wait_for_link_keys(typed), typed)
        # Ahead to the end, with the keys kept at their times.
        self.browser.evaluate('window.quadshow.seek(60)')
        self.assertEqual(self.wait_for_end(), '0')
        first = self.browser.evaluate('window.quadshow.events')
        self.assertEqual([e['code'] for e in first if e['event'] == 'key'], [66, 109, 68, 27])
        self.assertIn('Berausch dich am Leben.', [e['text'] for e in first if e['event'] == 'message'])
        link = self.browser.evaluate('window.quadshow.link')
        self.assertEqual(link, self.browser.evaluate('location.href'))
        # The control copies it (or, where the page may not use the clipboard, shows it selected,
        # for a copy by hand).
        self.browser.evaluate('document.getElementById("copy-link").click()')
        copied = self.browser.wait_for('document.getElementById("copied").hidden ? "" : '
                                       'document.getElementById("copied").innerText', 5)
        self.assertIn(copied, ('link copied', link))
        if copied == link:
            self.assertEqual(self.browser.evaluate('getSelection().toString()'), link)
        fragment = urllib.parse.urlsplit(link).fragment
        self.assertRegex(fragment, r'^time=\d\d:\d\d:\d\d\.\d\d&seed=\d+&machine=486&open=\d+&close=\d&keys=@14\+')

        # Opened afresh, it plays the same run (ahead to its end, to keep the test short).
        self.browser.navigate(link)
        self.wait_for_time(lambda s: s['t'] > 0)
        self.browser.evaluate('window.quadshow.seek(60)')
        self.assertEqual(self.wait_for_end(), '0')
        self.assertEqual(self.browser.evaluate('window.quadshow.events'), first)
        self.assertEqual(self.browser.evaluate('window.quadshow.link'), link)

        # The same run file, headless: each setting a line, as --save-keys writes it.
        with tempfile.TemporaryDirectory() as tmp:
            run_file = os.path.join(tmp, 'run.keys')
            with open(run_file, 'w') as f:
                for setting in fragment.split('&'):
                    name, value = setting.split('=', 1)
                    f.write('%s %s\n' % (name, urllib.parse.unquote(value)))
            status, _, trace = headless_trace('--replay', run_file)
        self.assertEqual(status, 0)
        self.assertEqual(trace, first)

    def test_a_bad_url_says_why_in_one_message_and_the_show_plays(self):
        self.browser.navigate(self.server.url + '?autostart#time=12:00:00.00&seed=7x&keys=@14+1:Esc')
        self.wait_for_step(3)
        notice = self.browser.evaluate(SHOWN_NOTICE)
        self.assertIn('seed: the seed must be a whole number', notice)
        self.assertNotIn('\n', notice)
        self.assertIsNone(self.browser.evaluate('window.quadshow.ended'))
        # The show as it starts by itself: its own time and no keys; the URL now holds that run.
        self.browser.wait_for(r'/^#time=[^&]*&seed=\d+&machine=486&open=\d+$/.test(location.hash)', 60)
        self.assertNotIn('seed=7x', self.browser.evaluate('location.href'))
        # The same for the query's options, which the command line's parser refuses.
        self.browser.navigate(self.server.url + '?autostart&seed=7x')
        self.wait_for_step(3)
        self.assertIn("This URL's options are not a run the page can play (--seed: '7x' is not a whole number",
                      self.browser.evaluate(SHOWN_NOTICE))
        self.assertIsNone(self.browser.evaluate('window.quadshow.ended'))
        # An option given empty is an option still: the others beside it hold.
        self.browser.navigate(self.server.url + '?autostart&machine=fast&keys=')
        self.browser.wait_for(r'/&machine=fast(&|$)/.test(location.hash)', 60)

    # The page on a phone, its start card, its end and its offline copy.

    def tap(self, selector):
        x, y, shown = self.browser.evaluate(CENTRE % json.dumps(selector))
        self.assertTrue(shown, selector + ' is not on the page')
        point = [{'x': x, 'y': y}]
        self.browser.send('Input.dispatchTouchEvent', type='touchStart', touchPoints=point)
        time.sleep(0.05)
        self.browser.send('Input.dispatchTouchEvent', type='touchEnd', touchPoints=[])

    def phone(self, width, height):
        self.browser.send('Emulation.setDeviceMetricsOverride', width=width, height=height, deviceScaleFactor=3,
                          mobile=True)
        self.browser.send('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=5)

    def tearDown(self):
        if BROWSER == 'chromium':
            self.browser.send('Emulation.clearDeviceMetricsOverride')
            self.browser.send('Emulation.setTouchEmulationEnabled', enabled=False)

    def assert_in_view(self, selector, width, height):
        box = self.browser.evaluate('(() => { const r = document.querySelector(%s).getBoundingClientRect();'
                                    ' return [r.left, r.top, r.right, r.bottom]; })()' % json.dumps(selector))
        self.assertTrue(box[0] >= 0 and box[1] >= 0 and box[2] <= width + 0.5 and box[3] <= height + 0.5,
                        '%s at %s in %dx%d' % (selector, box, width, height))

    @chromium_only('touch and screen emulation')
    def test_the_start_card_names_the_keys_and_a_phone_plays_by_touch_without_sideways_scrolling(self):
        self.phone(390, 844)
        self.browser.navigate(self.server.url + '?time=12:00:00.00')
        card = self.browser.wait_for('window.quadshow.readyMs !== null && !document.getElementById("start").hidden'
                                     ' && document.getElementById("start").innerText', 30)
        self.assertIn('1996', card)
        named = self.browser.evaluate('[...document.querySelectorAll("#start kbd")].map(k => k.textContent)')
        for key in ('$', 'B', 'C', 'D', 'S', 'T', 'g', 'p', 'm', 'n'):
            self.assertTrue(any(key in k.split() for k in named), 'the start card names %s: %s' % (key, named))
        for key in ('any other key', 'Ctrl+P', 'Ctrl+F8', 'F12'):
            self.assertIn(key, named)
        self.assertEqual(sorted(self.browser.evaluate(
            '[...document.querySelectorAll("#touch-keys button")].map(b => b.dataset.key)')),
            sorted(['$', 'B', 'C', 'D', 'S', 'T', 'g', 'p', 'm', 'n', 'Escape']))
        self.assertTrue(self.browser.evaluate('!!document.querySelector("#start a[href]")'), 'a link to the source')
        self.assertEqual(*self.browser.evaluate(OVERFLOW))
        # Upright or on its side, the start button is in view, under the key table or over it.
        for width, height in ((390, 844), (844, 390)):
            self.phone(width, height)
            time.sleep(0.2)
            self.assert_in_view('#start-button', width, height)
        self.phone(390, 844)
        card_keys = self.browser.evaluate('document.querySelector("#start .key-table").innerText')
        self.tap('#start-button')
        self.wait_for_step(ATTRACT_LOOP_STEP)
        for width, height in ((390, 844), (360, 740), (430, 932), (844, 390)):
            self.phone(width, height)
            time.sleep(0.2)
            document_width, viewport = self.browser.evaluate(OVERFLOW)
            self.assertLessEqual(document_width, viewport, 'at %dx%d' % (width, height))
            # The picture, the on-screen keys and the controls are all in view.
            for selector in ('#screen', '#touch-keys [data-key="B"]', '#touch-keys [data-key="Escape"]', '#keys'):
                self.assert_in_view(selector, width, height)
        # A pause, its line longer than the playing one, moves neither the picture nor the bar, on
        # the phone nor in a small window.
        boxes = ('[...document.querySelectorAll("#screen, #bar")]'
                 '.map(e => { const r = e.getBoundingClientRect(); return [r.left, r.top]; })')
        for width, height, mobile in ((390, 844, True), (1024, 717, False)):
            self.browser.send('Emulation.setDeviceMetricsOverride', width=width, height=height, deviceScaleFactor=1,
                              mobile=mobile)
            time.sleep(0.2)
            playing = self.browser.evaluate(boxes)
            self.browser.evaluate('window.quadshow.pause()')
            self.browser.wait_for('document.getElementById("where").textContent.startsWith("paused at ")', 5)
            self.assertEqual(self.browser.evaluate(boxes), playing, 'at %dx%d' % (width, height))
            self.browser.evaluate('window.quadshow.pause()')
            self.browser.wait_for('!document.getElementById("where").textContent.startsWith("paused at ")', 5)
        self.phone(390, 844)
        time.sleep(0.2)
        # The keys behind the control, while the show plays.
        self.tap('#keys')
        self.assertEqual(self.browser.evaluate('document.querySelector("#keys-panel .key-table").innerText'), card_keys)
        self.tap('#keys-close')
        self.assertTrue(self.browser.evaluate('document.getElementById("keys-panel").hidden'))
        # A tap on the on-screen B is the key B; the one that ends the show ends it.
        self.tap('#touch-keys [data-key="B"]')
        self.browser.wait_for('window.quadshow.events.some(e => e.event === "message")', 60)
        self.tap('#touch-keys [data-key="Escape"]')
        self.assertEqual(self.wait_for_end(timeout=60), '0')
        events = self.browser.evaluate('window.quadshow.events')
        self.assertEqual([e['code'] for e in events if e['event'] == 'key'], [66, 27])
        self.assertEqual([e['text'] for e in events if e['event'] == 'message'], ['Berausch dich am Leben.'])

    def test_f12_toggles_the_keys_on_the_show_and_a_key_waiting_for_the_pass_is_named(self):
        self.browser.navigate(page_url(self.server, time='12:00:00.00'))
        self.wait_for_step(ATTRACT_LOOP_STEP)
        panel_hidden = 'document.getElementById("keys-panel").hidden'
        # The controls are titled from the host's table of commands, each with its key.
        titles = self.browser.evaluate('Object.fromEntries([...document.querySelectorAll("[data-command]")]'
                                       '.map(c => [c.id, c.title]))')
        self.assertEqual(titles['pause'], 'pause and go on (Ctrl+P)')
        self.assertEqual(titles['back'], '5 s back (Ctrl+Left while playing)')
        self.assertEqual(titles['step'], 'one frame ahead (pauses; Ctrl+Right while paused)')
        self.assertTrue(titles['keys'].endswith('(F12)'), titles['keys'])
        self.assertTrue(titles['look'].endswith('; also ?look=crt in the address'), titles['look'])
        self.assertTrue(all(titles.values()), titles)
        self.browser.evaluate('document.getElementById("screen").focus()')
        self.browser.press('F12', 'F12', 123)
        self.browser.wait_for('!' + panel_hidden, 5)
        self.assertEqual(self.browser.evaluate('document.activeElement.id'), 'screen', 'the keys stay with the show')
        self.browser.press('F12', 'F12', 123)
        self.browser.wait_for(panel_hidden, 5)
        # A key of the show waits for the end of the pass, and the page says so until then, under
        # the picture, which stays where it was.
        picture = 'document.getElementById("screen").getBoundingClientRect().top'
        top = self.browser.evaluate(picture)
        self.browser.press('B', 'KeyB', 66, text='B')
        waiting = 'document.getElementById("waiting")'
        self.assertEqual(self.browser.wait_for('!%s.hidden && %s.textContent' % (waiting, waiting), 10),
                         'B waiting - read at the end of the pass')
        self.assertEqual(self.browser.evaluate(picture), top)
        self.browser.wait_for('window.quadshow.events.some(e => e.event === "message")', 30)
        self.browser.wait_for(waiting + '.hidden', 5)
        # With the keys shown, Escape on the show is the show's: the panel stays, the show ends.
        self.browser.press('F12', 'F12', 123)
        self.browser.wait_for('!' + panel_hidden, 5)
        self.browser.press('Escape', 'Escape', 27)
        self.assertFalse(self.browser.evaluate(panel_hidden))
        self.assertEqual(self.wait_for_end(timeout=60), '0')
        self.assertEqual([e['code'] for e in self.browser.evaluate('window.quadshow.events') if e['event'] == 'key'],
                         [66, 27])

    def test_the_pages_keys_set_the_speed_and_switch_the_sound_the_overview_and_the_look(self):
        self.browser.navigate(page_url(self.server, time='12:00:00.00'))
        self.wait_for_time(lambda s: s['t'] > 0.5)
        self.browser.evaluate('document.getElementById("screen").focus()')
        where = 'document.getElementById("where").textContent'
        pressed = 'document.getElementById("%s").getAttribute("aria-pressed") === "true"'
        # Each key, with Ctrl, and what the page shows once it is done.
        for key, code, key_code, done in ((']', 'BracketRight', 221, where + '.endsWith(" at 2x")'),
                                          (']', 'BracketRight', 221, where + '.endsWith(" at 4x")'),
                                          ('[', 'BracketLeft', 219, where + '.endsWith(" at 2x")'),
                                          ('Backspace', 'Backspace', 8, '!%s.includes(" at ")' % where),
                                          ('[', 'BracketLeft', 219, where + '.endsWith(" at 1/2x")'),
                                          ('F8', 'F8', 119, pressed % 'mute'),
                                          ('F2', 'F2', 113, 'document.getElementById("screen").width === 1016'),
                                          ('F2', 'F2', 113, 'document.getElementById("screen").width === 320'),
                                          ('F3', 'F3', 114, pressed % 'look')):
            with self.subTest(key='Ctrl+' + key, done=done):
                self.browser.press(key, code, key_code, ctrl=True)
                self.browser.wait_for(done, 5)
        self.assertIsNone(self.browser.evaluate('window.quadshow.ended'))
        self.assertEqual([e for e in self.browser.evaluate('window.quadshow.events') if e['event'] == 'key'], [],
                         'the page\'s keys are not the show\'s')

    def test_the_end_shows_the_credit_line_and_plays_the_same_run_again_or_a_new_one(self):
        options = {'time': '12:00:00.00', 'keys': '@14+1:C @14+2:Esc'}
        _, _, trace = headless_trace('--time', options['time'], '--keys', options['keys'])
        self.browser.navigate(page_url(self.server, **options))
        self.wait_for_time(lambda s: s['t'] > 0)
        self.browser.evaluate('window.quadshow.seek(60)')
        self.assertEqual(self.wait_for_end(), '0')
        self.assertEqual(self.browser.evaluate('window.quadshow.events'), trace)
        # The text screen as the PC left it: an empty line, the credit line, the cursor under it
        # (lit or not, as it blinks).
        empty, credit, cursor = self.browser.evaluate(LIT_CELLS)
        self.assertEqual([empty, credit], ['', ''.join(' ' if c == ' ' else '#' for c in CREDIT_LINE)])
        self.assertIn(cursor, ('', '#'))
        self.assertEqual(self.browser.evaluate('[document.getElementById("screen").width, '
                                               'document.getElementById("screen").height]'), [640, 400])
        self.assertFalse(self.browser.evaluate('document.getElementById("end").hidden'))
        # The end's text screen is neither a picture to take nor a virtual screen to view.
        controls = '["screenshot", "overview"].map(id => document.getElementById(id).disabled)'
        self.assertEqual(self.browser.evaluate(controls), [True, True])

        self.browser.evaluate('document.getElementById("play-again").click()')
        self.browser.wait_for('window.quadshow.ended === null', 10)
        self.assertEqual(self.browser.evaluate(controls), [False, False])
        self.wait_for_time(lambda s: s['t'] > 0)
        # The overview, switched on in this run, stays on for the next.
        self.browser.evaluate('document.getElementById("overview").click()')
        self.browser.wait_for('document.getElementById("screen").width === 1016', 10)
        self.browser.evaluate('window.quadshow.seek(60)')
        self.assertEqual(self.wait_for_end(), '0')
        self.assertEqual(self.browser.evaluate('window.quadshow.events'), trace)
        self.assertIn('#time=12:00:00.00&', self.browser.evaluate('location.href'))

        # A new run: the time of day now, without the keys.
        self.browser.evaluate('document.getElementById("new-run").click()')
        self.browser.wait_for('window.quadshow.ended === null', 10)
        self.wait_for_step(3)
        self.browser.wait_for('document.getElementById("screen").width === 1016', 10)
        link = self.browser.wait_for('window.quadshow.link', 10)
        self.assertNotIn('time=12:00:00.00', link)
        self.assertNotIn('keys=', link)
        self.assertIsNone(self.browser.evaluate('window.quadshow.ended'))

    def test_after_one_visit_the_page_plays_without_the_network(self):
        # A server of the test's own, stopped after the first visit: the reload finds no site.
        server = devtools.Server(SITE)
        try:
            self.browser.navigate(server.url + '?time=12:00:00.00')
            self.browser.wait_for('navigator.serviceWorker.ready.then(r => r.active.state === "activated")', 30,
                                  await_promise=True)
            url = server.url + '?autostart&time=12:00:00.00&keys=' + urllib.parse.quote('@14+1:Esc')
        finally:
            server.close()
        self.browser.navigate(url)
        self.assertEqual(self.wait_for_end(), '0')
        self.assertIn('Grebenfloh 1996 - danke schoen!', self.browser.evaluate('window.quadshow.console.join("\\n")'))

    def test_a_new_build_replaces_the_kept_copy(self):
        with tempfile.TemporaryDirectory() as site:
            for name in os.listdir(SITE):
                shutil.copy(os.path.join(SITE, name), site)
            server = devtools.Server(site)
            try:
                self.browser.navigate(server.url + '?time=12:00:00.00')
                self.browser.wait_for('navigator.serviceWorker.ready.then(r => r.active.state === "activated")', 30,
                                      await_promise=True)
                # Another build: another page.js, so another digest in the worker.
                with open(os.path.join(site, 'page.js'), 'a') as f:
                    f.write('\nwindow.quadshow.build = "next";\n')
                with open(os.path.join(site, 'service_worker.js')) as f:
                    worker = f.read()
                self.assertRegex(worker, r"const kBuild = '[0-9a-f]{16}';")
                with open(os.path.join(site, 'service_worker.js'), 'w') as f:
                    f.write(re.sub(r"const kBuild = '[0-9a-f]{16}'", "const kBuild = '0123456789abcdef'", worker))
                # The server's Last-Modified has whole seconds: the new files a few seconds newer.
                later = time.time() + 5
                for name in ('page.js', 'service_worker.js'):
                    os.utime(os.path.join(site, name), (later, later))
                # The next visit finds the new worker, which keeps the new build in place of the
                # old; the visit after it runs the new build.
                self.browser.navigate(server.url + '?time=12:00:00.00')
                self.assertIsNone(self.browser.wait_for('window.quadshow.readyMs !== null && [window.quadshow.build]',
                                                        30)[0])
                self.browser.wait_for('caches.keys().then(k => k.join() === "quadshow-0123456789abcdef")', 30,
                                      await_promise=True)
                self.browser.navigate(server.url + '?time=12:00:00.00')
                self.browser.wait_for('window.quadshow.readyMs !== null', 30)
                self.assertEqual(self.browser.evaluate('window.quadshow.build'), 'next')
            finally:
                server.close()


if __name__ == '__main__':
    unittest.main(verbosity=2)
