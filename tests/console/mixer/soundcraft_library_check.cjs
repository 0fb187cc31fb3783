// The outside half of the Soundcraft cross-check, run by soundcraft_library_check_test.cpp with
// Node.js: a public client library for Soundcraft Ui mixers, installed by scripts/install-deps
// and never part of this repository, says what it reads and does.
//
//   node soundcraft_library_check.cjs LIBRARY_DIR drive PORT   set values on the stand-in, read them back
//   node soundcraft_library_check.cjs LIBRARY_DIR state PORT   the stand-in's state: raw lines and readings
//   node soundcraft_library_check.cjs LIBRARY_DIR frames       the library's real-hardware meter frames
//
// Each prints one JSON object on stdout. Only loopback is ever connected to.
'use strict';
const fs = require('fs');
const path = require('path');

const [libraryDir, mode, port] = process.argv.slice(2);
const ui = require(libraryDir);

// The current value of an observable that replays its state, or undefined.
function now(observable) {
  let value;
  observable.subscribe((v) => (value = v)).unsubscribe();
  return value;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function connected() {
  const mixer = new ui.SoundcraftUI({ targetIP: `127.0.0.1:${port}` });
  const lines = [];
  mixer.conn.inbound$.subscribe((line) => lines.push(line));
  await mixer.connect();
  return { mixer, lines };
}

// What the library reads for each fader kind the console has, by 1-based number.
function readings(mixer, caps) {
  const range = (n) => Array.from({ length: n }, (_, i) => i + 1);
  const channel = (c) => ({ level: now(c.faderLevel$), mute: now(c.mute$), stereoIndex: now(c.stereoIndex$) });
  return {
    model: mixer.deviceInfo.model,
    master: now(mixer.master.faderLevel$),
    input: range(caps.input).map((n) => channel(mixer.master.input(n))),
    line: range(caps.line).map((n) => channel(mixer.master.line(n))),
    aux: range(caps.aux).map((n) => channel(mixer.master.aux(n))),
    fxReturn: range(caps.fx).map((n) => ({ level: now(mixer.master.fx(n).faderLevel$), mute: now(mixer.master.fx(n).mute$) })),
    fxSend: range(caps.input).map((n) =>
      range(caps.fx).map((m) => ({ level: now(mixer.fx(m).input(n).faderLevel$), mute: now(mixer.fx(m).input(n).mute$) }))
    ),
    auxSend: range(caps.input).map((n) => range(caps.aux).map((m) => now(mixer.aux(m).input(n).faderLevel$))),
  };
}

async function drive() {
  const first = await connected();
  const m = first.mixer;
  m.master.input(1).setFaderLevel(0.25);
  m.master.input(2).mute();
  m.master.setFaderLevel(0.625);
  m.fx(2).input(3).setFaderLevel(0.375);
  m.aux(1).input(4).setFaderLevel(0.5);
  m.aux(1).input(4).mute();
  await sleep(300);
  await m.disconnect();
  // A second client learns only what the mixer took.
  const second = await connected();
  const r = readings(second.mixer, ui.DEVICE_CAPABILITIES[second.mixer.deviceInfo.model]);
  await second.mixer.disconnect();
  return {
    model: r.model,
    input1: r.input[0].level,
    input2Mute: r.input[1].mute,
    master: r.master,
    fxSend3to2: r.fxSend[2][1].level,
    auxSend4to1: r.auxSend[3][0],
    auxSend4to1Mute: now(second.mixer.aux(1).input(4).mute$),
  };
}

async function state() {
  const { mixer, lines } = await connected();
  await sleep(200);
  const r = readings(mixer, ui.DEVICE_CAPABILITIES[mixer.deviceInfo.model]);
  await mixer.disconnect();
  return { lines: lines.filter((l) => l.startsWith('SETD^') || l.startsWith('SETS^')), readings: r };
}

// The frames the library ships as captured from real mixers, as its meter decoder reads them,
// fed through its own connection on a socket that goes nowhere.
async function frames() {
  const declared = fs.readFileSync(path.join(libraryDir, 'lib', 'vu', 'vu-test-messages.d.ts'), 'utf8');
  const out = [];
  for (const [, name, base64] of declared.matchAll(/const (\w+) = "([^"]+)"/g)) {
    let socket;
    class Loopless {
      constructor() {
        socket = this;
        this.readyState = 0;
        setTimeout(() => {
          this.readyState = 1;
          this.onopen && this.onopen({});
        });
      }
      send() {}
      close() {
        this.readyState = 3;
        this.onclose && this.onclose({ wasClean: true });
      }
    }
    const mixer = new ui.SoundcraftUI({ targetIP: 'frames.invalid', webSocketCtor: Loopless });
    const open = mixer.conn.connect();
    await open;
    const seen = {};
    const vu = mixer.vuProcessor;
    const bytes = Buffer.from(base64, 'base64');
    const count = { input: bytes[0], player: bytes[1], sub: bytes[2], fx: bytes[3], aux: bytes[4], line: bytes[6] };
    const subscriptions = [];
    for (const kind of ['input', 'line', 'aux', 'fx']) {
      seen[kind] = [];
      for (let n = 1; n <= count[kind]; ++n)
        subscriptions.push(vu[kind](n).subscribe((v) => (seen[kind][n - 1] = v)));
    }
    subscriptions.push(vu.master().subscribe((v) => (seen.master = v)));
    socket.onmessage({ data: `3:::VU2^${base64}` });
    subscriptions.forEach((s) => s.unsubscribe());
    mixer.conn.disconnect();
    out.push({ name, base64, header: [...bytes.subarray(0, 8)], ...seen });
  }
  return { frames: out };
}

const modes = { drive, state, frames };
if (!modes[mode]) {
  console.error(`unknown mode ${mode}`);
  process.exit(2);
}
modes[mode]()
  .then((result) => {
    process.stdout.write(JSON.stringify(result) + '\n');
    process.exit(0);
  })
  .catch((error) => {
    console.error(error && error.stack ? error.stack : String(error));
    process.exit(1);
  });
