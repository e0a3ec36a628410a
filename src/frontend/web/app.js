// The page of a picbrowse session: draws the frames the server sends on a
// canvas in the monitor's 4:3 shape, blinks text and cursor on its own
// clock, and sends keys, the mouse and its size back.
'use strict';

const kTextBlinkHalfMs = 267;
const kCursorBlinkHalfMs = 133;
const kLayerBase = 0, kLayerBlinkOff = 1, kLayerCursorOn = 2;

const screen = document.getElementById('screen');
const notice = document.getElementById('notice');
const fullButton = document.getElementById('full');

// The image at the mode's size: base holds what the server sent as the
// base layer, composed adds the blink and cursor layers in their phases.
let imageWidth = 720, imageHeight = 400;
const base = document.createElement('canvas');
const composed = document.createElement('canvas');
const prescaled = document.createElement('canvas');
let baseData = null;
let blinkLayer = [], cursorLayer = [];  // [{x, y, data: ImageData}]
let ws = null, sessionId = sessionStorage.getItem('picbrowse-session') || '';
let ended = false, refused = false, retries = 0;
let pending = Promise.resolve();
let framesShown = 0;
let drawQueued = false;
const start = performance.now();

function say(text) {
  notice.textContent = text;
  notice.style.display = text ? 'block' : 'none';
}

// ---- Layout: the largest 4:3 box, rows by whole multiples where they fit.
let box = {x: 0, y: 0, width: 0, height: 0};
function fit(windowWidth, windowHeight) {
  let height = Math.min(windowHeight, Math.floor(windowWidth * 3 / 4));
  const multiple = Math.floor(height / imageHeight);
  if (multiple >= 1) height = multiple * imageHeight;
  const width = Math.min(windowWidth, Math.floor((height * 4 + 1) / 3));
  return {x: Math.floor((windowWidth - width) / 2), y: Math.floor((windowHeight - height) / 2), width, height};
}

function layout() {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.round(window.innerWidth * ratio), h = Math.round(window.innerHeight * ratio);
  box = fit(w, h);
  screen.width = box.width;
  screen.height = box.height;
  screen.style.left = (box.x / ratio) + 'px';
  screen.style.top = (box.y / ratio) + 'px';
  screen.style.width = (box.width / ratio) + 'px';
  screen.style.height = (box.height / ratio) + 'px';
  queueDraw();
}

// Whole multiples by nearest pixels first, then a filtered step to the box:
// every stroke keeps its weight and none is dropped.
function draw() {
  drawQueued = false;
  if (!baseData) return;
  const ctx = composed.getContext('2d');
  ctx.putImageData(baseData, 0, 0);
  const now = performance.now() - start;
  if (Math.floor(now / kTextBlinkHalfMs) % 2 === 1)
    for (const l of blinkLayer) ctx.putImageData(l.data, l.x, l.y);
  if (Math.floor(now / kCursorBlinkHalfMs) % 2 === 0)
    for (const l of cursorLayer) ctx.putImageData(l.data, l.x, l.y);
  const out = screen.getContext('2d');
  const sx = Math.max(1, Math.ceil(box.width / imageWidth)), sy = Math.max(1, Math.ceil(box.height / imageHeight));
  if (box.width === imageWidth * sx && box.height === imageHeight * sy) {
    out.imageSmoothingEnabled = false;
    out.drawImage(composed, 0, 0, box.width, box.height);
    return;
  }
  if (prescaled.width !== imageWidth * sx || prescaled.height !== imageHeight * sy) {
    prescaled.width = imageWidth * sx;
    prescaled.height = imageHeight * sy;
  }
  const p = prescaled.getContext('2d');
  p.imageSmoothingEnabled = false;
  p.drawImage(composed, 0, 0, prescaled.width, prescaled.height);
  out.imageSmoothingEnabled = true;
  out.imageSmoothingQuality = 'high';
  out.drawImage(prescaled, 0, 0, box.width, box.height);
}

function queueDraw() {
  if (drawQueued) return;
  drawQueued = true;
  requestAnimationFrame(draw);
}

