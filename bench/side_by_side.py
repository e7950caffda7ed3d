#!/usr/bin/env python3
"""Serial stacks side by side on a pty: this library (synchronous and asynchronous) against a
plain termios read loop (the floor), the floor of a reader-thread design (floor2-*: a reader
thread doing blocking reads into a mutex-guarded ring of 4 or 64 KiB, with and without
back-pressure, and floor2-*-poll, whose reader waits in poll() so that a close can stop it
without a signal) and the peers Asio, Qt's serial port, python3-serial and libserialport,
whichever are built or installed.

Every measurement runs in a fresh pty with a far end (far_end) sending, echoing or staying
quiet; the stacks take turns in a rotating order within each round, and each figure is the
median over the rounds. CPU and context switches are each peer process's whole (getrusage,
all threads); costs per MiB are per MiB of the stream sent, including bytes a ring threw away
after reading them, and throughput counts the bytes delivered. System calls are counted in a separate run of the bulk and echo scenarios in
every round, so the counting does not slow the timed runs: `perf stat` counts the
raw_syscalls:sys_enter tracepoint over the peer and all its threads, switched on when the peer
is ready and off when its result arrives (needs perf and the rights to trace, e.g. root).
Figures are printed with their ratio to the floor, to the design's floor (floor2-4k, the
library's default ring) and to each peer, followed by the library's goals.

libserialport opens only ports the system lists as serial devices, which a pty is not: its
peer runs in a private mount namespace (unshare, as root) where /dev is a small tmpfs holding
just the pty bound over a serial device's name, with modem_line_shim preloaded to answer the
modem-line requests a pty refuses. It is left out with a note where that cannot be done.

A speed-up is measured against the library as it was, in the same interleaved rounds: build
the bench of the earlier version elsewhere (git worktree add /tmp/base <commit>, then configure
and build its native_peers and far_end) and pass --baseline /tmp/base/build. Every library
stack chosen then runs a second time from that build as <stack>@base, and each figure also
gets its ratio to comms-async@base.

  bench/side_by_side.py [--rounds N] [--build DIR] [--stacks a,b] [--scenarios a,b]
                        [--python PATH] [--no-syscalls] [--baseline DIR]
"""
import argparse
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Every stack and the program that runs it: "native" stacks are native_peers' own.
STACKS = [
    ("floor", "native"),
    ("floor2-4k", "native"),
    ("floor2-64k", "native"),
    ("floor2-4k-bp", "native"),
    ("floor2-64k-bp", "native"),
    # The same floors with a reader that a close can stop without a signal: it waits in poll()
    # on the port and an eventfd, then reads, as a library's reader must.
    ("floor2-4k-poll", "native"),
    ("floor2-4k-bp-poll", "native"),
    ("comms-sync", "native"),
    ("comms-async", "native"),
    # Runs once native_peers has it: the library with its ring's back-pressure on.
    ("comms-async-bp", "native"),
    ("asio", "native"),
    ("qt", "qt"),
    ("pyserial", "python"),
    ("libserialport", "libserialport"),
]
ALL_STACKS = [name for name, _ in STACKS]
PEERS = ["asio", "qt", "pyserial", "libserialport"]
FLOOR = "floor"
DESIGN_FLOOR = "floor2-4k"
STOPPABLE_FLOOR = "floor2-4k-poll"
# The library's goals are set against the two-thread floor of the same ring and overrun rule.
GOAL_PAIRS = [("comms-async", "floor2-4k"), ("comms-async-bp", "floor2-4k-bp")]
# The same goals against the floors whose reader waits as the library's must: not the goals'
# bar, but they tell what the wait costs from what the library adds.
STOPPABLE_PAIRS = [("comms-async", "floor2-4k-poll"), ("comms-async-bp", "floor2-4k-bp-poll")]
# comms-async's context switches per round trip when the goals were set, on another machine
# under load; not to get worse. With --baseline the earlier build's own count on this machine
# in the same rounds is the bar instead, as the count depends on where the kernel puts threads.
SWITCHES_PER_ROUND_TRIP_BEFORE = 2.08
SCENARIOS = ["bulk", "echo", "line", "idle", "open"]
COUNTED_SCENARIOS = ["bulk", "echo"]
LINE_RATE = 11520
COM_NUMBER = 200

