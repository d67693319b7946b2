// The page around the show: the canvas, the start screen, the controls, the page's keys,
// the sound, pictures of the user's own, and window.quadshow for tests and the curious.
//
// The show itself (quadshow.js and .wasm) runs one run at a time through quadshow_run; the
// functions Module.quadshow* below are what its host calls at each frame.
'use strict';

const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context2d = canvas.getContext('2d', { alpha: false });

// What a run has shown so far: `events` are the objects that --trace writes, in order;
// `ended` is null while the show runs and its exit status after it.
window.quadshow = {
  events: [],
  ended: null,
  console: [],
  errors: [],
  firstFrameMs: null,
  audio: null,
};

// The options of the command line that a URL may carry, as ?time=12:00:00.00&keys=...
const kRunOptions = ['time', 'seed', 'open', 'close', 'machine', 'keys', 'until'];

// The key scripts' names for the keys that have no character of their own.
const kNamedKeys = {
  Escape: 'Esc', Enter: 'Enter', ' ': 'Space', Tab: 'Tab', Backspace: 'Backspace',
  ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  Home: 'Home', End: 'End', PageUp: 'PgUp', PageDown: 'PgDn', Insert: 'Ins', Delete: 'Del',
  F1: 'F1', F2: 'F2', F3: 'F3', F4: 'F4', F5: 'F5', F6: 'F6', F7: 'F7', F8: 'F8', F9: 'F9',
  F10: 'F10',
};

let pendingKeys = [];
let running = null;  // the promise of the run in progress
let imageData = null;
let shownWidth = 320, shownHeight = 200;
let overview = false;

// The name that the key scripts (and so the show's key mapping) give this key press, or
// null when the show has no key for it and the browser should have it.
function KeyName(event) {
  if (event.metaKey || event.altKey) return null;
  if (event.ctrlKey) {
    if (event.key === 'Pause' || event.key === 'Cancel') return 'Ctrl+Break';
    if (/^[a-zA-Z]$/.test(event.key)) return 'Ctrl+' + event.key.toUpperCase();
    return null;
  }
  if (kNamedKeys[event.key]) return kNamedKeys[event.key];
  // A character as the layout types it: one code point.
  if ([...event.key].length === 1) return event.key;
  return null;
}

// The canvas at 4:3, each pixel 1.2 times as tall as wide as on the VGA's display, at a
// whole-number scale where the page has room for one.
function Layout() {
  const controls = $('controls').offsetHeight;
  const below = $('console').hidden ? 0 : $('console').offsetHeight;
  const roomW = window.innerWidth, roomH = window.innerHeight - controls - below - 8;
  const w = shownWidth, h = shownHeight * 1.2;
  let scale = Math.floor(Math.min(roomW / w, roomH / h));
  if (scale < 1) scale = Math.min(roomW / w, roomH / h);
  canvas.style.width = Math.round(w * scale) + 'px';
  canvas.style.height = Math.round(h * scale) + 'px';
}
window.addEventListener('resize', Layout);

var Module = {
  print: (line) => console.log(line),
  printErr: (line) => {
    window.quadshow.errors.push(line);
    console.warn(line);
  },
  quadshowFrame(rgba, width, height) {
    if (width !== shownWidth || height !== shownHeight || imageData === null) {
      shownWidth = width;
      shownHeight = height;
      canvas.width = width;
      canvas.height = height;
      imageData = context2d.createImageData(width, height);
      Layout();
    }
    imageData.data.set(rgba);
    context2d.putImageData(imageData, 0, 0);
    if (window.quadshow.firstFrameMs === null) window.quadshow.firstFrameMs = performance.now();
  },
  quadshowEvent(json) {
    window.quadshow.events.push(JSON.parse(json));
  },
  quadshowConsole(text) {
    window.quadshow.console.push(text);
  },
  quadshowTakeKeys() {
    if (pendingKeys.length === 0) return '';
    const text = pendingKeys.join('\n');
    pendingKeys = [];
    return text;
  },
  onRuntimeInitialized() {
    Layout();
    if (params.has('autostart')) {
      Start();
    } else {
      $('start').hidden = false;
    }
  },
};

// Runs the show from the pictures in `dir` (a folder of the page's file system).
async function Run(dir) {
  const args = ['--dir', dir];
  for (const name of kRunOptions) {
    if (params.has(name)) args.push('--' + name, params.get(name).replace(/\n/g, ' '));
  }
  Object.assign(window.quadshow, { events: [], ended: null, console: [], errors: [] });
  $('console').hidden = true;
  $('error').hidden = true;
  Layout();
  canvas.focus();
  running = Module.ccall('quadshow_run', 'number', ['string'], [args.join('\n')], { async: true });
  const status = await running;
  running = null;
  window.quadshow.ended = status;
  if (window.quadshow.console.length > 0) {
    $('console').textContent = window.quadshow.console.join('\n');
    $('console').hidden = false;
  }
  if (window.quadshow.errors.length > 0) {
    $('error').textContent = window.quadshow.errors.join('\n');
    $('error').hidden = false;
  }
  Layout();
  return status;
}

// Ends the run in progress, if any, and waits for its end.
async function StopRun() {
  if (running === null) return;
  Module._quadshow_stop();
  await running;
}

let started = false;
function Start() {
  if (started) return;
  started = true;
  $('start').hidden = true;
  Run('/pictures');
}

$('start').addEventListener('click', Start);
document.addEventListener('keydown', (event) => {
  if (!started && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    Start();
  }
});

canvas.addEventListener('keydown', (event) => {
  if (!started || running === null) return;
  const name = KeyName(event);
  if (name === null) return;
  event.preventDefault();
  event.stopPropagation();
  pendingKeys.push(name);
});

$('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    document.documentElement.requestFullscreen().then(() => canvas.focus());
  }
});
document.addEventListener('fullscreenchange', Layout);

$('overview').addEventListener('click', () => {
  overview = !overview;
  $('overview').setAttribute('aria-pressed', String(overview));
  Module._quadshow_overview(overview ? 1 : 0);
  canvas.focus();
});

$('screenshot').addEventListener('click', () => {
  // (Direct calls: ccall would wait for the run to end while the show sleeps.)
  const error = Module.UTF8ToString(Module._quadshow_screenshot());
  if (error) {
    console.warn('screenshot: ' + error);
    return;
  }
  const bytes = Module.FS.readFile('/screenshot.png');
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
  const now = new Date();
  const stamp = [now.getHours(), now.getMinutes(), now.getSeconds()]
    .map((n) => String(n).padStart(2, '0')).join('');
  link.download = 'quadshow-' + stamp + '.png';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  canvas.focus();
});