// The blink phases change the picture only where a layer has cells.
function scheduleBlink() {
  const now = performance.now() - start;
  let next = Infinity;
  if (blinkLayer.length) next = Math.min(next, kTextBlinkHalfMs - now % kTextBlinkHalfMs);
  if (cursorLayer.length) next = Math.min(next, kCursorBlinkHalfMs - now % kCursorBlinkHalfMs);
  if (next === Infinity) return;
  clearTimeout(scheduleBlink.timer);
  scheduleBlink.timer = setTimeout(() => { queueDraw(); scheduleBlink(); }, next + 1);
}

// ---- Frames: rectangles of indexed pixels, zlib-compressed.
async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function resize(width, height) {
  imageWidth = width;
  imageHeight = height;
  for (const c of [base, composed]) {
    c.width = width;
    c.height = height;
  }
  baseData = new ImageData(width, height);
  for (let i = 3; i < baseData.data.length; i += 4) baseData.data[i] = 255;
  blinkLayer = [];
  cursorLayer = [];
  layout();
}

async function applyFrame(buffer) {
  const view = new DataView(buffer);
  let at = 0;
  const u16 = () => { const v = view.getUint16(at, true); at += 2; return v; };
  const width = u16(), height = u16();
  if (width !== imageWidth || height !== imageHeight || !baseData) resize(width, height);
  while (at < buffer.byteLength) {
    const layer = view.getUint8(at++);
    const rects = [];
    for (let n = u16(); n > 0; --n) rects.push({x: u16(), y: u16(), w: u16(), h: u16()});
    const colours = u16();
    const palette = new Uint8Array(buffer, at, colours * 3);
    at += colours * 3;
    const length = view.getUint32(at, true);
    at += 4;
    const pixels = await inflate(new Uint8Array(buffer, at, length));
    at += length;
    let p = 0;
    const pieces = [];
    for (const r of rects) {
      const piece = layer === kLayerBase ? null : new ImageData(r.w, r.h);
      for (let y = 0; y < r.h; ++y) {
        for (let x = 0; x < r.w; ++x) {
          let red, green, blue;
          if (colours) {
            const c = pixels[p++] * 3;
            red = palette[c], green = palette[c + 1], blue = palette[c + 2];
          } else {
            red = pixels[p++], green = pixels[p++], blue = pixels[p++];
          }
          const d = piece ? piece.data : baseData.data;
          const i = piece ? (y * r.w + x) * 4 : ((r.y + y) * imageWidth + r.x + x) * 4;
          d[i] = red, d[i + 1] = green, d[i + 2] = blue, d[i + 3] = 255;
        }
      }
      if (piece) pieces.push({x: r.x, y: r.y, data: piece});
    }
    if (layer === kLayerBase) base.getContext('2d').putImageData(baseData, 0, 0);
    else if (layer === kLayerBlinkOff) blinkLayer = pieces;
    else if (layer === kLayerCursorOn) cursorLayer = pieces;
  }
  ++framesShown;
  say('');
  queueDraw();
  scheduleBlink();
}

// ---- The connection. Input made while it opens waits for it, a little of it.
const waiting = [];
function send(text) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(text);
  else if (waiting.length < 64) waiting.push(text);
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  ws = new WebSocket(scheme + '//' + location.host + '/ws' + (sessionId ? '?session=' + sessionId : ''));
  ws.binaryType = 'arraybuffer';
  ws.onopen = () => {
    retries = 0;
    sendSize();
    while (waiting.length) ws.send(waiting.shift());
  };
  ws.onmessage = (e) => {
    if (typeof e.data !== 'string') {
      const data = e.data;
      pending = pending.then(() => applyFrame(data)).catch((err) => say('A frame could not be shown: ' + err));
      return;
    }
    const m = JSON.parse(e.data);
    if (m.session) {
      sessionId = m.session;
      sessionStorage.setItem('picbrowse-session', sessionId);
    }
    if (m.ended) {
      ended = true;
      sessionStorage.removeItem('picbrowse-session');
      say('The session has ended. Reload the page to start a new one.');
    }
    if (m.full) {
      refused = true;
      say('All ' + m.full + ' sessions of this server are in use. Try again when a visitor has left.');
    }
  };
  ws.onclose = () => {
    if (ended || refused) return;
    if (++retries > 30) {
      say('The server cannot be reached. Reload the page to try again.');
      return;
    }
    say('The connection was lost; reconnecting\u2026');
    setTimeout(connect, Math.min(2000, 250 * retries));
  };
}

