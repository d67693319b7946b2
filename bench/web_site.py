#!/usr/bin/env python3
"""The web site's size and the time from navigation to the first frame.

    python3 bench/web_site.py [SITE]     (default: build-web, from cmake --workflow --preset web)

Sizes: every file of the site as served, and gzipped (gzip -9, as a server that compresses
would send them); the source archive that the page links is counted apart, since a visit
loads it only when asked. Time: headless Chromium on this machine loads the page from a server on
127.0.0.1 with ?autostart, and the page notes when its first frame is on the canvas
(window.quadshow.firstFrameMs, from the start of the navigation). The first load of a fresh
browser is reported apart from the loads after it.
"""

import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import devtools  # noqa: E402


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else 'build-web'
    total = total_gz = 0
    print('%-22s %10s %10s' % ('file', 'bytes', 'gzipped'))
    names = sorted(os.listdir(site))
    apart = [n for n in names if n.endswith('.tar.gz')]
    sizes = {}
    for name in names:
        with open(os.path.join(site, name), 'rb') as f:
            data = f.read()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))
    for name in names:
        if name not in apart:
            print('%-22s %10d %10d' % ((name,) + sizes[name]))
            total += sizes[name][0]
            total_gz += sizes[name][1]
    print('%-22s %10d %10d' % ('all', total, total_gz))
    for name in apart:
        print('%-22s %10d %10d  (linked, not loaded)' % ((name,) + sizes[name]))

    server = devtools.Server(site)
    browser = devtools.Browser()
    try:
        times, ready = [], []
        for i in range(8):
            browser.navigate('about:blank')
            browser.navigate(server.url + '?autostart&time=12:00:00.00&until=1&n=%d' % i)
            times.append(browser.wait_for('window.quadshow.firstFrameMs', 30))
            ready.append(browser.evaluate('window.quadshow.readyMs'))
        print('first frame after navigation: %.0f ms on a fresh browser (module ready at %.0f ms)'
              % (times[0], ready[0]))
        print('then %.0f to %.0f ms, median %.0f ms (module ready: median %.0f ms)'
              % (min(times[1:]), max(times[1:]), statistics.median(times[1:]), statistics.median(ready[1:])))
    finally:
        browser.close()
        server.close()


if __name__ == '__main__':
    main()
