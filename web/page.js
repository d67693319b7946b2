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
  noSound: null,   // why the page plays no sound, while it says so; null otherwise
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
let whereShownAt = -Infinity, whereTimer = null, shownPaused = null;
function ShowWhere(now) {
  whereShownAt = now;
  if (whereTimer !== null) clearTimeout(whereTimer);
  whereTimer = null;
  const text = underText || whereText;
  if ($('where').textContent !== text) $('where').textContent = text;
}
// The size of the picture shown, whose place the canvas takes (the crt look's canvas is
// made at that place's size, in device pixels, and is larger).
let shownWidth = 320, shownHeight = 200;
let overview = false;
// The look: plain, or crt (?look=crt, or the control).
let look = params.get('look') === 'crt' ? 'crt' : 'plain';
// For tests: the crt look made at this size [width, height], whatever the place.
window.quadshow.lookSize = null;

// The keys, as --help and the window's help tell them (the host's one table): the show's, which
// the attract loop reads between its passes, and the page's own.
function KeyHelp() {
  return JSON.parse(Module.UTF8ToString(Module._quadshow_key_help()));
}

// Each control's tooltip from the host's table of commands: what its command does and its key.
function TitleControls() {
  const titles = JSON.parse(Module.UTF8ToString(Module._quadshow_control_titles()));
  for (const control of document.querySelectorAll('[data-command]')) {
    const title = titles[control.dataset.command];
    if (title) control.title = title + (control.dataset.also ? '; ' + control.dataset.also : '');
  }
}

// The key table into each .key-table element.
function FillKeyTables(sections) {
  const table = document.createElement('table');
  for (const section of sections) {
    const body = table.createTBody();
    const th = document.createElement('th');
    th.colSpan = 2;
    th.scope = 'rowgroup';
    th.textContent = section.title;
    body.insertRow().appendChild(th);
    for (const line of section.lines) {
      const tr = body.insertRow();
      const key = document.createElement('kbd');
      key.textContent = line.keys;
      tr.insertCell().appendChild(key);
      tr.insertCell().textContent = line.what;
    }
    if (section.note) {
      const cell = body.insertRow().insertCell();
      cell.colSpan = 2;
      cell.className = 'note';
      cell.textContent = section.note;
    }
  }
  for (const place of document.querySelectorAll('.key-table')) place.replaceChildren(table.cloneNode(true));
}

// The on-screen keys, for touch: each single key of the show's table (a line may name several,
// "$ B C D S T") and one that ends the show.
function MakeTouchKeys(sections) {
  const place = $('touch-keys');
  place.replaceChildren();
  const add = (label, key, what) => {
    const button = document.createElement('button');
    button.textContent = label;
    button.title = what;
    button.dataset.key = key;
    place.appendChild(button);
  };
  for (const line of sections[0].lines) {
    const keys = line.keys.split(/\s+/);
    if (keys.every((k) => [...k].length === 1)) {
      for (const k of keys) add(k, k, line.what);
    } else {
      add('end', 'Escape', line.keys + ': ' + line.what);
    }
  }
  for (const button of place.children) ListenToTouchKey(button);
}

// The canvas by the geometry rule that every front end shares (the host's FitPicture): 4:3,
// each emulated row the same whole number of device pixels tall where the page has room. The
// room is the stage's, less what else the stage shows beside the picture.
function Layout() {
  if (!Module._quadshow_fit) return;
  const stage = $('stage');
  let others = 0;
  for (const child of stage.children) {
    // (What is not shown is 0 px tall; the line of a key waiting keeps its place.)
    if (child.id !== 'frame' && child.id !== 'bar' && !['absolute', 'fixed'].includes(getComputedStyle(child).position)) {
      others += child.offsetHeight;
    }
  }
  const ratio = window.devicePixelRatio || 1;
  const roomW = Math.floor(stage.clientWidth * ratio);
  const roomH = Math.floor(Math.max(0, stage.clientHeight - others - 8) * ratio);
  // The bar under the picture is as wide as it and a twentieth of its height more.
  const place = Module._quadshow_fit(shownWidth, shownHeight, roomW, Math.floor(roomH * 20 / 21)) >> 2;
  const width = Module.HEAP32[place + 2] / ratio, height = Module.HEAP32[place + 3] / ratio;
  const made = window.quadshow.lookSize || [Module.HEAP32[place + 2], Module.HEAP32[place + 3]];
  Module._quadshow_set_look(look === 'crt' ? 1 : 0, made[0], made[1]);
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  bar.style.width = width + 'px';
  bar.style.height = Math.round(height / 20 * ratio) / ratio + 'px';
  // The row under the bar as wide as it, its buttons from its left end: they stay where they are
  // whatever the line beside them says.
  $('timeline-row').style.width = Math.max(width, 300) + 'px';
}
window.addEventListener('resize', Layout);

