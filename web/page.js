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
  link: null,          // the URL that plays this run again, or null when none can
  linkError: null,     // why the link the page was opened with was not played
  readyMs: null,       // when the WebAssembly module was ready, from the start of the navigation
  firstFrameMs: null,  // when the first frame was on the canvas
  audio: null,
  pictures: null,  // the user's pictures: {files: {name: given file}, findings: [lines]}
};

// The options of the command line that a URL may carry, as ?time=12:00:00.00&keys=...
const kRunOptions = ['time', 'seed', 'open', 'close', 'machine', 'keys', 'until'];

// The run a link holds, in its fragment (#time=...&seed=...&keys=...): the run file's own
// settings, which the host reads strictly. It wins over the query's run options; the page
// rewrites it as the run goes, so that the URL always plays what was watched.
const linkAtStart = location.hash.length > 1 ? location.hash.slice(1) : '';
// The URL without the run: the page's address and its other query parameters (autostart).
function BaseUrl() {
  const query = new URLSearchParams(location.search);
  for (const name of kRunOptions) query.delete(name);
  const rest = query.toString().replace(/=(&|$)/g, '$1');
  return location.pathname + (rest ? '?' + rest : '');
}

let running = null;  // the promise of the run in progress
let ownPictures = false;  // the run plays pictures of the user's own
const bar = $('bar');
const barContext = bar.getContext('2d', { alpha: false });
let barData = null;
let whereText = '', underText = '';  // the line beside the bar: where the run stands, what is under the pointer
let imageData = null;
let shownWidth = 320, shownHeight = 200;
let overview = false;

// The canvas by the geometry rule that every front end shares (the host's FitPicture): 4:3,
// each emulated row the same whole number of device pixels tall where the page has room.
function Layout() {
  if (!Module._quadshow_fit) return;
  const controls = $('controls').offsetHeight + $('timeline-row').offsetHeight;
  const below = ['notice', 'console', 'findings', 'error'].reduce((sum, id) => sum + ($(id).hidden ? 0 : $(id).offsetHeight), 0);
  const ratio = window.devicePixelRatio || 1;
  const roomW = Math.floor(window.innerWidth * ratio);
  const roomH = Math.floor(Math.max(0, window.innerHeight - controls - below - 8) * ratio);
  // The bar under the picture is as wide as it and a twentieth of its height more.
  const place = Module._quadshow_fit(shownWidth, shownHeight, roomW, Math.floor(roomH * 20 / 21)) >> 2;
  const width = Module.HEAP32[place + 2] / ratio, height = Module.HEAP32[place + 3] / ratio;
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  bar.style.width = width + 'px';
  bar.style.height = Math.round(height / 20 * ratio) / ratio + 'px';
  $('timeline-row').style.minWidth = width + 'px';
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
  quadshowBar(rgba, width, height, text, paused) {
    if (bar.width !== width || bar.height !== height || barData === null) {
      bar.width = width;
      bar.height = height;
      barData = barContext.createImageData(width, height);
    }
    barData.data.set(rgba);
    barContext.putImageData(barData, 0, 0);
    whereText = text;
    $('where').textContent = underText || whereText;
    $('pause').textContent = paused ? 'resume' : 'pause';
    $('pause').setAttribute('aria-pressed', String(paused !== 0));
    $('step').disabled = !paused;
  },
  quadshowRunLink(fragment) {
    const url = BaseUrl() + (fragment ? '#' + fragment : '');
    history.replaceState(history.state, '', url);
    window.quadshow.link = fragment ? location.href : null;
    $('copy-link').disabled = !fragment;
    $('copy-link').title = fragment ? 'the link that plays this run again, keys and all'
                                    : (ownPictures ? 'a link cannot carry pictures of your own'
                                                   : 'this run has more keys than a link can hold');
  },
  quadshowRunAgain() {
    Object.assign(window.quadshow, { events: [], console: [] });
  },
  quadshowSoundRestart() {
    if (sound !== null) sound.node.port.postMessage(null);
  },
  quadshowEvent(json) {
    window.quadshow.events.push(JSON.parse(json));
  },
  quadshowConsole(text) {
    window.quadshow.console.push(text);
  },
  quadshowHotkey(hotkey) {
    const action = kHotkeys[hotkey];
    if (action) action();
  },
  quadshowSamples(samples) {
    if (sound !== null) sound.node.port.postMessage(samples.slice());
  },
  onRuntimeInitialized() {
    window.quadshow.readyMs = performance.now();
    Layout();
    if (params.has('autostart')) {
      Start();
    } else {
      $('start').hidden = false;
    }
  },
};

