#!/usr/bin/env python3
"""Seek latency in the web page: from a seek's request to the page standing on the frame it
lands on.

    python3 bench/web_seek.py [SITE]     (default: build-web, from cmake --workflow --preset web)

Headless Chromium plays the page from a server on 127.0.0.1 (486, 12:00:00.00, no keys, a
limit of 1000 virtual seconds); a promise in the page asks for the seek and polls the
timeline until it stands within a frame before the target. A seek back makes the run again
from its start, headless in WebAssembly, up to the target; a seek ahead goes on from where the
run stands. Five seeks of each kind.
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import devtools  # noqa: E402

SEEK = '''new Promise((resolve) => {
  const target = %f, start = performance.now();
  window.quadshow.seek(target);
  const poll = () => {
    const s = window.quadshow.timeline();
    if (s && s.t <= target && s.t > target - 0.015) resolve(performance.now() - start);
    else setTimeout(poll, 0);
  };
  poll();
})'''

# (what, where the run stands first, the seek measured)
CASES = [
    ('back to 10 s (from 600 s)', 600, 10),
    ('back to 600 s (from 610 s)', 610, 600),
    ('ahead 5 s (605 s to 610 s)', 605, 610),
]


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else 'build-web'
    server = devtools.Server(site)
    browser = devtools.Browser()
    try:
        browser.navigate(server.url + '?autostart&time=12:00:00.00&until=1000')
        browser.wait_for('window.quadshow.timeline() && window.quadshow.timeline().t > 1', 30)
        print('%-30s %s' % ('seek', 'latency, ms (five seeks; median)'))
        for what, first, target in CASES:
            times = []
            for _ in range(5):
                browser.evaluate(SEEK % first, await_promise=True)
                times.append(browser.evaluate(SEEK % target, await_promise=True))
            print('%-30s %s; %.0f' % (what, ' '.join('%.0f' % t for t in times), statistics.median(times)))
    finally:
        browser.close()
        server.close()


if __name__ == '__main__':
    main()