# Run by unshare in a new mount namespace: /dev becomes a tmpfs holding only the pty, bound
# over the serial device name libserialport accepts. The pty is first bound onto a file
# outside /dev, as /dev/pts is hidden once the tmpfs is mounted.
NAMESPACE_SCRIPT = """set -e
slave=$1 stash=$2 name=$3 shim=$4
shift 4
mount --bind "$slave" "$stash"
mount -t tmpfs -o size=64k,mode=755 side-by-side-dev /dev
: >"/dev/$name"
mount --bind "$stash" "/dev/$name"
LD_PRELOAD="$shim" exec "$@"
"""


BASE = "@base"
LIBRARY_STACKS = ["comms-sync", "comms-async", "comms-async-bp"]


def plain_name(stack):
    """The stack's own name: a baseline twin runs the same stack from the baseline build."""
    return stack[:-len(BASE)] if stack.endswith(BASE) else stack


def bench_dir(stack, args):
    return os.path.join(args.baseline if stack.endswith(BASE) else args.build, "bench")


def program_kind(stack):
    kind = dict(STACKS).get(plain_name(stack))
    if stack.endswith(BASE) and plain_name(stack) not in LIBRARY_STACKS:
        return None
    return kind


def serial_device_name():
    """A tty name the system lists as a serial device (libserialport looks it up in sysfs)."""
    try:
        names = os.listdir("/sys/class/tty")
    except OSError:
        return None
    for pattern in (r"ttyS\d+", r"tty\d+"):
        found = sorted((n for n in names if re.fullmatch(pattern, n)),
                       key=lambda n: int(re.sub(r"\D", "", n)))
        if found:
            return found[0]
    return None


def peer_command(stack, scenario, slave_path, stash, args):
    """The peer's command line for one run, with the port's path as that peer sees it."""
    kind = program_kind(stack)
    bench = bench_dir(stack, args)
    if kind == "native":
        return [os.path.join(bench, "native_peers"), plain_name(stack), scenario, slave_path]
    if kind == "qt":
        return [os.path.join(bench, "qt_peer"), scenario, slave_path]
    if kind == "python":
        return [args.python, os.path.join(HERE, "pyserial_peer.py"), scenario, slave_path]
    if kind == "libserialport":
        name = serial_device_name()
        return (["unshare", "--mount", "--propagation", "private", "sh", "-c", NAMESPACE_SCRIPT,
                 "sh", slave_path, stash, name, os.path.join(bench, "libmodem_line_shim.so")]
                + [os.path.join(bench, "libserialport_peer"), scenario, f"/dev/{name}"])
    raise ValueError(stack)


def left_out(stack, args):
    """Why the stack cannot run here, or None when it can."""
    kind = program_kind(stack)
    if stack.endswith(BASE) and not args.baseline:
        return "needs --baseline"
    bench = bench_dir(stack, args)
    if kind is None:
        return "unknown stack"
    if kind == "python":
        found = subprocess.run([args.python, "-c", "import serial"],
                               capture_output=True).returncode == 0
        return None if found else "python3-serial not installed"
    program = {"native": "native_peers", "qt": "qt_peer",
               "libserialport": "libserialport_peer"}[kind]
    if not os.access(os.path.join(bench, program), os.X_OK):
        return f"{program} not built"
    if kind == "native":
        # Built only with the stacks whose headers were found.
        probe = subprocess.run([os.path.join(bench, program), plain_name(stack), "probe"],
                               capture_output=True, text=True)
        return "not built into native_peers" if "unknown stack" in probe.stderr else None
    if kind == "libserialport":
        if not os.path.exists(os.path.join(bench, "libmodem_line_shim.so")):
            return "modem_line_shim not built"
        if os.geteuid() != 0:
            return "needs root for its private mount namespace"
        if serial_device_name() is None:
            return "no serial device name in /sys/class/tty to bind the pty over"
        if shutil.which("unshare") is None:
            return "unshare not found"
        probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                "mount -t tmpfs probe /mnt"], capture_output=True, text=True)
        if probe.returncode != 0:
            return f"no private mount namespace here ({probe.stderr.strip()})"
    return None