// The sound: the speaker's samples, rendered by the show's host, played by a worklet.
let sound = null;
let soundStarted = null;  // the promise of its making, made once
let muted = false;
function StartSound() {
  if (soundStarted === null) soundStarted = MakeSound();
  return soundStarted;
}
async function MakeSound() {
  try {
    const context = new AudioContext({ sampleRate: 48000 });
    await context.audioWorklet.addModule('speaker_worklet.js');
    const node = new AudioWorkletNode(context, 'speaker', { numberOfOutputs: 1, outputChannelCount: [1] });
    const gain = new GainNode(context, { gain: muted ? 0 : 1 });
    const analyser = new AnalyserNode(context, { fftSize: 2048 });
    node.connect(gain).connect(analyser).connect(context.destination);
    sound = { context, node, gain, analyser };
    window.quadshow.audio = { context, analyser };
    Module._quadshow_set_sample_rate(context.sampleRate);
  } catch (error) {
    console.warn('no sound: ' + error);
  }
}
// A page that started by itself may play sound only after a gesture of the user's.
for (const type of ['pointerdown', 'keydown']) {
  document.addEventListener(type, () => {
    if (sound !== null && sound.context.state === 'suspended') sound.context.resume();
  });
}

function ToggleMute() {
  muted = !muted;
  $('mute').setAttribute('aria-pressed', String(muted));
  $('mute').textContent = muted ? 'sound on' : 'mute';
  if (sound !== null) sound.gain.gain.value = muted ? 0 : 1;
}

function ToggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    document.documentElement.requestFullscreen().then(() => canvas.focus(), () => {});
  }
}

function ToggleOverview() {
  overview = !overview;
  $('overview').setAttribute('aria-pressed', String(overview));
  Module._quadshow_overview(overview ? 1 : 0);
}

// Downloads the picture in view as the host writes it: an indexed PNG.
function Screenshot() {
  const path = Module.UTF8ToString(Module._quadshow_screenshot());
  if (!path) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([Module.FS.readFile(path)], { type: 'image/png' }));
  link.download = path.split('/').pop();
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The host's own keys, as Hotkey numbers them.
const kHotkeys = { 1: ToggleFullscreen, 2: ToggleOverview, 3: Screenshot, 4: ToggleMute };