// ---- Input.
// The place on the screen as 0..4095 of its width and height: the same place
// whatever mode the server shows by the time the report arrives.
const kScreenSpan = 4096;
function imagePoint(e) {
  const r = screen.getBoundingClientRect();
  const x = Math.floor((e.clientX - r.left) * kScreenSpan / r.width);
  const y = Math.floor((e.clientY - r.top) * kScreenSpan / r.height);
  return [Math.max(0, Math.min(kScreenSpan - 1, x)), Math.max(0, Math.min(kScreenSpan - 1, y))];
}

// The screen changes shape under a still pointer when a mode with another
// shape comes: a mouse that did not move keeps its place on the screen.
let lastMove = null, moveQueued = false, lastClient = [NaN, NaN];
function placeOf(e) {
  if (e.clientX !== lastClient[0] || e.clientY !== lastClient[1] || !lastMove) {
    lastClient = [e.clientX, e.clientY];
    lastMove = imagePoint(e);
  }
  return lastMove;
}
screen.addEventListener('pointermove', (e) => {
  if (e.clientX === lastClient[0] && e.clientY === lastClient[1]) return;
  placeOf(e);
  if (moveQueued) return;
  moveQueued = true;
  requestAnimationFrame(() => {
    moveQueued = false;
    send('m ' + lastMove[0] + ' ' + lastMove[1]);
  });
});
const buttonOf = (e) => (e.button === 0 ? 0 : e.button === 2 ? 1 : e.button === 1 ? 2 : -1);
screen.addEventListener('pointerdown', (e) => {
  const b = buttonOf(e);
  screen.focus();
  if (b < 0) return;
  e.preventDefault();
  screen.setPointerCapture(e.pointerId);
  const [x, y] = placeOf(e);
  send('m ' + x + ' ' + y);
  send('p ' + b + ' ' + x + ' ' + y);
});
screen.addEventListener('pointerup', (e) => {
  const b = buttonOf(e);
  if (b < 0) return;
  e.preventDefault();
  const [x, y] = placeOf(e);
  send('r ' + b + ' ' + x + ' ' + y);
});
screen.addEventListener('contextmenu', (e) => e.preventDefault());
let wheelPixels = 0;
screen.addEventListener('wheel', (e) => {
  e.preventDefault();
  // A notch is a line, or about 100 pixels of a smooth wheel.
  wheelPixels += e.deltaMode === 0 ? e.deltaY : e.deltaY * 100 / 3;
  const notches = Math.trunc(wheelPixels / 100);
  if (!notches) return;
  wheelPixels -= notches * 100;
  send('w ' + notches);
}, {passive: false});

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}
fullButton.addEventListener('click', () => { toggleFullScreen(); screen.focus(); });

window.addEventListener('keydown', (e) => {
  if (e.isComposing || e.key === 'Dead') return;
  if ((e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey) {
    e.preventDefault();
    toggleFullScreen();
    return;
  }
  // The browser keeps F11 (full screen) and F12 (its tools).
  if (e.code === 'F11' || e.code === 'F12') return;
  e.preventDefault();
  const altGraph = e.getModifierState && e.getModifierState('AltGraph');
  const alt = e.altKey && !altGraph;
  if (!e.ctrlKey && !alt && [...e.key].length === 1) {
    send('c ' + e.key);
    return;
  }
  const caps = e.getModifierState && e.getModifierState('CapsLock');
  const mods = (e.shiftKey ? 1 : 0) + (e.ctrlKey && !altGraph ? 2 : 0) + (alt ? 4 : 0) + (caps ? 8 : 0);
  if (e.code) send('k ' + e.code + ' ' + mods);
});

let sizeTimer = 0;
function sendSize() { send('s ' + window.innerWidth + ' ' + window.innerHeight); }
window.addEventListener('resize', () => {
  layout();
  clearTimeout(sizeTimer);
  sizeTimer = setTimeout(sendSize, 200);
});

// For tests and tools: the base image as the server drew it.
window.picbrowse = {
  baseImage: () => base.toDataURL('image/png'),
  size: () => [imageWidth, imageHeight],
  frames: () => framesShown,
};

layout();
screen.focus();
connect();