def syscall_counting_problem():
    """Why system calls cannot be counted here, or None."""
    if shutil.which("perf") is None:
        return "perf not found"
    probe = subprocess.run(["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "--", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0 or "raw_syscalls" not in probe.stderr:
        return f"perf cannot count system calls ({probe.stderr.strip()[:200]})"
    return None


class SyscallCounter:
    """perf stat over a peer, started and stopped through its control fifos."""

    def __init__(self, directory):
        self.output = os.path.join(directory, "perf-out")
        control, ack = os.path.join(directory, "perf-ctl"), os.path.join(directory, "perf-ack")
        os.mkfifo(control)
        os.mkfifo(ack)
        # Read-write, so opening does not wait for perf to open the other end.
        self.control = os.open(control, os.O_RDWR)
        self.ack = os.open(ack, os.O_RDWR)
        self.prefix = ["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-o", self.output,
                       "--control", f"fifo:{control},{ack}", "--delay", "-1", "--"]

    def command(self, command):
        return self.prefix + command

    def switch(self, on, process):
        """Switches counting on or off. A peer that ends right after its result can take perf
        with it before the switch is read; its count then runs to the peer's end, which adds
        only the port's closing."""
        os.write(self.control, b"enable\n" if on else b"disable\n")
        give_up = time.monotonic() + 10
        while time.monotonic() < give_up:
            ready, _, _ = select.select([self.ack], [], [], 0.05)
            if ready:
                os.read(self.ack, 64)
                return
            if process.poll() is not None:
                return
        raise TimeoutError("perf did not answer")

    def count(self):
        with open(self.output) as out:
            for line in out:
                fields = line.strip().split(",")
                if len(fields) > 2 and fields[2].startswith("raw_syscalls:sys_enter"):
                    return float(fields[0])
        raise ValueError("perf printed no count")

    def close(self):
        os.close(self.control)
        os.close(self.ack)


def read_line(stream, seconds):
    ready, _, _ = select.select([stream], [], [], seconds)
    if not ready:
        raise TimeoutError("no answer from the peer")
    return stream.readline()


def measure(stack, scenario, args, count_syscalls=False):
    """One run of one stack in one scenario on a new pty; the peer's figures as a dict (with
    "syscalls" when counting)."""
    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    ports = tempfile.mkdtemp(prefix="side-by-side-")
    os.symlink(slave_path, os.path.join(ports, f"COM{COM_NUMBER}"))
    stash = os.path.join(ports, "pty")
    open(stash, "w").close()
    env = dict(os.environ, COMMS_PORTS_DIR=ports)
    role, parameter = {
        "bulk": ("bulk", str(args.bulk_bytes)),
        "echo": ("echo", str(args.echo_rounds)),
        "line": ("line", str(LINE_RATE)),
        "idle": ("quiet", ""),
        "open": ("quiet", ""),
    }[scenario]
    peer_parameter = {
        "bulk": str(args.bulk_bytes),
        "echo": str(args.echo_rounds),
        "line": str(args.line_seconds),
        "idle": str(args.idle_seconds),
        "open": "",
    }[scenario]
    counter = SyscallCounter(ports) if count_syscalls else None
    command = peer_command(stack, scenario, slave_path, stash, args) + (
        [peer_parameter] if peer_parameter else [])
    if counter:
        command = counter.command(command)
    far = subprocess.Popen([os.path.join(args.build, "bench", "far_end"), role, str(master)]
                           + ([parameter] if parameter else []),
                           stdin=subprocess.PIPE, pass_fds=(master,), text=True)
    peer = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                            stderr=subprocess.PIPE if counter else None, env=env, text=True)
    try:
        line = read_line(peer.stdout, 30)
        if line.strip() != "ready":
            raise RuntimeError(f"{stack} {scenario}: {line.strip() or 'no start'}")
        os.close(slave)
        slave = -1
        if counter:
            counter.switch(True, peer)
        far.stdin.write("go\n")
        far.stdin.flush()
        line = read_line(peer.stdout, 180)
        if counter:
            counter.switch(False, peer)
        if not line.startswith("result "):
            raise RuntimeError(f"{stack} {scenario}: {line.strip() or 'no result'}")
        result = {k: float(v) for k, v in (f.split("=") for f in line.split()[1:])}
    finally:
        far.stdin.close()
        for process in (peer, far):
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        peer.stdout.close()
        if counter:
            # perf's own notes on switching are left out; the peer's messages are passed on.
            for text in peer.stderr.read().splitlines():
                if not re.fullmatch(r"Events (en|dis)abled", text.strip()):
                    print(text, file=sys.stderr)
            peer.stderr.close()
            counter.close()
        os.close(master)
        if slave >= 0:
            os.close(slave)
    try:
        if counter:
            result["syscalls"] = counter.count()
    finally:
        shutil.rmtree(ports, ignore_errors=True)
    return result


def echo_rounds_run(r):
    """Round trips in the counted window, the warm-up included (the counter runs from ready)."""
    return r["rounds"] + r.get("warmup", 0)


MIB = 2**20


def stream_mib(r):
    """The whole stream: a ring's overrun throws bytes away only after they were read, so a
    stack that loses some has still done the work for all of them."""
    return (r["bytes"] + r["lost"]) / MIB

BULK_MBS = "bulk receive, MB/s"
CPU_MIB = "CPU per MiB of the stream, ms"
RTT = "4-byte round trip p50, us"
CPU_RTT = "CPU per round trip, us"
SWITCHES_RTT = "context switches per round trip"
PREEMPTED_RTT = "  of which preemptions (involuntary), per round trip"
LINE_CPU = f"CPU at {LINE_RATE} B/s, ms per s"
IDLE_SWITCHES = "idle open port: context switches per s (1 per period is the sleep itself)"
WAIT_SWITCHES = "waiting read: context switches per s (1 per period is the wait itself)"
SYSCALLS_MIB = "system calls per MiB of the stream"
SYSCALLS_RTT = "system calls per round trip"

# (scenario, label, figure from one run's result, lower is better, from the counting runs)
FIGURES = [
    ("bulk", BULK_MBS, lambda r: r["bytes"] / r["seconds"] / 1e6, False, False),
    ("bulk", CPU_MIB, lambda r: r["cpu_ms"] / stream_mib(r), True, False),
    ("bulk", "bytes lost of the stream", lambda r: r["lost"], True, False),
    ("bulk", SYSCALLS_MIB, lambda r: r["syscalls"] / stream_mib(r), True, True),
    ("echo", RTT, lambda r: r["p50_us"], True, False),
    ("echo", CPU_RTT, lambda r: r["cpu_ms"] * 1e3 / r["rounds"], True, False),
    ("echo", SWITCHES_RTT, lambda r: r["switches"] / r["rounds"], True, False),
    ("echo", PREEMPTED_RTT, lambda r: r["preempted"] / r["rounds"] if "preempted" in r else None,
     True, False),
    ("echo", SYSCALLS_RTT, lambda r: r["syscalls"] / echo_rounds_run(r), True, True),
    ("line", LINE_CPU, lambda r: r["cpu_ms"] / r["seconds"], True, False),
    ("line", "context switches at the line rate, per s",
     lambda r: r["switches"] / r["seconds"], True, False),
    ("idle", IDLE_SWITCHES, lambda r: r["idle_switches"] / r["seconds"], True, False),
    ("idle", "idle open port: CPU, ms per s", lambda r: r["idle_cpu_ms"] / r["seconds"], True,
     False),
    ("idle", WAIT_SWITCHES, lambda r: r["wait_switches"] / r["seconds"], True, False),
    ("open", "open + close, ms", lambda r: r["seconds"] * 1e3 / r["rounds"], True, False),
    ("open", "CPU per open + close, ms", lambda r: r["cpu_ms"] / r["rounds"], True, False),
]


def ratio(a, b):
    if a is None or b is None:
        return "-"
    if b == 0:
        return "-" if a == 0 else "inf"
    return f"{a / b:.2f}"


def load_text():
    one, five, fifteen = os.getloadavg()
    return f"load average {one:.2f}, {five:.2f}, {fifteen:.2f} on {os.cpu_count()} CPUs"


def print_figures(stacks, runs, counts, scenarios, rounds):
    """Prints every figure with its ratios; the medians by (stack, label)."""
    medians = {}
    peers = [p for p in PEERS if p in stacks]
    optional = [STOPPABLE_FLOOR] + peers + ["comms-async" + BASE]
    columns = [FLOOR, DESIGN_FLOOR] + [c for c in optional if c in stacks]
    for scenario, label, figure, _, counted in FIGURES:
        if scenario not in scenarios:
            continue
        source = counts if counted else runs
        for stack in stacks:
            values = [v for v in (figure(r) for r in source.get((stack, scenario), []))
                      if v is not None]
            if values:
                medians[(stack, label)] = statistics.median(values)
        if not any((stack, label) in medians for stack in stacks):
            continue
        print(f"\n{label} (median of {rounds})")
        print(f"  {'stack':<18}{'value':>11}" + "".join(f"{'x ' + c:>{max(9, len(c) + 4)}}"
                                                       for c in columns))
        for stack in stacks:
            value = medians.get((stack, label))
            if value is None:
                continue
            row = f"  {stack:<18}{value:>11.2f}"
            for c in columns:
                row += f"{ratio(value, medians.get((c, label))):>{max(9, len(c) + 4)}}"
            print(row)
    return medians


def print_losses(stacks, runs, rounds):
    print(f"\nbytes lost per bulk round (of {rounds} rounds)")
    print(f"  {'stack':<18}{'median':>11}{'most':>11}{'rounds with loss':>18}")
    for stack in stacks:
        lost = [r["lost"] for r in runs.get((stack, "bulk"), [])]
        if not lost:
            continue
        hit = sum(1 for n in lost if n > 0)
        print(f"  {stack:<18}{statistics.median(lost):>11.0f}{max(lost):>11.0f}"
              f"{f'{hit} of {len(lost)}':>18}")


def goals_against_peers(get, peers, idle_seconds):
    """The asynchronous mode's first goals: against the single-thread floor and the peers."""

    def best_peer(label, lower=True):
        values = [get(p, label) for p in peers if get(p, label) is not None]
        return (min(values) if lower else max(values)) if values else None

    goals = []
    a, b = get("comms-async", CPU_MIB), best_peer(CPU_MIB)
    if a is not None and b:
        goals.append((f"receive CPU per MiB <= 1.3x best peer's: {a / b:.2f}x", a <= 1.3 * b))
    a, b = get("comms-async", BULK_MBS), get(FLOOR, BULK_MBS)
    if a is not None and b:
        goals.append((f"receive throughput >= 0.8x the floor's: {a / b:.2f}x", a >= 0.8 * b))
    a, b = get("comms-async", RTT), get("comms-sync", RTT)
    if a is not None and b:
        goals.append((f"round trip p50 <= 1.3x synchronous: {a / b:.2f}x", a <= 1.3 * b))
        goals.append((f"ring read returns within ~100 us of the bytes: {a - b:+.0f} us against "
                      "synchronous", a - b <= 100))
    a = get("comms-async", SWITCHES_RTT)
    if a is not None:
        goals.append((f"at most 2 context switches per round trip: {a:.2f}", a <= 2))
    a, b = get("comms-async", LINE_CPU), best_peer(LINE_CPU)
    if a is not None and b:
        goals.append((f"CPU at the line rate <= 1.5x best peer's: {a / b:.2f}x", a <= 1.5 * b))
    for label, what in ((IDLE_SWITCHES, "idle port"), (WAIT_SWITCHES, "waiting ring read")):
        a = get("comms-async", label)
        if a is not None:
            extra = a * idle_seconds - 1
            goals.append((f"{what} wakes 0 times beyond its own sleep: {max(extra, 0):.1f} in "
                          f"{idle_seconds:g} s", extra <= 0.5))
    return goals


def goals_against_design_floor(get, library, floor, idle_seconds):
    """The library against the two-thread floor of the same ring."""
    goals = []
    for label, most in ((CPU_MIB, 1.1), (CPU_RTT, 1.1), (SYSCALLS_MIB, 1.25),
                        (SYSCALLS_RTT, 1.25)):
        a, b = get(library, label), get(floor, label)
        if a is not None and b:
            goals.append((f"{label} <= {most}x {floor}'s: {a:.2f} against {b:.2f}, "
                          f"{a / b:.2f}x", a <= most * b))
    a, b = get(library, BULK_MBS), get(floor, BULK_MBS)
    if a is not None and b:
        goals.append((f"{BULK_MBS} >= 0.9x {floor}'s: {a:.2f} against {b:.2f}, {a / b:.2f}x",
                      a >= 0.9 * b))
    a, b = get(library, SWITCHES_RTT), get(floor, SWITCHES_RTT)
    before, what = get(library + BASE, SWITCHES_RTT), f"{library}{BASE}'s"
    if before is None:
        # A baseline older than lossless receive: the library as it was is the bar.
        before, what = get("comms-async" + BASE, SWITCHES_RTT), f"comms-async{BASE}'s"
    if before is None:
        before, what = SWITCHES_PER_ROUND_TRIP_BEFORE, "the recorded"
    if a is not None:
        # Counts are whole switches per round trip give or take a few hundredths.
        goals.append((f"{SWITCHES_RTT} no more than before ({what} {before:.2f}): "
                      f"{a:.2f} ({ratio(a, b)}x {floor}'s)", a <= before + 0.05))
    for label, what in ((IDLE_SWITCHES, "idle port"), (WAIT_SWITCHES, "waiting ring read")):
        a = get(library, label)
        if a is not None:
            extra = a * idle_seconds - 1
            goals.append((f"{what} wake-ups beyond its own sleep, as before (0): "
                          f"{max(extra, 0):.1f} in {idle_seconds:g} s", extra <= 0.5))
    return goals


def print_goals(title, goals):
    if not goals:
        return
    print(f"\n{title}")
    for text, met in goals:
        print(f"  [{'met' if met else 'NOT met'}] {text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--python", default="/usr/bin/python3",
                        help="the Python with python3-serial (Debian's by default)")
    parser.add_argument("--stacks", default=",".join(ALL_STACKS))
    parser.add_argument("--scenarios", default=",".join(SCENARIOS))
    parser.add_argument("--bulk-bytes", type=int, default=16 << 20)
    parser.add_argument("--echo-rounds", type=int, default=2000)
    parser.add_argument("--line-seconds", type=float, default=3.0)
    parser.add_argument("--idle-seconds", type=float, default=2.0)
    parser.add_argument("--no-syscalls", action="store_true",
                        help="leave out the runs that count system calls")
    parser.add_argument("--baseline", metavar="DIR",
                        help="another version's build: its library stacks run beside these")
    args = parser.parse_args()

    chosen = args.stacks.split(",")
    if args.baseline:
        twins = [s + BASE for s in chosen if s in LIBRARY_STACKS and s + BASE not in chosen]
        chosen += twins
    stacks = []
    for stack in chosen:
        reason = left_out(stack, args)
        if reason is None:
            stacks.append(stack)
        else:
            print(f"(left out: {stack}, {reason})")
    if not stacks:
        return 1
    scenarios = args.scenarios.split(",")
    counted = [] if args.no_syscalls else [c for c in scenarios if c in COUNTED_SCENARIOS]
    if counted:
        problem = syscall_counting_problem()
        if problem:
            print(f"(system calls not counted: {problem})")
            counted = []
    print(f"start: {load_text()}")
    runs = {}
    counts = {}
    for round_number in range(args.rounds):
        for scenario in scenarios:
            # A different stack goes first in every round, so drift hits none of them alone.
            shift = round_number % len(stacks)
            for stack in stacks[shift:] + stacks[:shift]:
                passes = [(runs, False)] + ([(counts, True)] if scenario in counted else [])
                for store, counting in passes:
                    try:
                        store.setdefault((stack, scenario), []).append(
                            measure(stack, scenario, args, counting))
                    except (RuntimeError, TimeoutError, KeyError, ValueError, OSError) as error:
                        what = " (counting system calls)" if counting else ""
                        print(f"round {round_number + 1}: {stack} {scenario}{what} failed: "
                              f"{error}", file=sys.stderr)
        print(f"round {round_number + 1} of {args.rounds} done ({load_text()})", file=sys.stderr)
    print(f"end: {load_text()}")

    medians = print_figures(stacks, runs, counts, scenarios, args.rounds)
    if "bulk" in scenarios:
        print_losses(stacks, runs, args.rounds)

    def get(stack, label):
        return medians.get((stack, label))

    peers = [p for p in PEERS if p in stacks]
    print_goals("Goals for the asynchronous mode (one run, ratios of medians):",
                goals_against_peers(get, peers, args.idle_seconds))
    for library, floor in GOAL_PAIRS:
        if library in stacks and floor in stacks:
            print_goals(f"Goals for {library} against the two-thread floor {floor} (ratios of "
                        "medians; time ratios within about 40% are noise on a loaded machine):",
                        goals_against_design_floor(get, library, floor, args.idle_seconds))
    for library, floor in STOPPABLE_PAIRS:
        if library in stacks and floor in stacks:
            print_goals(f"The same for {library} against {floor}, whose reader a close can "
                        "stop without a signal (for comparison, not the goals' bar):",
                        goals_against_design_floor(get, library, floor, args.idle_seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