// Runs the show from the pictures in `dir` (a folder of the page's file system).
// A URL's run that the page cannot play is said in one line, and the show then plays as it
// starts by itself.
const kPlaysItself = ', so the show plays as it starts by itself.';
async function Run(dir, fromUrl = true) {
  const args = ['--dir', dir];
  ownPictures = dir !== '/pictures';
  let notice = '';
  let urlOptions = false;
  if (fromUrl && linkAtStart && !ownPictures) {
    const [error, ...options] = WithStrings([linkAtStart],
      (p) => Module.UTF8ToString(Module._quadshow_link_options(p))).split('\n');
    if (error) {
      notice = 'This link does not hold a run the page can play (' + error + ')' + kPlaysItself;
      window.quadshow.linkError = error;
    } else {
      args.push(...options);
      urlOptions = true;
    }
  } else if (fromUrl && !ownPictures) {
    for (const name of kRunOptions) {
      if (params.has(name)) args.push('--' + name, params.get(name).replace(/\n/g, ' '));
    }
    urlOptions = args.length > 2;
  }
  if (notice) ShowNotice(notice);
  else if (fromUrl) $('notice').hidden = true;
  Object.assign(window.quadshow, { events: [], ended: null, console: [], errors: [] });
  $('console').hidden = true;
  $('error').hidden = true;
  Layout();
  canvas.focus();
  running = Module.ccall('quadshow_run', 'number', ['string', 'number'], [args.join('\n'), ownPictures ? 0 : 1],
                         { async: true });
  const status = await running;
  running = null;
  if (status === 64 && urlOptions) {
    // An option of the URL's refused before the run began.
    const error = window.quadshow.errors.join(' ').replace(/^quadshow: /, '');
    window.quadshow.linkError = error;
    ShowNotice("This URL's options are not a run the page can play (" + error + ')' + kPlaysItself);
    return Run(dir, false);
  }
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

function ShowNotice(text) {
  $('notice').textContent = text;
  $('notice').hidden = false;
  Layout();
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
  // The show does not wait for the sound, which joins the run when it is ready: the run
  // is under way (its first frame shown) before the audio context is made.
  Run('/pictures');
  StartSound();
}

$('start').addEventListener('click', Start);
document.addEventListener('keydown', (event) => {
  if (!started && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    Start();
  }
});

// Calls an exported function with strings as its first arguments (direct calls: ccall would
// wait for the run to end while the show sleeps).
function WithStrings(strings, call) {
  const pointers = strings.map((text) => {
    const size = Module.lengthBytesUTF8(text) + 1;
    const p = Module._malloc(size);
    Module.stringToUTF8(text, p, size);
    return p;
  });
  try {
    return call(...pointers);
  } finally {
    pointers.forEach((p) => Module._free(p));
  }
}

// Physical keys by small numbers, for the key repeat.
const keyIds = new Map();
function KeyId(code) {
  if (!keyIds.has(code)) keyIds.set(code, keyIds.size + 1);
  return keyIds.get(code);
}

// While the show has the focus, the keys it or the host takes are not the browser's.
canvas.addEventListener('keydown', (event) => {
  if (running === null) return;
  if (event.repeat) {
    // The emulated keyboard repeats by itself; the browser's repeats only need hiding.
    if (keyIds.has(event.code) && event.key !== 'F11' && event.key !== 'F12') event.preventDefault();
    return;
  }
  const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.shiftKey ? 4 : 0) |
                    (event.metaKey ? 8 : 0);
  const taken = WithStrings([event.key, event.code],
    (key, code) => Module._quadshow_key_down(KeyId(event.code), key, code, modifiers));
  if (taken) {
    event.preventDefault();
    event.stopPropagation();
  }
});
canvas.addEventListener('keyup', (event) => {
  if (running !== null) Module._quadshow_key_up(KeyId(event.code));
});
canvas.addEventListener('blur', () => {
  if (running !== null) Module._quadshow_keys_released();
});

// The timeline: the bar seeks where it is clicked or dragged; its buttons and keys (Ctrl+P,
// Ctrl+Right while paused, Ctrl+Left and Ctrl+Right) as in the window.
function BarColumn(event) {
  const box = bar.getBoundingClientRect();
  return Math.max(0, Math.min(bar.width - 1, Math.floor((event.clientX - box.left) / box.width * bar.width)));
}
function BarPointer(event, held) {
  if (running === null) return;
  const x = event === null ? -1 : BarColumn(event);
  // What lies under the pointer, in place of where the run stands while the pointer is there.
  underText = Module.UTF8ToString(Module._quadshow_bar_pointer(x, held ? 1 : 0));
  $('where').textContent = underText || whereText;
}
bar.addEventListener('pointerdown', (event) => {
  bar.setPointerCapture(event.pointerId);
  BarPointer(event, true);
  event.preventDefault();
});
bar.addEventListener('pointermove', (event) => BarPointer(event, (event.buttons & 1) !== 0));
bar.addEventListener('pointerup', (event) => {
  BarPointer(event, false);
  canvas.focus();
});
bar.addEventListener('pointerleave', () => BarPointer(null, false));
$('pause').addEventListener('click', () => { if (running !== null) Module._quadshow_pause(); canvas.focus(); });
$('step').addEventListener('click', () => { if (running !== null) Module._quadshow_step(); canvas.focus(); });
$('back').addEventListener('click', () => { if (running !== null) Module._quadshow_seek_by(-5); canvas.focus(); });
$('forward').addEventListener('click', () => { if (running !== null) Module._quadshow_seek_by(5); canvas.focus(); });
$('copy-link').addEventListener('click', async () => {
  const link = window.quadshow.link;
  if (!link) return;
  try {
    await navigator.clipboard.writeText(link);
    $('copied').textContent = 'link copied';
  } catch (error) {
    // Without the clipboard (a page not served securely), the link to copy by hand.
    $('copied').textContent = link;
  }
  $('copied').hidden = false;
  setTimeout(() => { $('copied').hidden = true; }, 4000);
});
// For tests and the curious: the same as the controls, and where the run stands (null
// between runs): {t, frame, paused, reached, marks: [{t, kind, label}]}, times in seconds.
Object.assign(window.quadshow, {
  pause: () => { if (running !== null) Module._quadshow_pause(); },
  step: () => { if (running !== null) Module._quadshow_step(); },
  seek: (seconds) => { if (running !== null) Module._quadshow_seek(seconds); },
  timeline: () => running === null ? null : JSON.parse(Module.UTF8ToString(Module._quadshow_timeline())),
});