var Module = {
  print: (line) => console.log(line),
  printErr: (line) => {
    window.quadshow.errors.push(line);
    console.warn(line);
  },
  // A picture of width x height made from one of source_width x source_height (the same
  // in the plain look), of which rows [first, last) changed.
  quadshowFrame(rgba, width, height, sourceWidth, sourceHeight, first, last) {
    if (width !== canvas.width || height !== canvas.height) {
      canvas.width = width;  // which clears the canvas: the host hands the whole picture over then
      canvas.height = height;
    }
    if (sourceWidth !== shownWidth || sourceHeight !== shownHeight) {
      shownWidth = sourceWidth;
      shownHeight = sourceHeight;
      Layout();
    }
    // The pixels where the host left them, without a copy; only the rows that changed.
    const image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width);
    if (last > first) context2d.putImageData(image, 0, 0, 0, first, width, last - first);
    if (window.quadshow.firstFrameMs === null) window.quadshow.firstFrameMs = performance.now();
  },
  // The bar, the line beside it and what lies under the pointer over it, which moves as the
  // bar stretches with the run.
  quadshowBar(rgba, width, height, text, paused, under) {
    if (bar.width !== width || bar.height !== height || barData === null) {
      bar.width = width;
      bar.height = height;
      barData = barContext.createImageData(width, height);
    }
    barData.data.set(rgba);
    barContext.putImageData(barData, 0, 0);
    whereText = text;
    underText = under;
    // The line at most a few times a second while the run plays; a pause shows at once.
    const now = performance.now();
    if (paused !== shownPaused || now - whereShownAt >= 250) ShowWhere(now);
    else if (whereTimer === null) whereTimer = setTimeout(() => ShowWhere(performance.now()), 250 - (now - whereShownAt));
    if (paused !== shownPaused) {
      shownPaused = paused;
      $('pause').textContent = paused ? 'resume' : 'pause';
      $('pause').setAttribute('aria-pressed', String(paused !== 0));
      $('step').disabled = !paused;
    }
  },
  quadshowRunLink(fragment) {
    const url = BaseUrl() + (fragment ? '#' + fragment : '');
    history.replaceState(history.state, '', url);
    window.quadshow.link = fragment ? location.href : null;
    // A link shown to copy by hand is the run's no longer.
    if (!$('copied').hidden && $('copied').textContent !== 'link copied') ShowCopied('');
    $('copy-link').disabled = !fragment;
    $('copy-link').title = !fragment ? 'this run has more keys than a link can hold'
                         : ownPictures ? 'the link that plays this run\'s keys again, but with the bundled pictures: '
                                         + 'a link cannot carry pictures of your own'
                                       : 'the link that plays this run again, keys and all';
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
  quadshowCommand(name) {
    const action = kPageCommands[name];
    if (action) action();
    else console.error('quadshow: the page has no command "' + name + '"');
  },
  quadshowWaiting(text) {
    $('waiting').textContent = text;
    $('waiting').hidden = !text;
  },
  quadshowSamples(samples) {
    if (sound === null) return;
    sound.node.port.postMessage(samples.slice());
    RestSound(false);
  },
  // No samples follow until the speaker sounds again.
  quadshowSilent() {
    RestSound(true);
  },
  onRuntimeInitialized() {
    window.quadshow.readyMs = performance.now();
    const keys = KeyHelp();
    FillKeyTables(keys);
    MakeTouchKeys(keys);
    TitleControls();
    Layout();
    if (params.has('autostart')) {
      Start();
    } else {
      $('start').hidden = false;
      $('start-button').focus();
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
  let context;
  try {
    // 'playback': the larger buffers of music players, since the show's sound is made ahead anyway.
    context = new AudioContext({ sampleRate: 48000, latencyHint: 'playback' });
  } catch (error) {
    NoSound('the browser gives the page no audio (' + error.message + ')');
    return;
  }
  if (!context.audioWorklet) {
    NoSound('the browser plays the sound only for a page served over https or from localhost');
    return;
  }
  try {
    await context.audioWorklet.addModule('speaker_worklet.js');
  } catch (error) {
    NoSound('the sound\'s player did not load (' + error.message + ')');
    return;
  }
  const node = new AudioWorkletNode(context, 'speaker', { numberOfOutputs: 1, outputChannelCount: [1] });
  const gain = new GainNode(context, { gain: muted ? 0 : 1 });
  const analyser = new AnalyserNode(context, { fftSize: 2048 });
  node.connect(gain).connect(analyser).connect(context.destination);
  sound = { context, node, gain, analyser };
  window.quadshow.audio = { context, analyser };
  context.addEventListener('statechange', () => {
    if (context.state === 'running') NoSound(null);
  });
  Module._quadshow_set_sample_rate(context.sampleRate);
  WantSound();
}

// Says on the page why there is no sound (null: there is sound again, or the page no longer
// waits for it).
function NoSound(reason) {
  if (reason === window.quadshow.noSound) return;
  window.quadshow.noSound = reason;
  $('no-sound').textContent = reason ? 'No sound: ' + reason + '.' : '';
  $('no-sound').hidden = !reason;
  if (reason) console.warn('no sound: ' + reason);
  Layout();
}

// The page asks its audio to play. A browser may hold it suspended: until the person clicks or
// types (a page that started by itself), or for good (no audio output: resume() never
// settles). After a short wait the page says which.
const kSoundWaitMs = 2000;
let soundWait = null;
function WantSound() {
  if (sound === null || sound.context.state === 'running' || soundWait !== null) return;
  sound.context.resume().catch(() => {});
  soundWait = setTimeout(() => {
    soundWait = null;
    if (sound.context.state === 'running' || resting) return;
    const activated = navigator.userActivation ? navigator.userActivation.hasBeenActive : gestured;
    NoSound(activated ? 'the browser did not start its audio output (no sound device, or sound blocked for ' +
                        'this site)'
                      : 'the browser lets a page sound only after a click or a key: click the picture or ' +
                        'press a key');
  }, kSoundWaitMs);
}
// A page that started by itself may play sound only after a gesture of the user's.
let gestured = false;
for (const type of ['pointerdown', 'keydown']) {
  document.addEventListener(type, () => {
    gestured = true;
    if (sound !== null && sound.context.state === 'suspended' && !resting) WantSound();
  });
}

// While the speaker is silent the audio rests (its context suspended, once what is queued has
// played), so that a silent show costs the browser no sound processing.
let restTimer = null;
let resting = false;
function RestSound(rest) {
  if (sound === null) return;
  if (restTimer !== null) clearTimeout(restTimer);
  restTimer = null;
  if (rest) {
    restTimer = setTimeout(() => {
      restTimer = null;
      if (sound.context.state === 'running') {
        resting = true;
        sound.context.suspend();
      }
    }, 600);
  } else {
    resting = false;
    WantSound();
  }
}

// Gives the show its turn at once when it waits for the page (paused).
function Wake() {
  if (Module.quadshowWake) Module.quadshowWake();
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

function ToggleLook() {
  look = look === 'crt' ? 'plain' : 'crt';
  $('look').setAttribute('aria-pressed', String(look === 'crt'));
  Layout();
  Wake();
}

function ToggleOverview() {
  overview = !overview;
  $('overview').setAttribute('aria-pressed', String(overview));
  Module._quadshow_overview(overview ? 1 : 0);
  Wake();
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

// The commands of the host's table that the page does itself, by the table's names; the
// host sends them when their keys are pressed (the others it does on the run).
const kPageCommands = { fullscreen: ToggleFullscreen, overview: ToggleOverview, look: ToggleLook, screenshot: Screenshot,
                        mute: ToggleMute, help: () => ToggleKeys(undefined, false) };

// Runs the show from the pictures in `dir` (a folder of the page's file system): with `from`
// 'url' the run the page's URL holds, with a link's fragment that run, with null a new run (the
// time of day now, a seed of its own). A URL's run that the page cannot play is said in one
// line (`refused`, for the run that plays in its place), and the show then plays as it starts
// by itself.
const kPlaysItself = ', so the show plays as it starts by itself.';
let stopping = false;  // the run in progress is being ended for another
async function Run(dir, from = 'url', refused = '') {
  const args = ['--dir', dir];
  ownPictures = dir !== '/pictures';
  lastDir = dir;
  let notice = refused;
  let urlOptions = false;
  // The link the page was opened with holds a run of the bundled pictures; a run's own link
  // (play again) its pictures, whichever they are.
  const fragment = from === 'url' ? (ownPictures ? '' : linkAtStart) : from;
  if (fragment) {
    const [error, ...options] = WithStrings([fragment],
      (p) => Module.UTF8ToString(Module._quadshow_link_options(p))).split('\n');
    if (error) {
      notice = 'This link does not hold a run the page can play (' + error + ')' + kPlaysItself;
      window.quadshow.linkError = error;
    } else {
      args.push(...options);
      urlOptions = true;
      if (!ownPictures && /(^|&)pictures=own(&|$)/.test(fragment)) {
        notice = 'This run was played with pictures of its maker\'s own, which a link cannot carry: '
          + 'its keys play here with the bundled pictures, so what it shows differs.';
      }
    }
  } else if (from === 'url' && !ownPictures) {
    for (const name of kRunOptions) {
      if (params.has(name)) args.push('--' + name, params.get(name).replace(/\n/g, ' '));
    }
    urlOptions = args.length > 2;
  }
  if (notice) ShowNotice(notice);
  else if (from !== 'url') $('notice').hidden = true;
  Object.assign(window.quadshow, { events: [], ended: null, console: [], errors: [] });
  $('console').hidden = true;
  $('error').hidden = true;
  $('end').hidden = true;
  for (const id of ['previous-stage', 'back', 'pause', 'forward', 'next-stage', 'screenshot', 'overview']) {
    $(id).disabled = false;
  }
  document.body.classList.add('playing');
  Layout();
  canvas.focus();
  running = Module.ccall('quadshow_run', 'number', ['string', 'number'], [args.join('\n'), ownPictures ? 0 : 1],
                         { async: true });
  const status = await running;
  running = null;
  document.body.classList.remove('playing');
  if (status === 64 && urlOptions) {
    // An option of the URL's refused before the run began.
    const error = window.quadshow.errors.join(' ').replace(/^quadshow: /, '');
    window.quadshow.linkError = error;
    return Run(dir, null, "This URL's options are not a run the page can play (" + error + ')' + kPlaysItself);
  }
  window.quadshow.ended = status;
  Module.quadshowWaiting('');
  if (window.quadshow.console.length > 0) {
    $('console').textContent = window.quadshow.console.join('\n');
    $('console').hidden = false;
    // Back on its text screen the PC shows them on the canvas (and they are here for screen
    // readers); a run that ended otherwise, by a runtime error in its graphics mode, says them
    // under the picture.
    $('console').classList.toggle('said', status !== 0);
  }
  if (window.quadshow.errors.length > 0) {
    $('error').textContent = window.quadshow.errors.join('\n');
    $('error').hidden = false;
  }
  if (!stopping) ShowEnd(status);
  Layout();
  return status;
}

// The end: the text screen as the PC left it, and what to play next.
let lastDir = '/pictures';
let lastLink = null;  // the fragment of the run that ended, for "play again"
function ShowEnd(status) {
  // The timeline is the run's: what stays of it is how the run ended.
  const timeline = window.quadshow.events.length ? window.quadshow.events[window.quadshow.events.length - 1].t : 0;
  whereText = 'ended after ' + timeline.toFixed(1) + ' s' + (status === 0 ? '' : ', exit status ' + status);
  underText = '';
  ShowWhere(performance.now());
  // The end's text screen is no indexed picture, and there is no virtual screen to view.
  for (const id of ['previous-stage', 'back', 'pause', 'step', 'forward', 'next-stage', 'screenshot', 'overview']) {
    $(id).disabled = true;
  }
  shownPaused = null;
  lastLink = window.quadshow.link ? new URL(window.quadshow.link).hash.slice(1) : null;
  $('play-again').disabled = !lastLink;
  $('play-again').title = lastLink ? 'the same run again, keys and all'
                                   : 'this run cannot be played again: ' + $('copy-link').title;
  $('end').hidden = false;
  $(lastLink ? 'play-again' : 'new-run').focus();
}
function PlayAgain() {
  if (running !== null || !lastLink) return;
  Run(lastDir, lastLink);
}
function NewRun() {
  if (running !== null) return;
  Run(lastDir, null);
}
$('play-again').addEventListener('click', PlayAgain);
$('new-run').addEventListener('click', NewRun);

function ShowNotice(text) {
  $('notice').textContent = text;
  $('notice').hidden = false;
  Layout();
}

// Ends the run in progress, if any, and waits for its end.
async function StopRun() {
  if (running === null) return;
  stopping = true;
  Module._quadshow_stop();
  Wake();
  await running;
  stopping = false;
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

$('start-button').addEventListener('click', Start);
// Before the start, Enter or Space starts (or the start button, which has the focus).
document.addEventListener('keydown', (event) => {
  if (!started && !$('start').hidden && (event.key === 'Enter' || event.key === ' ') &&
      document.activeElement.tagName !== 'BUTTON' && document.activeElement.tagName !== 'A') {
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
    // The emulated keyboard repeats by itself (a held seek or step too); the browser's repeats
    // only need hiding, and waking a paused run, whose repeats are due at its next look.
    if (keyIds.has(event.code) && event.key !== 'F11' && event.key !== 'F12') event.preventDefault();
    Wake();
    return;
  }
  const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.shiftKey ? 4 : 0) |
                    (event.metaKey ? 8 : 0);
  const taken = WithStrings([event.key, event.code],
    (key, code) => Module._quadshow_key_down(KeyId(event.code), key, code, modifiers));
  Wake();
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

// The on-screen keys: held while touched, as a key of the keyboard is.
function TouchKeyUp(button) {
  if (!button.classList.contains('held')) return;
  button.classList.remove('held');
  if (running !== null) Module._quadshow_key_up(KeyId('touch ' + button.dataset.key));
}
function ListenToTouchKey(button) {
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (running === null) return;
    button.setPointerCapture(event.pointerId);
    button.classList.add('held');
    WithStrings([button.dataset.key, ''],
      (key, code) => Module._quadshow_key_down(KeyId('touch ' + button.dataset.key), key, code, 0));
    Wake();
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    button.addEventListener(type, () => TouchKeyUp(button));
  }
  // The keyboard's focus stays on the show.
  button.addEventListener('click', () => canvas.focus());
}

// The key table while the show plays, behind the "keys" control. Opened by its key (F12)
// the focus stays on the show, so that the same key closes it and the show's keys still
// reach the show; opened by the control it goes to the panel's close button.
function ToggleKeys(show = $('keys-panel').hidden, focusPanel = true) {
  $('keys-panel').hidden = !show;
  $('keys').setAttribute('aria-pressed', String(show));
  if (show && focusPanel) $('keys-close').focus();
  else canvas.focus();
}
$('keys').addEventListener('click', () => ToggleKeys());
$('keys-close').addEventListener('click', () => ToggleKeys(false));
// Escape closes the panel while the focus is in it; on the show it is the show's key.
$('keys-panel').addEventListener('keydown', (event) => {
  if (event.key === 'Escape') {
    event.preventDefault();
    ToggleKeys(false);
  }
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
  if (held) Wake();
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
// A request of the timeline's, done at the show's next turn (at once when paused).
function Request(call) {
  if (running === null) return;
  call();
  Wake();
}
$('pause').addEventListener('click', () => { Request(() => Module._quadshow_pause()); canvas.focus(); });
$('step').addEventListener('click', () => { Request(() => Module._quadshow_step()); canvas.focus(); });
$('back').addEventListener('click', () => { Request(() => Module._quadshow_seek_by(-5)); canvas.focus(); });
$('forward').addEventListener('click', () => { Request(() => Module._quadshow_seek_by(5)); canvas.focus(); });
// The stages by button too: Chromium keeps Ctrl+PgUp and Ctrl+PgDn for its tabs.
for (const id of ['previous-stage', 'next-stage']) {
  $(id).addEventListener('click', () => {
    Request(() => WithStrings([id], (p) => Module._quadshow_command(p)));
    canvas.focus();
  });
}
let copiedTimer = null;
function ShowCopied(text) {
  clearTimeout(copiedTimer);
  $('copied').textContent = text;
  $('copied').hidden = !text;
  Layout();
}
$('copy-link').addEventListener('click', async () => {
  const link = window.quadshow.link;
  if (!link) return;
  try {
    await navigator.clipboard.writeText(link);
    ShowCopied('link copied');
    copiedTimer = setTimeout(() => ShowCopied(''), 4000);
  } catch (error) {
    // Without the clipboard (a page not served securely), the link to copy by hand: selected,
    // and shown until the run's link changes.
    ShowCopied(link);
    getSelection().selectAllChildren($('copied'));
  }
});
// For tests and the curious: the same as the controls, and where the run stands (null
// between runs): {t, frame, paused, reached, marks: [{t, kind, label}]}, times in seconds.
Object.assign(window.quadshow, {
  start: () => Start(),
  pause: () => Request(() => Module._quadshow_pause()),
  step: () => Request(() => Module._quadshow_step()),
  seek: (seconds) => Request(() => Module._quadshow_seek(seconds)),
  timeline: () => running === null ? null : JSON.parse(Module.UTF8ToString(Module._quadshow_timeline())),
});

$('fullscreen').addEventListener('click', ToggleFullscreen);
// On a touch screen turned sideways the picture takes the whole screen: at the first touch of
// the picture, since a page may go to full screen only at a gesture.
const landscapeTouch = window.matchMedia('(pointer: coarse) and (orientation: landscape)');
canvas.addEventListener('pointerup', () => {
  if (landscapeTouch.matches && !document.fullscreenElement && document.fullscreenEnabled) {
    document.documentElement.requestFullscreen({ navigationUI: 'hide' }).then(() => canvas.focus(), () => {});
  }
});
landscapeTouch.addEventListener('change', Layout);
document.addEventListener('fullscreenchange', Layout);
$('mute').addEventListener('click', () => { ToggleMute(); canvas.focus(); });
$('overview').addEventListener('click', () => { ToggleOverview(); canvas.focus(); });
$('look').setAttribute('aria-pressed', String(look === 'crt'));
$('look').addEventListener('click', () => { ToggleLook(); canvas.focus(); });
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
  // The pictures are made and checked while the show plays on; it starts again with them.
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
  await StopRun();
  window.quadshow.pictures = {
    files: Object.fromEntries([...placed].map(([name, file]) => [name + '.los', file.name])),
    findings,
  };
  $('findings').textContent = report.concat(findings).join('\n');
  $('findings').hidden = false;
  started = true;
  $('start').hidden = true;
  $('end').hidden = true;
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

// Offline: a service worker keeps the site, so that after one visit the page plays without the
// network; each build's worker replaces the copy kept by the one before.
if ('serviceWorker' in navigator) {
  window.addEventListener('load', () => {
    // At each visit the worker is checked for a new build.
    navigator.serviceWorker.register('service_worker.js').then((registration) => registration.update())
      .catch((error) => console.warn('no offline copy: ' + error));
  });
}
