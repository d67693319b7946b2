"""Headless Chromium driven through the DevTools protocol, and a static web server, for the
page's tests. Python's standard library only: a small WebSocket client (RFC 6455, text
frames, client masking) is all the protocol needs.

Every browser gets its own profile folder and lets the system pick its DevTools port
(--remote-debugging-port=0), and the server binds a free port on 127.0.0.1, so that test
runs side by side never meet.
"""

import base64
import functools
import http.server
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request


class Server:
    """Serves a folder on 127.0.0.1 on a free port, in a thread of its own."""

    def __init__(self, root):
        handler = functools.partial(_QuietHandler, directory=root)
        self._httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.url = 'http://127.0.0.1:%d/' % self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript'})

    def log_message(self, *args):
        pass


class ProtocolError(Exception):
    pass


class _WebSocket:
    def __init__(self, url):
        assert url.startswith('ws://')
        host_port, path = url[5:].split('/', 1)
        host, port = host_port.rsplit(':', 1)
        self._sock = socket.create_connection((host, int(port)), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        request = ('GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                   'Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n') % (path, host_port, key)
        self._sock.sendall(request.encode())
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = self._sock.recv(4096)
            if not chunk:
                raise ProtocolError('the DevTools socket closed during the handshake')
            head += chunk
        head, self._buffer = head.split(b'\r\n\r\n', 1)
        if b' 101 ' not in head.split(b'\r\n', 1)[0]:
            raise ProtocolError('no WebSocket upgrade: %r' % head[:200])

    def send(self, text):
        payload = text.encode()
        n = len(payload)
        if n < 126:
            header = struct.pack('!BB', 0x81, 0x80 | n)
        elif n < 65536:
            header = struct.pack('!BBH', 0x81, 0x80 | 126, n)
        else:
            header = struct.pack('!BBQ', 0x81, 0x80 | 127, n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self._sock.sendall(header + mask + masked)

    def _read(self, n):
        while len(self._buffer) < n:
            chunk = self._sock.recv(max(65536, n - len(self._buffer)))
            if not chunk:
                raise ProtocolError('the DevTools socket closed')
            self._buffer += chunk
        data, self._buffer = self._buffer[:n], self._buffer[n:]
        return data

    def receive(self):
        """The next whole text message."""
        message = b''
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack('!H', self._read(2))[0]
            elif n == 127:
                n = struct.unpack('!Q', self._read(8))[0]
            payload = self._read(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise ProtocolError('the browser closed the DevTools connection')
            if opcode in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        self._sock.close()


class Browser:
    """One headless Chromium with one page, closed (with its profile folder) by close()."""

    def __init__(self, width=1280, height=960):
        chromium = shutil.which('chromium') or shutil.which('chromium-browser')
        if chromium is None:
            raise FileNotFoundError('chromium is not installed (bash tools/setup.sh)')
        self._profile = tempfile.mkdtemp(prefix='quadshow-chromium-')
        args = [chromium, '--headless', '--disable-gpu', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--remote-debugging-port=0', '--user-data-dir=' + self._profile,
                '--autoplay-policy=no-user-gesture-required', '--disable-dev-shm-usage',
                '--window-size=%d,%d' % (width, height)]
        if os.geteuid() == 0:
            args.append('--no-sandbox')
        args.append('about:blank')
        self._process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
        self.pid = self._process.pid  # also the session of every process the browser starts
        try:
            port = self._wait_for_port()
            targets = json.load(urllib.request.urlopen('http://127.0.0.1:%d/json/list' % port, timeout=30))
            page = next(t for t in targets if t.get('type') == 'page')
            self._ws = _WebSocket(page['webSocketDebuggerUrl'])
        except BaseException:
            self.close()
            raise
        self._next_id = 0
        self.console = []  # console messages and exceptions of the page, as text
        self.send('Runtime.enable')
        self.send('Page.enable')

    def _wait_for_port(self):
        path = os.path.join(self._profile, 'DevToolsActivePort')
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self._process.poll() is not None:
                raise ProtocolError('chromium ended at start with status %d' % self._process.returncode)
            try:
                with open(path) as f:
                    first = f.readline().strip()
                if first:
                    return int(first)
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise ProtocolError('chromium did not open its DevTools port')

    def send(self, method, **params):
        """Sends one command and returns its result."""
        self._next_id += 1
        ident = self._next_id
        self._ws.send(json.dumps({'id': ident, 'method': method, 'params': params}))
        while True:
            message = json.loads(self._ws.receive())
            if message.get('id') == ident:
                if 'error' in message:
                    raise ProtocolError('%s: %s' % (method, message['error']))
                return message.get('result', {})
            self._note(message)

    def _note(self, message):
        method = message.get('method')
        if method == 'Runtime.consoleAPICalled':
            args = message['params'].get('args', [])
            self.console.append(' '.join(str(a.get('value', a.get('description', ''))) for a in args))
        elif method == 'Runtime.exceptionThrown':
            details = message['params']['exceptionDetails']
            self.console.append('exception: %s' % details.get('exception', {}).get('description', details.get('text')))

    def evaluate(self, expression, await_promise=False):
        """The value of a JavaScript expression in the page (JSON-serialisable values)."""
        result = self.send('Runtime.evaluate', expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if 'exceptionDetails' in result:
            raise ProtocolError('%s: %s' % (expression[:80], result['exceptionDetails'].get(
                'exception', {}).get('description', result['exceptionDetails'].get('text'))))
        return result['result'].get('value')

    def navigate(self, url, timeout=30):
        """Loads url as a fresh document (by way of about:blank, so that a URL differing from
        the page's only in its fragment loads too) and returns when it has loaded. The page
        may have rewritten its URL by then."""
        self.send('Page.navigate', url='about:blank')
        self.wait_for('location.href === "about:blank" && document.readyState === "complete"', timeout)
        if url == 'about:blank':
            return
        self.send('Page.navigate', url=url)
        self.wait_for('location.href !== "about:blank" && document.readyState === "complete"', timeout)

    def wait_for(self, expression, timeout, interval=0.05, await_promise=False):
        """Polls until the expression (or with await_promise, what it resolves to) is truthy;
        returns its value, or fails after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression, await_promise)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError('%s still false after %.0f s; page console: %s' % (
                    expression, timeout, self.console[-10:]))
            time.sleep(interval)

    def press(self, key, code, key_code, text='', ctrl=False):
        """A real key press and release, as the keyboard gives them to the focused element."""
        common = {'key': key, 'code': code, 'windowsVirtualKeyCode': key_code,
                  'nativeVirtualKeyCode': key_code, 'modifiers': 2 if ctrl else 0}
        self.send('Input.dispatchKeyEvent', type='keyDown' if text else 'rawKeyDown', text=text, **common)
        self.send('Input.dispatchKeyEvent', type='keyUp', **common)

    def drag(self, points):
        """The mouse pressed at the first (x, y) of the viewport, moved held over the others and
        let go at the last."""
        (x, y), rest = points[0], points[1:]
        self.send('Input.dispatchMouseEvent', type='mousePressed', x=x, y=y, button='left', buttons=1, clickCount=1)
        for x, y in rest:
            self.send('Input.dispatchMouseEvent', type='mouseMoved', x=x, y=y, button='left', buttons=1)
            time.sleep(0.05)
        self.send('Input.dispatchMouseEvent', type='mouseReleased', x=x, y=y, button='left', clickCount=1)

    def hover(self, x, y):
        """The mouse moved to (x, y) of the viewport, no button held."""
        self.send('Input.dispatchMouseEvent', type='mouseMoved', x=x, y=y, button='none', buttons=0)

    def screenshot(self):
        """The page as the window shows it, PNG bytes."""
        return base64.b64decode(self.send('Page.captureScreenshot', format='png')['data'])

    def close(self):
        ws = getattr(self, '_ws', None)
        if ws is not None:
            try:
                self._ws.send(json.dumps({'id': 0, 'method': 'Browser.close'}))
            except OSError:
                pass
            ws.close()
        try:
            self._process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        # Renderer and helper processes are in the browser's own process group.
        try:
            os.killpg(self._process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self._process.wait()
        shutil.rmtree(self._profile, ignore_errors=True)
