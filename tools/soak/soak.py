#!/usr/bin/env python3
"""A show night compressed: the real console under a private X server with the QLab and mixer
stand-ins, a private PulseAudio and Avahi and a few companion devices, all on loopback; operator
presses on the real screen, faults at seeded random times, and every second a check of what the
console publishes against what each stand-in holds. README.md says what each part means."""

import argparse
import json
import os
import queue
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WS = "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11"  # the demo show's workspace
FADERS = ["main", "input_1", "input_2", "input_3", "input_4"]
XAIR_ADDR = {"main": "/lr/mix/"} | {f"input_{i}": f"/ch/{i:02d}/mix/" for i in range(1, 5)}
# The Soundcraft mixer numbers its inputs from 0, and its main has no mute.
SC_ADDR = {"main": "m"} | {f"input_{i}": f"i.{i - 1}" for i in range(1, 5)}
# Device commands use the cues no button of the show uses (the finale group and its two cues),
# so a device's cue is never taken for an operator's press.
DEVICE_CUES = ["9", "9.1", "9.2"]


def now():
    return time.monotonic()


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_tcp_udp_port():
    while True:
        p = free_port()
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
                u.bind(("127.0.0.1", p))
            return p
        except OSError:
            continue


class Proc:
    """A child with its output read line by line into a list of (time, line) and handed to `on_line`."""

    def __init__(self, name, argv, env=None, stdin=True, on_line=None, log=None, preexec=None):
        self.name = name
        self.lines = []
        self.on_line = on_line
        self.log = log
        self.lock = threading.Lock()
        self.p = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
                                  preexec_fn=preexec)
        self.pid = self.p.pid
        self.t = threading.Thread(target=self._read, daemon=True)
        self.t.start()

    def _read(self):
        for raw in self.p.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            t = now()
            if self.log and not self.noise(line):
                self.log.write(f"{t:.3f} {self.name}: {line}\n")
            with self.lock:
                self.lines.append((t, line))
                if len(self.lines) > 20000:
                    del self.lines[:10000]
            if self.on_line:
                try:
                    self.on_line(t, line)
                except Exception as e:  # a checker's slip must not stop the reader
                    sys.stderr.write(f"soak: {self.name} line handler: {e}\n")

    def noise(self, line):
        """What comes every few milliseconds is left out of the log: the QLab stand-in's OSC
        addresses and the devices' mixer and meter status (the checks still read them)."""
        # of what QLab reads, only the actions are kept: the polls come several times a second
        return (self.name == "qlab" and line.startswith("in ")
                and not re.search(r"/(go|pause|resume|stop|hardStop|panic|panicInTime|start|playhead/[^/]+)$", line)) \
            or line.startswith('recv {"type":"mixerStatus"') \
            or line.startswith("value ") or line.startswith("state ")

    def send(self, text):
        try:
            self.p.stdin.write((text + "\n").encode())
            self.p.stdin.flush()
            return True
        except (BrokenPipeError, OSError, ValueError, AttributeError):
            return False

    def alive(self):
        return self.p.poll() is None

    def wait_line(self, pattern, timeout, since=0.0):
        rx = re.compile(pattern)
        end = now() + timeout
        while now() < end:
            with self.lock:
                for t, line in self.lines:
                    if t >= since:
                        m = rx.search(line)
                        if m:
                            return m
            if not self.alive():
                return None
            time.sleep(0.05)
        return None

    def signal(self, sig):
        try:
            os.kill(self.pid, sig)
        except ProcessLookupError:
            pass

    def stop(self, timeout=10):
        if self.alive():
            self.signal(signal.SIGCONT)
            self.signal(signal.SIGTERM)
            try:
                self.p.wait(timeout)
            except subprocess.TimeoutExpired:
                self.signal(signal.SIGKILL)
                self.p.wait()


