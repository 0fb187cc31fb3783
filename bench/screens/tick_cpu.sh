#!/usr/bin/env bash
# CPU of the real program while it sits on the QLab page with three cues running and the 1 s
# poll going: the QLab stand-in plays the demo show, Vantorel opens the demo show (no mixer
# configured), three long cues are started through the stand-in's socket, and after a settling
# time the program's utime+stime (all threads, /proc/<pid>/stat) and its threads' run time
# (/proc/<pid>/task/*/schedstat, nanoseconds) are read over the measuring window, then each
# thread of the program and of the stand-in that ran in the window.
#
#   DISPLAY=:216 bench/screens/tick_cpu.sh [build-dir] [seconds] [show.vtl]
#
# Needs a display (an Xvfb of your own); all traffic stays on 127.0.0.1 and a private runtime
# folder; a private PulseAudio daemon is started when pulseaudio is installed. Prints the window,
# the CPU in % of one core from both sources, and one line per thread that ran.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
seconds="${2:-60}"
show="${3:-resources/demo/demo-show.vtl}"
settle="${VANTOREL_BENCH_SETTLE:-15}"
[ -n "${DISPLAY:-}" ] || { echo "tick_cpu: set DISPLAY to an X server of your own (Xvfb)" >&2; exit 2; }

home="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$home/Documents" && chmod 700 "$XDG_RUNTIME_DIR"
cp "$show" "$home/Documents/show.vtl"

# A sound server of its own, as an operator's machine has one: without it the system-audio
# backend keeps retrying its connection, which would dwarf what is measured here.
if command -v pulseaudio >/dev/null; then
  mkdir -p "$home/pulse"
  HOME="$home/pulse" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PULSE_RUNTIME_PATH="$home/pulse/run" PULSE_STATE_PATH="$home/pulse/state" \
    DBUS_SESSION_BUS_ADDRESS=disabled: pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --log-target=stderr --log-level=error \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$home/pulse/native" \
    --load="module-null-sink sink_name=bench sink_properties=device.description=Bench" 2>"$home/pulse.log" &
  pids+=($!)
  export PULSE_SERVER="unix:$home/pulse/native"
  for _ in $(seq 100); do [ -S "$home/pulse/native" ] && break; sleep 0.1; done
fi

osc_port="$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$build/bin/qlab-standin" --show tools/qlab-standin/demo-show.json --osc-port "$osc_port" > "$home/standin.log" &
standin=$!
pids+=("$standin")
for _ in $(seq 100); do grep -q '^ready' "$home/standin.log" && break; sleep 0.1; done
grep -q '^ready' "$home/standin.log" || { echo "tick_cpu: the stand-in did not start" >&2; cat "$home/standin.log" >&2; exit 1; }

"$build/bin/Vantorel" "$home/Documents/show.vtl" > "$home/vantorel.log" 2>&1 &
program=$!
pids=("$program" "${pids[@]}")
sleep 5

# Three cues of the demo workspace that run longer than the measurement (185 s, 300 s, 1200 s),
# started as the bridge would start them (VANTOREL_BENCH_CUES="" starts none, for comparison).
python3 - "$XDG_RUNTIME_DIR/vantorel-qlab-standin.socket" ${VANTOREL_BENCH_CUES-3 6 A_7-b} <<'PY'
import json, socket, sys
ws = "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11"
if len(sys.argv) < 3:
    sys.exit(0)
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
f = s.makefile("rwb")
for cue in sys.argv[2:]:
    script = "\n".join(['tell application id "com.figure53.QLab.5"',
                        '  set targetWorkspace to first workspace whose unique id is "%s"' % ws,
                        '  tell targetWorkspace', '    start cue "%s"' % cue, '  end tell', 'end tell'])
    f.write((json.dumps({"script": script}) + "\n").encode()); f.flush()
    answer = json.loads(f.readline())
    if "result" not in answer:
        sys.exit("could not start cue %s: %s" % (cue, answer))
PY
sleep "$settle"

ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }
runtime() { cat /proc/"$program"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s}'; }
# One line per thread of both programs: process, thread id, name, run time (ns), times it ran.
threads() {
  for pid in "$program" "$standin"; do
    for task in /proc/"$pid"/task/*; do
      read -r run _ slices < "$task/schedstat" 2>/dev/null || continue
      printf '%s\t%s\t%s\t%s\t%s\n' "$1$pid" "${task##*/}" "$(cat "$task/comm" 2>/dev/null)" "$run" "$slices"
    done
  done
}
hz="$(getconf CLK_TCK)"
threads "" > "$home/threads0"
t0="$(ticks)"; r0="$(runtime)"; w0="$(date +%s.%N)"
sleep "$seconds"
t1="$(ticks)"; r1="$(runtime)"; w1="$(date +%s.%N)"
threads "" > "$home/threads1"
kill -0 "$program" 2>/dev/null || { echo "tick_cpu: the program ended early" >&2; cat "$home/vantorel.log" >&2; exit 1; }
if [ -n "${VANTOREL_BENCH_SHOT:-}" ]; then import -window root "$VANTOREL_BENCH_SHOT"; fi
python3 - "$t0" "$t1" "$r0" "$r1" "$w0" "$w1" "$hz" "$home/threads0" "$home/threads1" "$program" <<'PY'
import sys
t0, t1, r0, r1 = (int(x) for x in sys.argv[1:5]); w0, w1 = float(sys.argv[5]), float(sys.argv[6]); hz = int(sys.argv[7])
wall = w1 - w0
print("window %.1f s   stat utime+stime %.3f %% of a core (%d ticks)   schedstat %.3f %% of a core" %
      (wall, 100.0 * (t1 - t0) / hz / wall, t1 - t0, 100.0 * (r1 - r0) / 1e9 / wall))
def load(path):
    rows = {}
    for line in open(path):
        pid, tid, name, run, slices = line.rstrip("\n").split("\t")
        rows[(pid, tid)] = (name, int(run), int(slices))
    return rows
before, after = load(sys.argv[8]), load(sys.argv[9])
# Threads that ran in the window, busiest first: where the poll's time goes in both programs.
rows = []
for key, (name, run, slices) in after.items():
    run0, slices0 = before.get(key, (name, 0, 0))[1:]
    if run - run0 > 0:
        rows.append((run - run0, slices - slices0, key, name))
for run, slices, (pid, tid), name in sorted(rows, reverse=True):
    who = "Vantorel" if pid == sys.argv[10] else "stand-in"
    print("  %-8s %-7s %-16s %.4f %% of a core   %5.1f wakes/s   %6.1f us per wake" %
          (who, tid, name, 100.0 * run / 1e9 / wall, slices / wall, run / 1e3 / max(slices, 1)))
PY
