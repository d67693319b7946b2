"""Firefox over Marionette and WebKitGTK over WebKitWebDriver, for the page's tests, with the
same calls as devtools.Browser where the tests share them: evaluate, wait_for, navigate,
press, drag, hover, close. Python's standard library only.

Marionette is Firefox's own remote protocol (Debian's firefox-esr has no geckodriver): a TCP
stream of messages "LENGTH:JSON", each command [0, id, name, params] answered by
[1, id, error, result], the commands those of WebDriver. WebKitWebDriver speaks WebDriver
over HTTP and starts MiniBrowser, which needs an X display: each browser gets an Xvfb of its
own. Every browser has its own profile folder and ports chosen by the system, so runs side by
side never meet.
"""

import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

# The WebDriver key values of the keys the tests press.
_KEYS = {'Escape': '\ue00c', 'ArrowRight': '\ue014', 'ArrowLeft': '\ue012', 'Enter': '\ue007', 'Backspace': '\ue003',
         'PageUp': '\ue00e', 'PageDown': '\ue00f', 'F2': '\ue032', 'F3': '\ue033', 'F8': '\ue038', 'F12': '\ue03c'}
_CONTROL = '\ue009'


class ProtocolError(Exception):
    pass


def _script(expression):
    return 'return (%s);' % expression


# An expression's value, awaited, for the asynchronous script call: its callback is the last
# argument; a rejection comes back as {error}.
_ASYNC = '''const done = arguments[arguments.length - 1];
Promise.resolve().then(() => (%s)).then((v) => done({value: v}), (e) => done({error: String(e)}));'''


class _WebDriverCalls:
    """What the tests call, over the WebDriver commands of a subclass's _command."""

    console = []  # WebDriver gives no console messages; kept for the tests' failure notes

    def evaluate(self, expression, await_promise=False):
        if not await_promise:
            return self._command('execute_sync', script=_script(expression), args=[])
        result = self._command('execute_async', script=_ASYNC % expression, args=[])
        if 'error' in result:
            raise ProtocolError('%s: %s' % (expression[:80], result['error']))
        return result.get('value')

    def wait_for(self, expression, timeout, interval=0.05, await_promise=False):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression, await_promise)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError('%s still false after %.0f s' % (expression, timeout))
            time.sleep(interval)

    def navigate(self, url, timeout=30):
        self._command('navigate', url='about:blank')
        self._command('navigate', url=url)
        self.wait_for('document.readyState === "complete"', timeout)

    def press(self, key, code, key_code, text='', ctrl=False):
        value = _KEYS.get(key, key)
        steps = [{'type': 'keyDown', 'value': _CONTROL}] if ctrl else []
        steps += [{'type': 'keyDown', 'value': value}, {'type': 'keyUp', 'value': value}]
        if ctrl:
            steps.append({'type': 'keyUp', 'value': _CONTROL})
        self._command('actions', actions=[{'type': 'key', 'id': 'keyboard', 'actions': steps}])

    def drag(self, points):
        """The mouse pressed at the first (x, y) of the viewport, moved held over the others and
        let go at the last."""
        steps = [{'type': 'pointerMove', 'x': round(points[0][0]), 'y': round(points[0][1]), 'duration': 0},
                 {'type': 'pointerDown', 'button': 0}]
        for x, y in points[1:]:
            steps += [{'type': 'pause', 'duration': 50},
                      {'type': 'pointerMove', 'x': round(x), 'y': round(y), 'duration': 0}]
        steps.append({'type': 'pointerUp', 'button': 0})
        self._command('actions', actions=[{'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                                            'actions': steps}])


    def hover(self, x, y):
        """The mouse moved to (x, y) of the viewport, no button held."""
        self._command('actions', actions=[{'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                                            'actions': [{'type': 'pointerMove', 'x': round(x), 'y': round(y),
                                                         'duration': 0}]}])


def _free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def _kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


class Firefox(_WebDriverCalls):
    """Headless Firefox (firefox-esr) with one page, driven over Marionette."""

    _NAMES = {'execute_sync': 'WebDriver:ExecuteScript', 'execute_async': 'WebDriver:ExecuteAsyncScript',
              'navigate': 'WebDriver:Navigate', 'actions': 'WebDriver:PerformActions'}

    def __init__(self, width=1280, height=960):
        firefox = shutil.which('firefox-esr') or shutil.which('firefox')
        if firefox is None:
            raise FileNotFoundError('firefox-esr is not installed (bash tools/browsers.sh --setup)')
        self._profile = tempfile.mkdtemp(prefix='quadshow-firefox-')
        prefs = {
            'marionette.port': 0,  # a free port, written to MarionetteActivePort
            'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
            'browser.shell.checkDefaultBrowser': False, 'browser.startup.page': 0,
            'datareporting.policy.dataSubmissionEnabled': False, 'toolkit.telemetry.reportingpolicy.firstRun': False,
            'app.update.disabledForTesting': True, 'network.captive-portal-service.enabled': False,
            'network.connectivity-service.enabled': False, 'browser.safebrowsing.update.enabled': False,
            'extensions.update.enabled': False, 'browser.region.network.url': '',
        }
        with open(os.path.join(self._profile, 'user.js'), 'w') as f:
            for name, value in prefs.items():
                f.write('user_pref(%s, %s);\n' % (json.dumps(name), json.dumps(value)))
        self._process = subprocess.Popen(
            [firefox, '--headless', '--marionette', '--no-remote', '--profile', self._profile,
             '--width=%d' % width, '--height=%d' % height, 'about:blank'],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE='1'))
        self.pid = self._process.pid
        self._next_id = 0
        self._buffer = b''
        try:
            self._sock = socket.create_connection(('127.0.0.1', self._wait_for_port()), timeout=120)
            self._receive()  # the server's hello
            self._send('WebDriver:NewSession', {'capabilities': {'alwaysMatch': {
                'pageLoadStrategy': 'normal', 'unhandledPromptBehavior': 'dismiss'}}})
            self._send('WebDriver:SetTimeouts', {'script': 120000, 'pageLoad': 60000})
        except BaseException:
            self.close()
            raise

    def _wait_for_port(self):
        path = os.path.join(self._profile, 'MarionetteActivePort')
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self._process.poll() is not None:
                raise ProtocolError('firefox ended at start with status %d' % self._process.returncode)
            try:
                with open(path) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise ProtocolError('firefox did not open its Marionette port')

    def _receive(self):
        while b':' not in self._buffer:
            chunk = self._sock.recv(65536)
            if not chunk:
                raise ProtocolError('Marionette closed the connection')
            self._buffer += chunk
        length, rest = self._buffer.split(b':', 1)
        n = int(length)
        while len(rest) < n:
            chunk = self._sock.recv(max(65536, n - len(rest)))
            if not chunk:
                raise ProtocolError('Marionette closed the connection')
            rest += chunk
        self._buffer = rest[n:]
        return json.loads(rest[:n])

    def _send(self, name, params):
        self._next_id += 1
        body = json.dumps([0, self._next_id, name, params]).encode()
        self._sock.sendall(b'%d:%s' % (len(body), body))
        while True:
            message = self._receive()
            if message[0] == 1 and message[1] == self._next_id:
                if message[2]:
                    raise ProtocolError('%s: %s' % (name, message[2].get('message', message[2])))
                result = message[3]
                return result.get('value', result) if isinstance(result, dict) else result

    def _command(self, what, **params):
        return self._send(self._NAMES[what], params)

    def close(self):
        sock = getattr(self, '_sock', None)
        if sock is not None:
            try:
                self._send('Marionette:Quit', {})
            except (OSError, ProtocolError):
                pass
            sock.close()
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        _kill_group(self._process)
        shutil.rmtree(self._profile, ignore_errors=True)