class Soak:
    def __init__(self, a):
        self.a = a
        self.rng = random.Random(a.seed)
        self.bin = os.path.join(a.build, "bin")
        self.work = tempfile.mkdtemp(prefix="vantorel-soak-")
        self.out = a.out or os.path.join(a.build, "soak-report")
        os.makedirs(self.out, exist_ok=True)
        self.log = open(os.path.join(self.out, "soak.log"), "w", buffering=1)
        self.procs = []
        self.t0 = now()
        self.stopping = False
        self.lock = threading.RLock()
        # accounting
        self.presses = []  # dicts: kind, label, t, expect, outcome, detail
        self.commands = {}  # device command id -> dict
        self.findings = []
        self.faults = []
        self.diffs = {}  # check name -> first time seen
        self.evaluated = set()
        self.reported = set()
        self.samples = []  # (t, rss MB, cpu seconds)
        self.crashes = 0
        self.console_restarts = 0
        self.recoveries = 0
        self.saves = {"attempted": 0, "succeeded": 0, "reported": 0, "refused": 0, "false": 0, "silent": 0}
        self.down = {}  # stand-in name -> time it stopped answering (None: answering)
        self.back = {"qlab": 0.0, "mixer": 0.0, "pulse": 0.0, "console": 0.0, "avahi": 0.0}
        self.browsed = None
        self.qlab_state = None
        self.mixer_state = {}
        self.seen_osc = []  # (t, address, seq) the QLab stand-in read
        self.osc_seq = 0
        self.osc_done = 0  # the last seq of seen_osc given to a press
        self.devices = []
        self.next_device = 1
        self.cmd_seq = 0
        self.console = None
        self.expected_exit = False

    # ---- logging ----
    def say(self, text):
        line = f"[{now() - self.t0:8.1f}] {text}"
        self.log.write(line + "\n")
        if self.a.verbose:
            print(line, flush=True)

    def rel(self, t=None):
        return (now() if t is None else t) - self.t0

    # ---- environment ----
    def setup(self):
        w = self.work
        self.home = os.path.join(w, "home")
        self.runtime = os.path.join(w, "runtime")
        for d in (self.home, self.runtime, os.path.join(self.home, "config", "Vantorel"), os.path.join(self.home, "Shows")):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ)
        for k in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LD_PRELOAD", "SESSION_MANAGER"):
            self.env.pop(k, None)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_RUNTIME_DIR=self.runtime,
                        XDG_DOCUMENTS_DIR=os.path.join(self.home, "Shows"), DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.start_x()
        self.start_namespace()
        self.start_pulse()
        self.start_avahi()
        self.qlab_port = free_tcp_udp_port()
        self.start_qlab()
        self.xair_port = free_port(socket.SOCK_DGRAM)
        self.start_xair()
        self.sc_port = free_port()
        self.start_soundcraft()
        self.remote_port = free_port(socket.SOCK_DGRAM)
        self.show_dir = os.path.join(self.home, "Shows")
        self.show = os.path.join(self.show_dir, "Soak show.vtl")
        shutil.copy(os.path.join(ROOT, "resources", "demo", "demo-show.vtl"), self.show)
        self.mixer_kind = self.a.mixer
        self.write_settings()
        self.start_console([self.show])

    def start_x(self):
        for n in range(self.a.display, self.a.display + 40):
            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
                break
        self.display = f":{n}"
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
            time.sleep(0.05)
        self.env["DISPLAY"] = self.display
        self.say(f"X server {self.display}")

    def start_namespace(self):
        """A mount namespace of our own: its /run/avahi-daemon is a private tmpfs (so our Avahi and its
        restarts never touch anyone else's) and the show folder can be made read-only in it for the
        console, which runs inside it, even though we are root."""
        os.makedirs("/run/avahi-daemon", exist_ok=True)
        self.ns = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                    "mount -t tmpfs tmpfs /run/avahi-daemon && echo up && exec sleep 1000000"],
                                   stdout=subprocess.PIPE, start_new_session=True)
        if self.ns.stdout.readline().strip() != b"up":
            raise SystemExit("soak: could not make a private mount namespace (needs root)")
        self.nsenter = ["nsenter", "-t", str(self.ns.pid), "-m", "--"]

    def start_pulse(self):
        self.pulse_dir = os.path.join(self.work, "pulse")
        os.makedirs(os.path.join(self.pulse_dir, "run"), mode=0o700, exist_ok=True)
        self.env["PULSE_SERVER"] = f"unix:{self.pulse_dir}/native"
        penv = dict(self.env)
        penv.pop("DISPLAY", None)
        penv.update(HOME=self.pulse_dir, XDG_RUNTIME_DIR=os.path.join(self.pulse_dir, "run"),
                    XDG_CONFIG_HOME=os.path.join(self.pulse_dir, "config"),
                    PULSE_RUNTIME_PATH=os.path.join(self.pulse_dir, "run", "pulse"),
                    PULSE_STATE_PATH=os.path.join(self.pulse_dir, "state"))
        self.pulse = Proc("pulse", ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                                    "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                                    f"--load=module-native-protocol-unix auth-anonymous=1 socket={self.pulse_dir}/native",
                                    "--load=module-null-sink sink_name=soak sink_properties=device.description=Soak-Output"],
                          env=penv, stdin=False, log=self.log)
        for _ in range(100):
            if self.pactl("info") is not None:
                break
            time.sleep(0.1)
        self.back["pulse"] = now()

    def pactl(self, *args):
        try:
            r = subprocess.run(["pactl", *args], env=self.env, capture_output=True, timeout=5)
            return r.stdout.decode() if r.returncode == 0 else None
        except (subprocess.TimeoutExpired, OSError):
            return None

    def pulse_volume(self):
        out = self.pactl("get-sink-volume", "@DEFAULT_SINK@")
        if not out:
            return None
        vals = [int(x) for x in re.findall(r"/\s*(\d+)\s*/", out)]  # raw values between slashes? fall back
        raw = re.findall(r":\s*(\d+)\s*/", out) or re.findall(r"(\d+) /", out)
        nums = [int(x) for x in raw]
        if not nums:
            return None
        return sum(nums) / len(nums) / 65536.0

    def start_avahi(self):
        b = os.path.join(self.work, "bonjour")
        os.makedirs(b, exist_ok=True)
        with open(os.path.join(b, "bus.conf"), "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path={b}/system_bus_socket</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy>
</busconfig>
""")
        with open(os.path.join(b, "avahi.conf"), "w") as f:
            f.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\nratelimit-burst=1000\n"
                    "[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=no\npublish-hinfo=no\n")
        subprocess.run(["ip", "link", "set", "lo", "multicast", "on"], capture_output=True)
        self.dbus = subprocess.Popen(["dbus-daemon", f"--config-file={b}/bus.conf", "--nofork"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        for _ in range(50):
            if os.path.exists(f"{b}/system_bus_socket"):
                break
            time.sleep(0.1)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={b}/system_bus_socket"
        self.bonjour = b
        self.avahi_up()

    def browse_loop(self):
        """What a device that browses finds, every few seconds: the console's service on its port."""
        while not self.stopping:
            t = now()
            try:
                r = subprocess.run(["avahi-browse", "-rpt", "_vantorel._udp"], env=self.env, capture_output=True,
                                   timeout=15)
                out = r.stdout.decode("utf-8", "replace")
                seen = any(line.startswith("=;") and f";{self.remote_port};" in line for line in out.splitlines())
            except (subprocess.TimeoutExpired, OSError):
                seen = False
            self.browsed = (t, seen)
            time.sleep(4)

    def avahi_up(self):
        self.avahi = Proc("avahi", self.nsenter + ["avahi-daemon", "-f", f"{self.bonjour}/avahi.conf", "--no-chroot",
                                                   "--no-drop-root", "--no-rlimits"], env=self.env, stdin=False, log=self.log)
        self.avahi.wait_line("Server startup complete", 10)
        self.back["avahi"] = now()

    def start_qlab(self, state_change=False):
        self.qlab = Proc("qlab", [os.path.join(self.bin, "qlab-standin"), "--show",
                                  os.path.join(ROOT, "tools", "qlab-standin", "demo-show.json"),
                                  "--osc-port", str(self.qlab_port), "--verbose"],
                         env=self.env, on_line=self.on_qlab_line, log=self.log)
        if not self.qlab.wait_line(r"^ready tcp=", 10):
            raise SystemExit("soak: the QLab stand-in did not start")
        if state_change:
            # QLab came back with another show state: someone started cues in its own window.
            for cue in self.rng.sample(["3", "6", "A_7-b", "8"], 2):
                self.qlab.send(f"cue {WS} {cue} start")
        self.down.pop("qlab", None)
        self.back["qlab"] = now()

    def on_qlab_line(self, t, line):
        m = re.match(r"^in (?:tcp|udp) (\S+)", line)
        if m:
            with self.lock:
                self.osc_seq += 1
                self.seen_osc.append((t, m.group(1), self.osc_seq))
                if len(self.seen_osc) > 50000:
                    del self.seen_osc[:25000]
            return
        if line.startswith("state "):
            parts = line.split()
            cues = {}
            for p in parts[3:]:
                cid, _, st = p.rpartition(":")
                cues[cid] = st == "paused"
            self.qlab_state = (t, parts[2] == "open", cues)
            return

    def start_xair(self, state=None):
        argv = [os.path.join(self.bin, "xair-standin"), "--bind", "127.0.0.1", "--port", str(self.xair_port)]
        if state:
            path = os.path.join(self.work, "xair-state.txt")
            with open(path, "w") as f:
                for addr, v in state.items():
                    f.write(f"{addr} {v}\n")
            argv += ["--state", path]
        self.xair = Proc("xair", argv, env=self.env, on_line=self.on_mixer_line, log=self.log)
        if not self.xair.wait_line(r"^ready \d+", 10):
            raise SystemExit("soak: the X Air stand-in did not start")
        if self.mixer_kind_is("xair"):
            self.down.pop("mixer", None)
            self.back["mixer"] = now()

    def start_soundcraft(self):
        self.sc = Proc("soundcraft", [os.path.join(self.bin, "soundcraft-standin"), "--bind", "127.0.0.1", "--port",
                                      str(self.sc_port), "--model", "ui16"], env=self.env, on_line=self.on_mixer_line,
                       log=self.log)
        if not self.sc.wait_line(r"^ready \d+", 10):
            raise SystemExit("soak: the Soundcraft stand-in did not start")
        if self.mixer_kind_is("soundcraft"):
            self.down.pop("mixer", None)
            self.back["mixer"] = now()

    def mixer_kind_is(self, kind):
        return getattr(self, "mixer_kind", "xair") == kind

    def on_mixer_line(self, t, line):
        if not line.startswith("value "):
            return
        words = line.split()[1:]
        vals = {}
        for i in range(0, len(words) - 1, 2):
            vals[words[i]] = words[i + 1]
        self.mixer_state = {"t": t, "values": vals}

    def write_settings(self):
        if self.mixer_kind == "xair":
            model, port = "behringerXr18", self.xair_port
        else:
            model, port = "soundcraftUi16", self.sc_port
        faders = [{"id": "main", "label": "Main L/R", "kind": "main", "index": 0, "busIndex": 0, "customName": None}]
        faders += [{"id": f"input_{i}", "label": f"Channel {i}", "kind": "input", "index": i, "busIndex": 0,
                    "customName": None} for i in range(1, 5)]
        path = os.path.join(self.home, "config", "Vantorel", "settings.json")
        settings = {}
        if os.path.exists(path):
            try:
                settings = json.load(open(path))
            except ValueError:
                settings = {}
        settings.update({"mixer_model": model, "mixer_host": "127.0.0.1", "mixer_port": port,
                         "mixer_faders": json.dumps(faders), "network_remote_port": self.remote_port,
                         "qlab_host": "127.0.0.1", "qlab_port": self.qlab_port})
        with open(path + ".tmp", "w") as f:
            json.dump(settings, f, indent=2)
        os.replace(path + ".tmp", path)

    def start_console(self, args):
        cenv = dict(self.env)
        cenv["LD_PRELOAD"] = self.a.hook
        cenv["VANTOREL_QLAB_OSC_PORT"] = str(self.qlab_port)
        self.expected_exit = False
        self.console = Proc("console", self.nsenter + [os.path.join(self.bin, "Vantorel"), *args], env=cenv,
                            stdin=False, on_line=self.on_console_line, log=self.log)
        self.console_started = now()
        self.hook = None
        self.msg_seq = 0
        self.messages = []
        for _ in range(300):
            if self.connect_hook():
                break
            if not self.console.alive():
                break
            time.sleep(0.1)
        self.back["console"] = now()

    def on_console_line(self, t, line):
        pass

    def connect_hook(self):
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.settimeout(5)
            s.connect(os.path.join(self.runtime, "vantorel-soak-hook"))
            self.hook = (s, s.makefile("rb"))
            return True
        except OSError:
            return False

    def ask(self, command):
        if not self.hook and not self.connect_hook():
            return None
        s, f = self.hook
        try:
            s.sendall(command.encode() + b"\n")
            line = f.readline()
            if not line:
                raise OSError("closed")
            return json.loads(line)
        except (OSError, ValueError):
            self.hook = None
            return None

    def poll_messages(self):
        got = self.ask(f"messages {self.msg_seq}")
        if not isinstance(got, list):
            return
        for m in got:
            self.msg_seq = m["seq"] + 1
            # the hook's clock is the wall clock; ours is monotonic
            t = now() - (time.time() * 1000 - m["at"]) / 1000.0
            self.messages.append((t, m["text"], m["failure"]))
            self.say(f"message: {m['text']}{' (failure)' if m['failure'] else ''}")

    # ---- pressing the real screen ----
    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, capture_output=True, timeout=10)

    def click(self, w):
        x = w["x"] + w["w"] // 2
        y = w["y"] + w["h"] // 2
        self.xdo("mousemove", str(x), str(y), "click", "1")

    def buttons(self):
        got = self.ask("widgets")
        return got if isinstance(got, list) else []

    def dialog_up(self, ws=None):
        ws = ws if ws is not None else self.buttons()
        return [w for w in ws if w.get("dialog")]

    def console_ready(self):
        return self.console and self.console.alive() and self.hook is not None

    def press_something(self):
        ws = self.buttons()
        if not ws or self.dialog_up(ws):
            return
        main = [w for w in ws if not w.get("dialog") and w.get("enabled")]
        nav = [w for w in main if w["name"] == "navigationTab"]
        r = self.rng.random()
        page_buttons = [w for w in main if w["name"] in ("controlButton", "transportButton", "announcementButton")]
        if r < 0.12 and nav:
            # the operator lives on the QLab page and visits the others
            weights = [4 if "QLab" in w["text"] else 1 for w in nav]
            self.click(self.rng.choices(nav, weights)[0])
            return
        cats = [w for w in main if w["name"] in ("categoryTab", "announcementCategoryTab")]
        if r < 0.25 and cats:
            self.click(self.rng.choice(cats))
            return
        if not page_buttons:
            if nav:
                self.click(self.rng.choice(nav))
            return
        b = self.rng.choice(page_buttons)
        expect = self.expected_osc(b)
        press = {"kind": b["name"], "label": b["text"], "t": now(), "expect": expect, "outcome": None,
                 "msg_seq": len(self.messages)}
        self.click(b)
        with self.lock:
            self.presses.append(press)
        self.say(f"press {b['name']} '{b['text']}' expects {expect}")

    def expected_osc(self, b):
        """The OSC address the QLab stand-in must read for this press: the workspace transport
        word, or the button's cue with a cue action or the playhead. Nothing the console reads
        (its polls of cue values) can pass for it."""
        label = b["text"]
        if b["name"] == "transportButton":
            words = {"GO": "go", "PAUSE": "pause", "RESUME": "resume", "FADE & STOP": "(panic|panicInTime|stop)",
                     "FADE AND STOP": "(panic|panicInTime|stop)", "HARD STOP": "hardStop", "STOP": "stop"}
            word = words.get(" ".join(label.upper().split()), "(go|pause|resume|stop|hardStop|panic|panicInTime)")
            return rf"^/workspace/{WS}/{word}$"
        cues = {c for c in self.button_cues.get(label, set()) if c}
        if not cues:
            return rf"^/workspace/{WS}/(cue/[^/]+/(start|stop|pause|resume|hardStop|panic)|playhead/[^/]+)$"
        c = "(" + "|".join(re.escape(x) for x in sorted(cues)) + ")"
        return rf"^/workspace/{WS}/(cue/{c}/(start|stop|pause|resume|hardStop|panic)|playhead/{c})$"

    def load_button_cues(self):
        doc = json.load(open(os.path.join(ROOT, "resources", "demo", "demo-show.vtl")))
        q = doc["workspace"]["qlab"]
        # a label may stand on several buttons (TECHNICAL is a show stop and a show delay)
        self.button_cues = {}
        for b in q["buttons"]:
            self.button_cues.setdefault(b["label"], set()).add(b["cue"])
        mapping = q.get("cueMappings", {})
        for cat in doc["workspace"]["announcements"]["buttonsByCategory"].values():
            for b in cat:
                self.button_cues.setdefault(b["label"], set()).add(b["cue"] or mapping.get(b.get("mappingKey", ""), ""))

    def named_failure(self, p, before=None):
        """The first failure the console showed for this press: one that names its button (or,
        for a transport button, its word), given at or after the press. The hook hears each
        message as it is given, a repeat of the text already up included, so a failure shown
        before the press never speaks for it."""
        def names(m):
            text = m[1].upper()
            return p["label"].upper() in text or (p["kind"] == "transportButton"
                                                  and text.startswith("QLAB " + p["label"].upper()))
        for m in self.messages[p["msg_seq"]:]:
            if m[0] < p["t"] - 0.2 or not m[2] or (before is not None and m[0] > before):
                continue
            if names(m):
                return m
        return None

    def settle_presses(self):
        """Every action QLab read goes, in the order read, to the latest press before it that asks
        for it and has none yet (within a minute): a hung QLab reads what waited all at once. A
        press whose failure was shown before its action arrived failed, and was carried out late."""
        t = now()
        with self.lock:
            fresh = [e for e in self.seen_osc if e[2] > self.osc_done]
        for e in fresh:
            self.osc_done = e[2]
            for p in reversed(self.presses):
                if p["t"] - 0.05 > e[0] or e[0] - p["t"] > 60:
                    continue
                if p.get("osc_at") is not None or p["outcome"] in ("lost", "cut off"):
                    continue
                if not re.search(p["expect"], e[1]):
                    continue
                p["osc_at"] = e[0]
                fail = self.named_failure(p, before=e[0])
                if fail:
                    p["outcome"] = "failed"
                    p["detail"] = fail[1]
                    p["late"] = e[0] - p["t"]
                    self.say(f"press '{p['label']}' at {self.rel(p['t']):.1f} s failed with '{fail[1]}', then QLab "
                             f"carried it out {p['late']:.1f} s after the press")
                else:
                    p["outcome"] = "answered"
                    p["latency"] = e[0] - p["t"]
                break
        for p in self.presses:
            if p["outcome"]:
                continue
            fail = self.named_failure(p)
            if fail:
                p["outcome"] = "failed"
                p["detail"] = fail[1]
                continue
            if t - p["t"] > self.a.press_timeout:
                shown = [m[1] for m in self.messages[p["msg_seq"]:] if m[0] >= p["t"] - 0.2]
                p["outcome"] = "lost"
                p["detail"] = "; ".join(shown[:3]) or "nothing seen by QLab, nothing shown"
                self.say(f"LOST press '{p['label']}': {p['detail']}")

    # ---- devices ----
    def add_device(self):
        n = self.next_device
        self.next_device += 1
        d = {"n": n, "status": {}, "t_status": {}}

        def on_line(t, line, d=d):
            if line.startswith("recv "):
                try:
                    msg = json.loads(line[5:])
                except ValueError:
                    return
                kind = msg.get("type")
                if kind in ("activeCues", "mixerStatus", "audioStatus"):
                    d["status"][kind] = msg
                    d["t_status"][kind] = t
                elif kind == "commandAck":
                    c = self.commands.get(msg.get("commandID"))
                    if c and not c["outcome"]:
                        c["outcome"] = "answered" if msg.get("status") == "success" else "failed"
                        c["detail"] = msg.get("message", "")
                        c["latency"] = t - c["t"]
                elif kind == "helloAck":
                    # What this console sends from now on is what counts.
                    d["status"] = {}
                    d["t_status"] = {}
                    d["hello"] = t
        d["proc"] = Proc(f"device{n}", [os.path.join(self.bin, "remote-device"), "--port", str(self.remote_port),
                                         "--name", f"Soak device {n}"], env=self.env, on_line=on_line, log=self.log)
        if d["proc"].wait_line(r"^ready", 10):
            d["proc"].send("hello")
        self.devices.append(d)
        self.say(f"device {n} joins")
        return d

    def rehello(self):
        """A companion app whose console went away says hello again, as the real one does when its
        status stops coming."""
        for d in self.devices:
            d.pop("hello", None)
            d["status"] = {}
            d["proc"].send("hello")

    def cut_off_commands(self):
        for c in self.commands.values():
            if not c["outcome"]:
                c["outcome"] = "cut off"

    def remove_device(self):
        if len(self.devices) <= 1:
            return
        d = self.devices.pop(self.rng.randrange(len(self.devices)))
        # Its commands still waiting for an answer are settled before it goes.
        d["proc"].send("quit")
        d["proc"].stop(3)
        for c in self.commands.values():
            if c["device"] == d["n"] and not c["outcome"]:
                c["outcome"] = "withdrawn"
        self.say(f"device {d['n']} leaves")

    def device_command(self):
        live = [d for d in self.devices if d.get("hello")]
        if not live:
            return
        d = self.rng.choice(live)
        self.cmd_seq += 1
        cid = f"s{self.cmd_seq}"
        r = self.rng.random()
        if r < 0.35:
            fid = self.rng.choice(FADERS)
            v = round(self.rng.uniform(0.05, 0.95), 3)
            line = f"command {cid} mixerSetFader id={fid} value={v}"
        elif r < 0.5:
            line = f"command {cid} mixerSetMute id={self.rng.choice(FADERS[1:])} muted={'true' if self.rng.random() < 0.5 else 'false'}"
        elif r < 0.65:
            line = f"command {cid} systemAudioSetVolume volume={round(self.rng.uniform(0.1, 1.0), 3)}"
        elif r < 0.9:
            line = f"command {cid} startCue workspaceID={WS} cue=\"{self.rng.choice(DEVICE_CUES)}\""
        else:
            line = f"command {cid} cueCommand workspaceID={WS} cue=\"{self.rng.choice(DEVICE_CUES)}\" command=stop"
        self.commands[cid] = {"t": now(), "line": line, "device": d["n"], "outcome": None}
        d["proc"].send(line)

    def settle_commands(self):
        t = now()
        for cid, c in self.commands.items():
            if not c["outcome"] and t - c["t"] > self.a.press_timeout:
                c["outcome"] = "lost"
                self.say(f"LOST device command {cid}: {c['line']}")

    # ---- truth checks ----
    def query_standins(self):
        if self.qlab.alive() and "qlab" not in self.down:
            self.qlab.send(f"state {WS}")
        if self.mixer_kind == "xair" and self.xair.alive():
            addrs = []
            for fid in FADERS:
                addrs += [XAIR_ADDR[fid] + "fader", XAIR_ADDR[fid] + "on"]
            self.xair.send("get " + " ".join(addrs))
        elif self.mixer_kind == "soundcraft" and self.sc.alive():
            addrs = []
            for fid in FADERS:
                addrs.append(SC_ADDR[fid] + ".mix")
                if fid != "main":
                    addrs.append(SC_ADDR[fid] + ".mute")
            self.sc.send("get " + " ".join(addrs))

    def differ(self, name, differs, detail, since_back):
        """Keeps the time a difference began; one that outlasts the bound after the device answers
        again is a finding, reported once per stretch."""
        t = now()
        self.evaluated.add(name)
        if not differs:
            first = self.diffs.pop(name, None)
            if first is not None:
                for f in self.findings:
                    if f.get("key") == (name, first):
                        f["lasted"] = t - first
                        f["resolved"] = True
                        self.say(f"resolved {name} after {t - first:.1f} s")
            return
        first = self.diffs.setdefault(name, t)
        start = max(first, since_back)
        if t - start > self.a.bound and (name, first) not in self.reported:
            self.reported.add((name, first))
            self.findings.append({"t": self.rel(first), "check": name, "detail": detail,
                                  "lasted": t - first, "key": (name, first), "resolved": False})
            self.say(f"FINDING {name}: {detail}")

    def check(self):
        if not self.console_ready() or now() - self.back["console"] < self.a.bound:
            self.diffs.clear()
            return
        fresh = [d for d in self.devices if d.get("hello") and now() - d["hello"] > 2]
        self.evaluated = set()
        if self.browsed and self.browsed[0] > max(self.back["avahi"], self.back["console"]) and "avahi" not in self.down:
            # a browse takes seconds and runs every few: the bound here is ten seconds more
            self.differ("bonjour", not self.browsed[1], f"the console's service (port {self.remote_port}) is not "
                        "found by browsing", max(self.back["avahi"], self.back["console"]) + 10)
        for d in fresh:
            self.check_device(d)
        # a check that did not run this second has no difference standing
        for name in [k for k in self.diffs if k not in self.evaluated]:
            self.differ(name, False, "", 0)

    def check_device(self, d):
        n = d["n"]
        st = d["status"]
        # QLab: the cues the console says run against those the stand-in runs.
        ac = st.get("activeCues")
        if ac is not None:
            qdown = "qlab" in self.down
            shown = {c.get("uniqueID"): bool(c.get("paused")) for c in ac.get("cues", [])}
            status = ac.get("status", "")
            if qdown:
                alive = status.startswith("Connected") or bool(shown)
                self.differ(f"qlab-dead-shown-alive/{n}", alive,
                            f"QLab stand-in down since {self.rel(self.down['qlab']):.1f}s, device {n} shows "
                            f"status '{status}' and {len(shown)} cues", self.down["qlab"] + self.a.dead_bound - self.a.bound)
            elif self.qlab_state and now() - self.qlab_state[0] < 2:
                _, opened, held = self.qlab_state
                differs = shown != held
                self.differ(f"qlab-cues/{n}", differs, f"device {n} shows {sorted(shown.items())}, QLab runs "
                            f"{sorted(held.items())} (status '{status}')", self.back["qlab"])
        ms = st.get("mixerStatus")
        if ms is not None:
            mdown = "mixer" in self.down
            if mdown:
                self.differ(f"mixer-dead-shown-alive/{n}", bool(ms.get("connected")),
                            f"mixer stand-in down since {self.rel(self.down['mixer']):.1f}s, device {n} shows "
                            f"connected ('{ms.get('message')}')", self.down["mixer"] + self.a.dead_bound - self.a.bound)
            elif self.mixer_state and now() - self.mixer_state["t"] < 2:
                vals = self.mixer_state["values"]
                wrong = []
                if not ms.get("connected"):
                    wrong.append(f"not connected ('{ms.get('message')}')")
                else:
                    for fid in FADERS:
                        held_level, held_mute = self.held(fid, vals)
                        shown_level = ms.get("values", {}).get(fid)
                        shown_mute = ms.get("muted", {}).get(fid)
                        if held_level is not None and (shown_level is None or abs(shown_level - held_level) > 0.003):
                            wrong.append(f"{fid} level {shown_level} vs {held_level}")
                        if held_mute is not None and shown_mute is not None and bool(shown_mute) != held_mute:
                            wrong.append(f"{fid} muted {shown_mute} vs {held_mute}")
                self.differ(f"mixer/{n}", bool(wrong), f"device {n} ({self.mixer_kind}, '{ms.get('message')}'): "
                            + "; ".join(wrong), self.back["mixer"])
        au = st.get("audioStatus")
        if au is not None:
            vol = self.pulse_volume()
            shown = (au.get("audioStatus") or {}).get("volume")
            if vol is not None and isinstance(shown, (int, float)):
                self.differ(f"audio/{n}", abs(shown - vol) > 0.02, f"device {n} shows volume {shown:.3f}, "
                            f"PulseAudio holds {vol:.3f}", self.back["pulse"])

    def held(self, fid, vals):
        if self.mixer_kind == "xair":
            lv = vals.get(XAIR_ADDR[fid] + "fader")
            on = vals.get(XAIR_ADDR[fid] + "on")
            return (float(lv) if lv not in (None, "-") else None, (on == "0") if on not in (None, "-") else None)
        lv = vals.get(SC_ADDR[fid] + ".mix")
        mu = vals.get(SC_ADDR[fid] + ".mute")
        return (float(lv) if lv not in (None, "-") else None, (mu == "1") if mu not in (None, "-") else None)

    def sample(self):
        pid = self.console_pid()
        if not pid:
            return
        try:
            rss = int(re.search(r"VmRSS:\s+(\d+)", open(f"/proc/{pid}/status").read()).group(1)) / 1024.0
            stat = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            cpu = (int(stat[11]) + int(stat[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, AttributeError, IndexError):
            return
        self.samples.append((self.rel(), rss, cpu, self.console_restarts))

    def console_pid(self):
        """The console itself, which nsenter starts as its child."""
        if not self.console or not self.console.alive():
            return None
        try:
            kids = open(f"/proc/{self.console.pid}/task/{self.console.pid}/children").read().split()
            return int(kids[0]) if kids else self.console.pid
        except (OSError, ValueError):
            return None

    # ---- faults ----
    FAULTS = ["qlab_kill", "qlab_stop", "qlab_restart", "mixer_kill", "mixer_stop", "mixer_restart", "pulse_restart",
              "avahi_restart", "readonly", "flood", "console_kill"]

    def fault(self, name):
        # One fault at a time on a device: one that is still away is not hit again.
        target = "qlab" if name.startswith("qlab") else "mixer" if name.startswith("mixer") else None
        if (target and target in self.down) or (name == "console_kill" and self.down) \
                or (name == "readonly" and getattr(self, "readonly", False)):
            self.deck.insert(0, name)
            return
        self.say(f"fault {name}")
        rec = {"t": self.rel(), "fault": name}
        self.faults.append(rec)
        f = getattr(self, "f_" + name)
        f(rec)

    def f_qlab_kill(self, rec):
        self.down["qlab"] = now()
        self.qlab.signal(signal.SIGKILL)
        self.qlab.p.wait()
        self.later(self.rng.uniform(3, 10), lambda: self.start_qlab(state_change=True))

    def f_qlab_stop(self, rec):
        self.down["qlab"] = now()
        self.qlab.signal(signal.SIGSTOP)
        p = self.qlab

        def cont():
            p.signal(signal.SIGCONT)
            self.down.pop("qlab", None)
            self.back["qlab"] = now()
        self.later(self.rng.uniform(3, 12), cont)

    def f_qlab_restart(self, rec):
        self.down["qlab"] = now()
        self.qlab.send("quit")
        try:
            self.qlab.p.wait(5)
        except subprocess.TimeoutExpired:
            self.qlab.stop()
        self.start_qlab(state_change=True)

    def mixer_proc(self):
        return self.xair if self.mixer_kind == "xair" else self.sc

    def f_mixer_kill(self, rec):
        self.down["mixer"] = now()
        p = self.mixer_proc()
        p.signal(signal.SIGKILL)
        p.p.wait()
        self.later(self.rng.uniform(3, 10), self.mixer_restart_with_state)

    def f_mixer_stop(self, rec):
        self.down["mixer"] = now()
        p = self.mixer_proc()
        p.signal(signal.SIGSTOP)

        def cont():
            p.signal(signal.SIGCONT)
            self.down.pop("mixer", None)
            self.back["mixer"] = now()
        self.later(self.rng.uniform(3, 12), cont)

    def f_mixer_restart(self, rec):
        # A mixer reboots in seconds, never at once: it is away for a while, then holds other values.
        self.down["mixer"] = now()
        p = self.mixer_proc()
        p.send("quit")
        try:
            p.p.wait(5)
        except subprocess.TimeoutExpired:
            p.stop()
        self.later(self.rng.uniform(3, 8), self.mixer_restart_with_state)

    def mixer_restart_with_state(self):
        """The mixer comes back holding other values, as after someone used it meanwhile."""
        if self.mixer_kind == "xair":
            state = {}
            for fid in FADERS:
                state[XAIR_ADDR[fid] + "fader"] = f"{self.rng.uniform(0.1, 0.9):.3f}"
                state[XAIR_ADDR[fid] + "on"] = str(int(self.rng.random() < 0.7))
            self.start_xair(state)
        else:
            self.start_soundcraft()
            for fid in FADERS:
                self.sc.send(f"set {SC_ADDR[fid]}.mix {self.rng.uniform(0.1, 0.9):.3f}")

    def f_pulse_restart(self, rec):
        self.down["pulse"] = now()
        self.pulse.stop()
        self.start_pulse()
        self.down.pop("pulse", None)

    def f_avahi_restart(self, rec):
        self.down["avahi"] = now()
        self.avahi.stop()
        time.sleep(self.rng.uniform(0.5, 3))
        self.avahi_up()
        self.down.pop("avahi", None)

    def f_readonly(self, rec):
        d = self.show_dir
        subprocess.run(self.nsenter + ["sh", "-c", f"mount --bind '{d}' '{d}' && mount -o remount,bind,ro '{d}' '{d}'"],
                       capture_output=True)
        self.readonly = True
        # the operator saves while the folder cannot be written
        self.later(3, self.save)

        def undo():
            subprocess.run(self.nsenter + ["umount", d], capture_output=True)
            self.readonly = False
        self.later(self.rng.uniform(10, 25), undo)

    def f_flood(self, rec):
        """A device of its own floods the service: commands, garbage and hellos as fast as it can
        send them, then quits; the other devices' commands must still be answered."""
        p = Proc("flooder", [os.path.join(self.bin, "remote-device"), "--port", str(self.remote_port), "--name",
                             "Flooding device"], env=self.env, log=None)
        if not p.wait_line(r"^ready", 10):
            p.stop(2)
            return
        p.send("hello")
        lines = []
        for i in range(self.a.flood):
            kind = i % 3
            if kind == 0:
                lines.append(f'send {{"type":"command","commandID":"f{i}","action":"systemAudioGetStatus"}}')
            elif kind == 1:
                lines.append("send not json at all " + "x" * (i % 200))
            else:
                lines.append('send {"type":"hello","deviceName":"Flooding device"}')
        p.send("\n".join(lines))
        self.later(5, lambda: (p.send("quit"), p.stop(3)))

    def f_console_kill(self, rec):
        dirty = self.make_dirty()
        self.expected_exit = True
        pid = self.console_pid()
        if pid:
            os.kill(pid, signal.SIGKILL)
        self.console.p.wait()
        rec["fault"] = "console_kill"
        self.restart_console(expect_recovery=dirty)

    def restart_console(self, expect_recovery):
        """Starts the console again. With unsaved changes at the kill, recovery must be offered and
        is accepted on the screen; without, the operator opens the show file again."""
        self.console_restarts += 1
        self.cut_off_commands()
        with self.lock:
            for p in self.presses:
                if not p["outcome"] and now() - p["t"] < 1:
                    p["outcome"] = "cut off"
        if self.a.switch_mixers:
            # The next console run uses the other mixer: both drivers meet the same faults.
            self.mixer_kind = "soundcraft" if self.mixer_kind == "xair" else "xair"
            self.write_settings()
            self.back["mixer"] = now()
            self.say(f"the console now uses the {self.mixer_kind} stand-in")
        self.start_console([] if expect_recovery else [self.show])
        if expect_recovery:
            end = now() + 30
            accepted = False
            while now() < end and not accepted:
                rec = [w for w in self.buttons() if w["text"].strip().upper() == "RECOVER"]
                if rec:
                    self.click(rec[0])
                    accepted = True
                    self.recoveries += 1
                    self.say("recovery offered and accepted")
                time.sleep(0.3)
            if not accepted:
                self.findings.append({"t": self.rel(), "check": "recovery",
                                      "detail": "unsaved changes at the kill, but no recovery offered", "lasted": 0})
        # the console is back when its show is open again
        end = now() + 30
        while now() < end:
            ws = self.buttons()
            if any(w["name"] == "navigationTab" for w in ws) and not self.dialog_up(ws):
                break
            time.sleep(0.3)
        self.rehello()
        self.back["console"] = now()

    def find(self, name=None, text=None, timeout=5.0):
        end = now() + timeout
        while now() < end:
            for w in self.buttons():
                if (name is None or w["name"] == name) and (text is None or w["text"].strip().upper() == text) \
                        and w.get("enabled", True):
                    return w
            time.sleep(0.2)
        return None

    def type_into(self, w, text):
        self.click(w)
        self.xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        self.xdo("type", "--delay", "20", text)

    def make_dirty(self):
        """An unsaved change made on the screen, as the administrator makes one mid-show: a new
        project title through the PIN and the APPEARANCE tab. Then the console loses the focus
        (another window takes it), which is when it writes its recovery copy. True once the change
        was saved to the settings and so makes the show unsaved."""
        logo = self.find("headerLogo")
        if not logo:
            return False
        self.click(logo)
        pin = self.find("pinField")
        if not pin:
            return False
        self.type_into(pin, "2468")
        confirm = self.find("confirmField", timeout=0.5)
        if confirm:
            self.type_into(confirm, "2468")
        enter = self.find(text="ENTER")
        if enter:
            self.click(enter)
        tab = self.find("adminTab3", timeout=8)
        if not tab:
            self.say("admin: no APPEARANCE tab")
            return False
        self.click(tab)
        field = self.find("projectNameField")
        save = self.find("saveProjectNameButton")
        if not field or not save:
            return False
        self.title_n = getattr(self, "title_n", 0) + 1
        seq = len(self.messages)
        self.type_into(field, f"SOAK TITLE {self.title_n}")
        self.click(save)
        saved = False
        end = now() + 5
        while now() < end and not saved:
            time.sleep(0.2)
            self.poll_messages()
            saved = any("saved" in m[1].lower() and not m[2] for m in self.messages[seq:])
        back = self.find("adminBackButton")
        if back:
            self.click(back)
        time.sleep(1)
        # another window takes the focus: the console becomes inactive and writes its recovery copy
        other = subprocess.Popen(["xmessage", "-geometry", "+0+900", "soak"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        self.xdo("search", "--sync", "--name", "^xmessage$", "windowfocus")
        end = now() + 5
        snap = False
        while now() < end and not snap:
            with self.console.lock:
                snap = any("recovery snapshot saved" in l for t, l in self.console.lines[-50:])
            time.sleep(0.2)
        other.terminate()
        other.wait()
        self.say(f"admin: title saved {saved}, recovery snapshot written {snap}")
        return saved and snap

    # ---- saves ----
    def save(self):
        ws = self.buttons()
        if not ws or self.dialog_up(ws):
            return
        ro = getattr(self, "readonly", False)
        before = os.stat(self.show).st_mtime_ns if os.path.exists(self.show) else 0
        seq = len(self.messages)
        self.saves["attempted"] += 1
        self.xdo("key", "--clearmodifiers", "ctrl+s")
        end = now() + 8
        shown = None
        asked = replaced = False
        while now() < end and shown is None:
            time.sleep(0.3)
            ws = self.buttons()
            # A recovered show has no file of its own yet: Save asks where, and the operator
            # names the show file again and replaces it.
            name = next((w for w in ws if w.get("field") and w["name"] == "fileNameEdit"), None)
            if name and not asked:
                asked = True
                self.type_into(name, self.show)
                self.xdo("key", "Return")
                end = now() + 8
                continue
            yes = next((w for w in ws if w.get("dialog") and w["text"].replace("&", "").strip().lower()
                        in ("yes", "replace")), None)
            if yes and asked and not replaced:
                replaced = True
                self.click(yes)
                continue
            self.poll_messages()
            for m in self.messages[seq:]:
                # only what speaks of the save: a QLab failure shown meanwhile is not its answer
                if re.search(r"save", m[1], re.IGNORECASE):
                    shown = m
        wrote = os.path.exists(self.show) and os.stat(self.show).st_mtime_ns != before
        readable = self.readable(self.show)
        said_saved = bool(shown and not shown[2] and re.search(r"[Ss]aved", shown[1]))
        if wrote and readable:
            self.saves["succeeded"] += 1
        if said_saved:
            self.saves["reported"] += 1
        if shown and shown[2]:
            self.saves["refused"] += 1
        if said_saved and (not wrote or not readable or ro):
            self.saves["false"] += 1
            self.findings.append({"t": self.rel(), "check": "save", "detail": f"'{shown[1]}' but the file was "
                                  f"{'not written' if not wrote else 'unreadable'}{' (folder read-only)' if ro else ''}",
                                  "lasted": 0})
        if not shown and (not wrote or ro):
            self.saves["silent"] += 1
            self.findings.append({"t": self.rel(), "check": "save", "detail": "a save wrote nothing and said nothing"
                                  f"{' (folder read-only)' if ro else ''}", "lasted": 0})
        if self.dialog_up():
            # whatever is still asking is answered no, so the show goes on
            self.xdo("key", "Escape")
        self.say(f"save: wrote={wrote} readable={readable} shown={shown[1] if shown else None} readonly={ro}"
                 f"{' (through Save As)' if asked else ''}")

    @staticmethod
    def readable(path):
        try:
            doc = json.load(open(path))
            return doc.get("format") == "vantorel-workspace"
        except (OSError, ValueError):
            return False

    # ---- scheduling ----
    def later(self, delay, fn):
        self.timers.append((now() + delay, fn))

    def run_timers(self):
        t = now()
        due = [x for x in self.timers if x[0] <= t]
        self.timers = [x for x in self.timers if x[0] > t]
        for _, fn in due:
            fn()

    def watch_console(self):
        if self.console and not self.console.alive() and not self.expected_exit:
            self.crashes += 1
            code = self.console.p.returncode
            self.findings.append({"t": self.rel(), "check": "crash", "detail": f"the console exited ({code})", "lasted": 0})
            self.say(f"CRASH: console exited {code}")
            self.restart_console(expect_recovery=False)

    def run(self):
        self.timers = []
        self.deck = []
        self.decks = 0
        self.load_button_cues()
        self.setup()
        if not self.console_ready():
            raise SystemExit("soak: the console did not come up")
        threading.Thread(target=self.browse_loop, daemon=True).start()
        for _ in range(self.a.devices):
            self.add_device()
        # let the console reach QLab and the mixer before anything is counted
        time.sleep(5)
        self.t0 = now()
        for k in self.back:
            self.back[k] = now()
        end = self.t0 + self.a.seconds
        quiet = self.a.seconds - min(30, self.a.seconds * 0.15)  # no new faults near the end
        next_press = now()
        next_check = now()
        # Faults fill the run up to its quiet end: every kind at least once in the 3-minute form.
        fault_every = self.a.fault_every or max(10.0, min(60.0, (quiet - 10) / max(1, len(self.a.faults))))
        next_fault = now() + 10
        next_cmd = now() + 1
        next_save = now() + self.rng.uniform(5, 20)
        next_churn = now() + self.rng.uniform(10, 40)
        next_mixer_side = now() + 2
        next_pulse_side = now() + 7
        while now() < end:
            t = now()
            self.run_timers()
            self.watch_console()
            if self.console_ready():
                self.poll_messages()
            if t >= next_check:
                next_check = t + 1
                self.query_standins()
                self.sample()
                time.sleep(0.1)
                self.check()
                self.settle_presses()
                self.settle_commands()
            if t >= next_press and self.console_ready():
                next_press = t + self.rng.expovariate(self.a.rate)
                self.press_something()
            if t >= next_cmd:
                next_cmd = t + self.rng.expovariate(self.a.device_rate)
                self.device_command()
            if t >= next_mixer_side:
                next_mixer_side = t + self.rng.uniform(3, 9)
                p = self.mixer_proc()
                fid = self.rng.choice(FADERS)
                if self.mixer_kind == "xair" and p.alive() and "mixer" not in self.down:
                    p.send(f"set {XAIR_ADDR[fid]}fader {self.rng.uniform(0.05, 0.95):.3f}")
                elif p.alive() and "mixer" not in self.down:
                    p.send(f"set {SC_ADDR[fid]}.mix {self.rng.uniform(0.05, 0.95):.3f}")
            if t >= next_pulse_side:
                next_pulse_side = t + self.rng.uniform(10, 30)
                self.pactl("set-sink-volume", "@DEFAULT_SINK@", f"{self.rng.randint(20, 100)}%")
            if t >= next_save and self.console_ready():
                next_save = t + self.rng.uniform(20, 60)
                self.save()
            if t >= next_churn:
                next_churn = t + self.rng.uniform(20, 60)
                if self.rng.random() < 0.5 or len(self.devices) >= self.a.devices + 2:
                    self.remove_device()
                else:
                    self.add_device()
            if t >= next_fault and self.rel() < quiet and self.a.faults:
                next_fault = t + fault_every * self.rng.uniform(0.7, 1.0)
                if not self.deck:
                    # every kind once, in a seeded order, then again; the console is killed in
                    # the first round only, so its memory is watched over one long life
                    self.deck = [f for f in self.a.faults if f != "console_kill" or not self.decks]
                    self.rng.shuffle(self.deck)
                    self.decks += 1
                self.fault(self.deck.pop())
            time.sleep(0.05)
        # the end: nothing new; what is pending gets its time to settle
        self.say("winding down")
        for _, fn in sorted(self.timers, key=lambda x: x[0]):
            fn()
        self.timers = []
        end = now() + self.a.press_timeout + 1
        while now() < end:
            self.watch_console()
            if self.console_ready():
                self.poll_messages()
            self.query_standins()
            self.sample()
            time.sleep(0.2)
            self.check()
            self.settle_presses()
            self.settle_commands()
            if all(p["outcome"] for p in self.presses) and all(c["outcome"] for c in self.commands.values()):
                if now() > end - self.a.press_timeout + self.a.bound + 1:
                    break
            time.sleep(0.8)
        for p in self.presses:
            if not p["outcome"]:
                p["outcome"] = "lost"
        for c in self.commands.values():
            if not c["outcome"]:
                c["outcome"] = "lost"

    def shutdown(self):
        self.stopping = True
        self.expected_exit = True
        if self.console:
            self.console.stop(30)
        for d in self.devices:
            d["proc"].stop(3)
        for p in (getattr(self, x, None) for x in ("qlab", "xair", "sc", "avahi", "pulse")):
            if p:
                p.stop(5)
        for p in (getattr(self, x, None) for x in ("dbus", "ns", "xvfb")):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # ---- report ----
    def report(self):
        presses = self.presses
        cut = [x for x in list(self.commands.values()) + self.presses if x["outcome"] in ("withdrawn", "cut off")]
        cmds = [c for c in self.commands.values() if c["outcome"] not in ("withdrawn", "cut off")]
        presses = [p for p in presses if p["outcome"] != "cut off"]
        sent = len(presses) + len(cmds)
        answered = sum(1 for x in presses + cmds if x["outcome"] == "answered")
        failed = sum(1 for x in presses + cmds if x["outcome"] == "failed")
        lost = sum(1 for x in presses + cmds if x["outcome"] == "lost")
        rss = [s[1] for s in self.samples]
        rs, re_ = (rss[0], rss[-1]) if rss else (0, 0)
        slope = self.slope()
        cpu = self.cpu()
        lines = []
        lines.append(f"seed {self.a.seed}, {self.a.seconds:.0f} s, {self.a.devices} devices, press rate {self.a.rate}/s, "
                     f"device commands {self.a.device_rate}/s, faults {len(self.faults)}")
        lines.append("")
        lines.append("| | sent | answered | failed with a message | lost |")
        lines.append("|---|---:|---:|---:|---:|")
        kinds = {}
        for p in presses:
            kinds.setdefault("screen: " + p["kind"], []).append(p)
        for c in cmds:
            kinds.setdefault("device: " + c["line"].split()[2], []).append(c)
        for k in sorted(kinds):
            xs = kinds[k]
            lines.append(f"| {k} | {len(xs)} | {sum(x['outcome'] == 'answered' for x in xs)} | "
                         f"{sum(x['outcome'] == 'failed' for x in xs)} | {sum(x['outcome'] == 'lost' for x in xs)} |")
        lines.append(f"| all | {sent} | {answered} | {failed} | {lost} |")
        lines.append("")
        lines.append(f"not counted: {len(cut)} in flight when the console was killed or their device left")
        lines.append("")
        late = [x for x in presses if x["outcome"] == "failed" and x.get("late") is not None]
        lines.append(f"of the screen presses that failed with a message, carried out by QLab later all the same: "
                     f"{len(late)}" + (f" (after {', '.join('%.1f s' % x['late'] for x in late[:8])})" if late else ""))
        lat = sorted(x["latency"] for x in presses if x["outcome"] == "answered" and "latency" in x)
        if lat:
            lines.append(f"screen press to QLab: median {lat[len(lat) // 2] * 1000:.0f} ms, "
                         f"max {lat[-1] * 1000:.0f} ms")
        lines.append(f"faults: {len(self.faults)} ("
                     + ", ".join(f"{k} {sum(f['fault'] == k for f in self.faults)}" for k in self.FAULTS
                                 if any(f['fault'] == k for f in self.faults)) + ")")
        lines.append(f"console restarts: {self.console_restarts}, recovery offered and accepted {self.recoveries} times; "
                     f"crashes: {self.crashes}")
        lines.append(f"saves: {self.saves['attempted']} attempted, {self.saves['succeeded']} succeeded, "
                     f"{self.saves['reported']} reported saved, {self.saves['refused']} refused with a message, "
                     f"{self.saves['false']} reported saved falsely, {self.saves['silent']} silent; show file readable at the end: "
                     f"{'yes' if self.readable(self.show) else 'NO'}")
        lines.append(f"RSS: start {rs:.1f} MB, end {re_:.1f} MB, slope after the console's first 5 minutes "
                     f"{'%.2f MB/h' % slope if slope is not None else 'n/a (its last run lasted under 10 minutes)'}")
        lines.append(f"CPU: {cpu}")
        lines.append("")
        lines.append(f"findings: {len(self.findings)}")
        for f in self.findings:
            lasted = ""
            if "resolved" in f:
                lasted = f" (lasted {f['lasted']:.1f} s)" if f["resolved"] else " (still standing at the end)"
            lines.append(f"  {f['t']:8.1f} s  {f['check']}: {f['detail']}{lasted}")
        lost_items = [x for x in presses if x["outcome"] == "lost"] + [c for c in cmds if c["outcome"] == "lost"]
        for x in lost_items[:20]:
            lines.append(f"  lost at {self.rel(x['t']):8.1f} s: {x.get('label') or x.get('line')} ({x.get('detail', '')})")
        lines.append("")
        lines.append("faults at:")
        for f in self.faults:
            lines.append(f"  {f['t']:8.1f} s  {f['fault']}")
        final = (f"soak: {sent} presses, {answered} answered, {failed} failed with a message, {lost} lost, "
                 f"{len(self.findings)} findings, {self.crashes} crashes, rss {rs:.0f}->{re_:.0f} MB")
        text = "\n".join(lines) + "\n\n" + final + "\n"
        with open(os.path.join(self.out, "report.txt"), "w") as f:
            f.write(text)
        self.plot(os.path.join(self.out, "soak.png"))
        print(text.rstrip("\n").rsplit("\n", 1)[0])
        print(f"report: {self.out}/report.txt, plot: {self.out}/soak.png")
        print(final, flush=True)
        return lost, self.crashes, len(self.findings)

    def cpu(self):
        # CPU share over each console lifetime, from the samples
        if len(self.samples) < 2:
            return "n/a"
        first, last = self.samples[0], self.samples[-1]
        same = [s for s in self.samples if s[3] == last[3]]
        a, b = same[0], same[-1]
        share = (b[2] - a[2]) / max(1e-6, b[0] - a[0]) * 100

        def window(pts):
            return (pts[-1][2] - pts[0][2]) / max(1e-6, pts[-1][0] - pts[0][0]) * 100 if len(pts) > 1 else 0.0
        first = window([x for x in same if x[0] - a[0] <= 300])
        last5 = window([x for x in same if b[0] - x[0] <= 300])
        return (f"{share:.1f}% of one core over the last console run ({b[2] - a[2]:.0f} s of CPU in {b[0] - a[0]:.0f} s); "
                f"{first:.1f}% in its first 5 minutes, {last5:.1f}% in its last 5")

    def slope(self):
        """MB per hour by least squares after the first 5 minutes, within the last console run
        (a restarted console starts small again)."""
        if not self.samples:
            return None
        last = self.samples[-1][3]
        life = [s for s in self.samples if s[3] == last]
        born = life[0][0]
        pts = [(s[0], s[1]) for s in life if s[0] - born > 300]
        if len(pts) < 2 or pts[-1][0] - pts[0][0] < 300:
            return None
        n = len(pts)
        mx = sum(p[0] for p in pts) / n
        my = sum(p[1] for p in pts) / n
        sxx = sum((p[0] - mx) ** 2 for p in pts)
        sxy = sum((p[0] - mx) * (p[1] - my) for p in pts)
        return sxy / sxx * 3600 if sxx else None

    def plot(self, path):
        W, H = 800, 300
        L, R, T, B = 50, 10, 20, 30
        img = [[(255, 255, 255)] * W for _ in range(H)]

        def put(x, y, c):
            if 0 <= x < W and 0 <= y < H:
                img[y][x] = c

        def line(x0, y0, x1, y1, c):
            n = max(abs(x1 - x0), abs(y1 - y0), 1)
            for i in range(n + 1):
                put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)
        span = max(self.a.seconds, self.samples[-1][0] if self.samples else 1)
        rss = [s[1] for s in self.samples] or [0]
        lo, hi = 0, max(rss) * 1.15 + 1
        X = lambda t: L + int((W - L - R) * t / span)
        Y = lambda v: H - B - int((H - T - B) * (v - lo) / (hi - lo))
        # axes and a grid line every tenth of the range
        line(L, T, L, H - B, (0, 0, 0))
        line(L, H - B, W - R, H - B, (0, 0, 0))
        for i in range(1, 11):
            y = Y(lo + (hi - lo) * i / 10)
            for x in range(L, W - R, 4):
                put(x, y, (220, 220, 220))
            self.text(img, 2, y - 3, f"{lo + (hi - lo) * i / 10:.0f}", (0, 0, 0))
        for i in range(0, 11):
            t = span * i / 10
            self.text(img, X(t) - 10, H - B + 6, f"{t / 60:.0f}m" if span >= 600 else f"{t:.0f}s", (0, 0, 0))
        for f in self.faults:
            x = X(f["t"])
            for y in range(H - B - 12, H - B):
                put(x, y, (60, 120, 255))
        for f in self.findings:
            x = X(f["t"])
            for y in range(T, H - B):
                put(x, y, (230, 0, 0))
                put(x + 1, y, (230, 0, 0))
        prev = None
        for s in self.samples:
            p = (X(s[0]), Y(s[1]))
            if prev and s[3] == prev[2]:
                line(prev[0], prev[1], p[0], p[1], (0, 140, 0))
            prev = (p[0], p[1], s[3])
        self.text(img, L + 5, 5, "console RSS MB (green), faults (blue ticks), findings (red lines)", (0, 0, 0))
        raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in img)

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) + \
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)

    # a 3x5 font, enough for numbers and a caption
    FONT = {
        "0": "111101101101111", "1": "010110010010111", "2": "111001111100111", "3": "111001111001111",
        "4": "101101111001001", "5": "111100111001111", "6": "111100111101111", "7": "111001001001001",
        "8": "111101111101111", "9": "111101111001111", ".": "000000000000010", "-": "000000111000000",
        "(": "010100100100010", ")": "010001001001010", ",": "000000000010100", " ": "000000000000000",
    }

    def text(self, img, x, y, s, c):
        for ch in s:
            g = self.FONT.get(ch) or self.FONT.get(ch.upper()) or self.letter(ch)
            for i, bit in enumerate(g):
                if bit == "1":
                    px, py = x + i % 3, y + i // 3
                    if 0 <= py < len(img) and 0 <= px < len(img[0]):
                        img[py][px] = c
            x += 4

    LETTERS = {
        "a": "010101111101101", "b": "110101110101110", "c": "011100100100011", "d": "110101101101110",
        "e": "111100110100111", "f": "111100110100100", "g": "011100101101011", "h": "101101111101101",
        "i": "111010010010111", "j": "001001001101010", "k": "101101110101101", "l": "100100100100111",
        "m": "101111111101101", "n": "110101101101101", "o": "010101101101010", "p": "110101110100100",
        "q": "010101101110011", "r": "110101110101101", "s": "011100010001110", "t": "111010010010010",
        "u": "101101101101111", "v": "101101101101010", "w": "101101111111101", "x": "101101010101101",
        "y": "101101010010010", "z": "111001010100111",
    }

    def letter(self, ch):
        return self.LETTERS.get(ch.lower(), "000000000000000")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--seconds", type=float, default=float(os.environ.get("SOAK_SECONDS", 180)))
    ap.add_argument("--seed", type=int, default=int(os.environ.get("SOAK_SEED", 27)))
    ap.add_argument("--devices", type=int, default=3)
    ap.add_argument("--rate", type=float, default=1.0, help="operator presses a second")
    ap.add_argument("--device-rate", type=float, default=0.5, help="device commands a second, all devices")
    ap.add_argument("--fault-every", type=float, default=None,
                    help="seconds between faults (0.7 to 1 times this); default: each kind once over the run, at least 10")
    ap.add_argument("--faults", default=",".join(Soak.FAULTS))
    ap.add_argument("--bound", type=float, default=5.0, help="seconds a difference may last after the device answers")
    ap.add_argument("--dead-bound", type=float, default=8.0,
                    help="seconds a device that stopped answering may still be shown alive")
    ap.add_argument("--mixer", choices=["xair", "soundcraft"], default="xair", help="the console's first mixer")
    ap.add_argument("--no-switch-mixers", dest="switch_mixers", action="store_false",
                    help="keep the X Air stand-in as the console's mixer across console restarts")
    ap.add_argument("--press-timeout", type=float, default=20.0)
    ap.add_argument("--flood", type=int, default=600, help="datagrams a flooding device sends")
    ap.add_argument("--display", type=int, default=90, help="first X display number to try")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--hook", default=None)
    ap.add_argument("--out", default=None, help="folder for report.txt, soak.png and soak.log (default: BUILD/soak-report)")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    ap.add_argument("--verbose", action="store_true")
    a = ap.parse_args()
    a.faults = [f for f in a.faults.split(",") if f]
    for f in a.faults:
        if f not in Soak.FAULTS:
            ap.error(f"unknown fault {f}; known: {', '.join(Soak.FAULTS)}")
    a.hook = a.hook or os.path.join(a.build, "tools", "soak", "libvantorel_soak_hook.so")
    # What this machine lacks is said, and the run skipped with 77 (scripts/test says so too);
    # a build that lacks something is a failure.
    missing = [t for t in ("Xvfb", "xdotool", "xmessage", "pulseaudio", "pactl", "dbus-daemon", "avahi-daemon",
                           "avahi-browse", "unshare", "nsenter") if not shutil.which(t)]
    if os.geteuid() != 0:
        print("soak: skipped: needs root (a private mount namespace for Avahi and the read-only show folder)")
        sys.exit(77)
    if missing:
        print(f"soak: skipped: not installed: {' '.join(missing)} (scripts/install-deps installs them)")
        sys.exit(77)
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        print("soak: skipped: this machine refuses a private mount namespace (unshare --mount)")
        sys.exit(77)
    for f in [a.hook] + [os.path.join(a.build, "bin", b) for b in
                         ("Vantorel", "qlab-standin", "xair-standin", "soundcraft-standin", "remote-device")]:
        if not os.path.exists(f):
            ap.error(f"{f} is not built (ninja -C {a.build})")
    s = Soak(a)
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    try:
        s.run()
    except KeyboardInterrupt:
        s.say("interrupted")
    finally:
        s.shutdown()
    lost, crashes, findings = s.report()
    if a.keep:
        print(f"soak: the run's folder is kept: {s.work}")
    else:
        shutil.rmtree(s.work, ignore_errors=True)
    sys.exit(1 if lost or crashes or findings else 0)


if __name__ == "__main__":
    main()
