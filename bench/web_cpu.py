#!/usr/bin/env python3
"""The page's CPU: what headless Chromium spends, in all its processes, to play the show, beside
a bare page that does only what the show's picture asks of a browser, measured in the same run.

    python3 bench/web_cpu.py [SITE] [--runs N] [--seconds S] [--profile]
    (SITE default: build-web, from cmake --workflow --preset web)

Two cases, each beside its bare page:
- animating: the attract loop (486, 12:00:00.00, no keys), beside a page that puts a changed
  320 x 200 picture on a canvas of the same size 18.2 times a second (what the loop changes);
- still: the column blend waiting for a key (slot 1, with the second picture the same as the
  fourth, so that the blend has nothing left to do after its first sweeps), beside a page that
  drew its canvas once.
CPU is the user and system time of every process in the browser's session (browser, renderer,
GPU and utility processes) over the interval, as a percentage of one core. With --profile the
page's renderer is sampled by the DevTools profiler over the same interval and the functions
that took the most time (self time) are listed.
"""

import argparse
import collections
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import devtools  # noqa: E402

TICK = os.sysconf('SC_CLK_TCK')

BARE = '''<!DOCTYPE html>
<html><body style="margin:0;background:#000">
<canvas id="c" width="320" height="200" style="width:%dpx;height:%dpx;image-rendering:pixelated"></canvas>
<script>
const g = document.getElementById('c').getContext('2d', { alpha: false });
const image = g.createImageData(320, 200);
let n = 0;
function Draw() {
  const words = new Uint32Array(image.data.buffer);
  for (let i = 0; i < words.length; ++i) words[i] = 0xFF000000 | ((i + n) * 2654435761 >>> 8);
  g.putImageData(image, 0, 0);
  ++n;
}
Draw();
if (location.hash === '#animating') setInterval(Draw, 1000 / 18.2);
</script></body></html>'''


def session_cpu_by_kind(sid):
    """User and system time so far of the processes in session `sid`, by their kind (browser,
    renderer, gpu-process, utility...)."""
    total = collections.Counter()
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % name) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        # After the command: state ppid pgrp session ... utime (11) stime (12).
        if int(fields[3]) != sid:
            continue
        try:
            with open('/proc/%s/cmdline' % name, 'rb') as f:
                kind = re.search(rb'--type=([\w-]+)', f.read())
        except OSError:
            continue
        total[kind.group(1).decode() if kind else 'browser'] += (int(fields[11]) + int(fields[12])) / TICK
    return total


def measure(browser, seconds, profile):
    """Percent of a core over `seconds`, and the same by kind of process; with `profile`, also
    the renderer's top functions."""
    if profile:
        browser.send('Profiler.enable')
        browser.send('Profiler.setSamplingInterval', interval=200)
        browser.send('Profiler.start')
    sid = browser.pid
    cpu0, wall0 = session_cpu_by_kind(sid), time.monotonic()
    time.sleep(seconds)
    cpu1, wall1 = session_cpu_by_kind(sid), time.monotonic()
    by_kind = ', '.join('%s %.1f%%' % (kind, 100 * (cpu1[kind] - cpu0[kind]) / (wall1 - wall0))
                        for kind in sorted(cpu1))
    top = None
    if profile:
        top = summary(browser.send('Profiler.stop')['profile'])
        browser.send('Profiler.disable')
    return 100 * (sum(cpu1.values()) - sum(cpu0.values())) / (wall1 - wall0), by_kind, top


def summary(profile, count=14):
    """The functions with the most self time: [(percent of samples, name)]."""
    nodes = {n['id']: n for n in profile['nodes']}
    hits = collections.Counter(profile.get('samples', []))
    by_name = collections.Counter()
    for ident, n in hits.items():
        frame = nodes[ident]['callFrame']
        name = frame['functionName'] or '(anonymous)'
        where = frame.get('url', '').rsplit('/', 1)[-1]
        by_name[name + (' [%s]' % where if where else '')] += n
    total = sum(hits.values()) or 1
    return [(100 * n / total, name) for name, n in by_name.most_common(count)]


def page_animating(browser, server):
    browser.navigate(server.url + '?autostart&time=12:00:00.00')
    browser.wait_for('window.quadshow.events.some(e => e.event === "stage" && e.step === 14)', 60)
    time.sleep(1)


def page_still(browser, server):
    browser.navigate(server.url + '?time=12:00:00.00&open=1')
    browser.wait_for('window.quadshow.readyMs !== null', 60)
    browser.evaluate('Module.FS.writeFile("/pictures/wirkungs.los", Module.FS.readFile("/pictures/nutz.los"))')
    browser.evaluate('window.quadshow.start()')
    browser.wait_for('window.quadshow.events.some(e => e.event === "open")', 60)
    time.sleep(2)
    assert browser.evaluate('window.quadshow.events.every(e => e.event !== "stage" || e.step < 14)'), \
        'the column blend ended: the picture is not still'


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('site', nargs='?', default='build-web')
    parser.add_argument('--runs', type=int, default=1)
    parser.add_argument('--seconds', type=float, default=10)
    parser.add_argument('--processes', action='store_true', help='the figures by kind of process too')
    parser.add_argument('--profile', action='store_true', help="list where the page's renderer spends its time")
    args = parser.parse_args()

    server = devtools.Server(args.site)
    bare_dir = tempfile.TemporaryDirectory()
    bare_server = None
    browser = devtools.Browser()
    try:
        # The bare canvas as large on the page as the show's.
        browser.navigate(server.url + '?time=12:00:00.00')
        browser.wait_for('window.quadshow.readyMs !== null', 60)
        width, height = browser.evaluate('(() => { const r = document.getElementById("screen")'
                                         '.getBoundingClientRect(); return [r.width, r.height]; })()')
        with open(os.path.join(bare_dir.name, 'index.html'), 'w') as f:
            f.write(BARE % (width, height))
        bare_server = devtools.Server(bare_dir.name)
        print('percent of one core, all of the browser\'s processes, %.0f s each (canvas %dx%d on the page)'
              % (args.seconds, width, height))
        print('%-4s %10s %10s %8s   %10s %10s %8s' % ('run', 'animating', 'bare', 'above', 'still', 'bare', 'above'))
        for run in range(args.runs):
            figures, profiles, kinds = [], [], []
            for case, bare_hash in ((page_animating, '#animating'), (page_still, '#still')):
                browser.navigate(bare_server.url + bare_hash)
                time.sleep(2)
                bare, bare_kinds, _ = measure(browser, args.seconds, False)
                case(browser, server)
                page, page_kinds, top = measure(browser, args.seconds, args.profile)
                figures += [page, bare, page - bare]
                kinds += [('  %s: ' % case.__name__) + page_kinds, '  its bare page: ' + bare_kinds]
                profiles.append((case.__name__, top))
            print('%-4d %9.1f%% %9.1f%% %8.1f   %9.1f%% %9.1f%% %8.1f' % ((run + 1,) + tuple(figures)))
            if args.processes:
                print('\n'.join(kinds))
            if args.profile:
                for name, top in profiles:
                    print('  %s, the renderer\'s main thread by self time:' % name)
                    for percent, function in top:
                        print('    %5.1f%%  %s' % (percent, function))
    finally:
        browser.close()
        server.close()
        if bare_server is not None:
            bare_server.close()
        bare_dir.cleanup()


if __name__ == '__main__':
    main()