class WebKit(_WebDriverCalls):
    """WebKitGTK's MiniBrowser with one page, driven by WebKitWebDriver, on an Xvfb of its own."""

    _PATHS = {'execute_sync': 'execute/sync', 'execute_async': 'execute/async', 'navigate': 'url',
              'actions': 'actions'}

    def __init__(self, width=1280, height=960):
        driver = shutil.which('WebKitWebDriver')
        minibrowser = (glob.glob('/usr/lib/*/webkit2gtk-4.1/MiniBrowser') +
                       glob.glob('/usr/libexec/webkit2gtk-4.1/MiniBrowser'))
        if driver is None or not minibrowser or shutil.which('Xvfb') is None:
            raise FileNotFoundError('WebKitWebDriver, MiniBrowser or Xvfb is missing (bash tools/browsers.sh --setup)')
        self._home = tempfile.mkdtemp(prefix='quadshow-webkit-')
        self._processes = []
        self._session = None
        try:
            read, write = os.pipe()
            xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '%dx%dx24' % (width, height + 200),
                                     '-nolisten', 'tcp'], pass_fds=(write,), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            self._processes.append(xvfb)
            os.close(write)
            with os.fdopen(read) as f:
                display = f.readline().strip()
            if not display:
                raise ProtocolError('Xvfb did not start')
            port = _free_port()
            env = dict(os.environ, DISPLAY=':' + display, HOME=self._home, XDG_CACHE_HOME=self._home + '/cache',
                       XDG_DATA_HOME=self._home + '/data', XDG_CONFIG_HOME=self._home + '/config')
            self._processes.append(subprocess.Popen([driver, '--port=%d' % port], stdin=subprocess.DEVNULL,
                                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                                    start_new_session=True, env=env))
            self.pid = self._processes[-1].pid
            self._url = 'http://127.0.0.1:%d' % port
            deadline = time.monotonic() + 30
            while True:
                try:
                    self._http('GET', '/status')
                    break
                except (OSError, ProtocolError):
                    if time.monotonic() > deadline:
                        raise ProtocolError('WebKitWebDriver did not answer')
                    time.sleep(0.1)
            created = self._http('POST', '/session', {'capabilities': {'alwaysMatch': {
                'webkitgtk:browserOptions': {'binary': minibrowser[0],
                                             'args': ['--automation', '--autoplay-policy=allow']}}}})
            self._session = created['sessionId']
            self._command('timeouts', script=120000, pageLoad=60000)
            self._command('window_rect', x=0, y=0, width=width, height=height)
        except BaseException:
            self.close()
            raise

    def _http(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self._url + path, data=data, method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                answer = json.load(response)
        except urllib.error.HTTPError as error:
            answer = json.load(error)
            value = answer.get('value', {})
            raise ProtocolError('%s %s: %s' % (method, path, value.get('message', value)))
        return answer.get('value')

    def _command(self, what, **params):
        path = {'timeouts': 'timeouts', 'window_rect': 'window/rect'}.get(what) or self._PATHS[what]
        return self._http('POST', '/session/%s/%s' % (self._session, path), params)

    def close(self):
        if self._session is not None:
            try:
                self._http('DELETE', '/session/' + self._session)
            except (OSError, ProtocolError):
                pass
            self._session = None
        for process in reversed(self._processes):
            _kill_group(process)
        shutil.rmtree(self._home, ignore_errors=True)