$('fullscreen').addEventListener('click', ToggleFullscreen);
document.addEventListener('fullscreenchange', Layout);
$('mute').addEventListener('click', () => { ToggleMute(); canvas.focus(); });
$('overview').addEventListener('click', () => { ToggleOverview(); canvas.focus(); });
$('screenshot').addEventListener('click', () => { Screenshot(); canvas.focus(); });

// Pictures of the user's own. Files are taken by name (sinn.png or sinn.los for
// "sinn.los"); the others fill the places still free in the order the show shows them.
// Images are decoded by the browser and made into pictures by lostool's encoder; .los
// files are used as they are. Nothing leaves the page.
const kPictureNames = ['schutz', 'wirkungs', 'sinn', 'nutz'];

function PlacePictures(files) {
  const placed = new Map();
  const rest = [];
  for (const file of files) {
    const base = file.name.replace(/\.[^.]*$/, '').toLowerCase();
    if (kPictureNames.includes(base) && !placed.has(base)) placed.set(base, file);
    else rest.push(file);
  }
  for (const name of kPictureNames) {
    if (!placed.has(name) && rest.length > 0) placed.set(name, rest.shift());
  }
  return placed;
}

// The image's pixels as RGBA, laid over black.
async function DecodeImage(file) {
  const bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const surface = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = surface.getContext('2d');
  g.fillStyle = '#000';
  g.fillRect(0, 0, bitmap.width, bitmap.height);
  g.drawImage(bitmap, 0, 0);
  bitmap.close();
  return g.getImageData(0, 0, surface.width, surface.height);
}

async function UsePictures(files) {
  const placed = PlacePictures(Array.from(files));
  if (placed.size === 0) return;
  await StopRun();
  Module._quadshow_own_begin();
  const report = [];
  // The second picture first: the attract loop's pictures take its palette.
  for (const name of ['wirkungs', 'schutz', 'sinn', 'nutz']) {
    const file = placed.get(name);
    if (!file) continue;
    const target = name + '.los';
    try {
      if (/\.los$/i.test(file.name)) {
        Module.FS.writeFile('/own/' + target, new Uint8Array(await file.arrayBuffer()));
        report.push(target + ': ' + file.name + ' as it is');
        continue;
      }
      const image = await DecodeImage(file);
      const p = Module._malloc(image.data.length);
      Module.HEAPU8.set(image.data, p);
      const error = WithStrings([target], (n) =>
        Module.UTF8ToString(Module._quadshow_own_encode(n, p, image.width, image.height)));
      Module._free(p);
      report.push(target + ': ' + (error ? 'not made from ' + file.name + ': ' + error : 'made from ' + file.name));
    } catch (error) {
      report.push(target + ': ' + file.name + ' is not an image this browser reads');
    }
  }
  const findings = Module.UTF8ToString(Module._quadshow_own_check()).split('\n');
  window.quadshow.pictures = {
    files: Object.fromEntries([...placed].map(([name, file]) => [name + '.los', file.name])),
    findings,
  };
  $('findings').textContent = report.concat(findings).join('\n');
  $('findings').hidden = false;
  started = true;
  $('start').hidden = true;
  Run('/own');
  StartSound();
}

$('pictures').addEventListener('click', () => $('files').click());
$('files').addEventListener('change', () => {
  if ($('files').files.length > 0) UsePictures($('files').files);
  $('files').value = '';
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (event.dataTransfer.files.length > 0) UsePictures(event.dataTransfer.files);
});
