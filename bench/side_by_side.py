#!/usr/bin/env python3
"""Serial stacks side by side on a pty: this library (synchronous and asynchronous) against a
plain termios read loop (the floor) and the peers Asio, Qt's serial port and python3-serial,
whichever are built or installed. (libserialport refuses to open a pseudo-terminal.)

Every measurement runs in a fresh pty with a far end (far_end) sending, echoing or staying
quiet; the stacks take turns in a rotating order within each round, and each figure is the
median over the rounds. CPU and context switches are each peer process's whole (getrusage,
all threads). Figures are printed with their ratio to the floor and to each peer, followed by
the library's goals.

  bench/side_by_side.py [--rounds N] [--build DIR] [--stacks a,b] [--scenarios a,b]
                        [--python PATH]
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEERS = ["asio", "qt", "pyserial"]
ALL_STACKS = ["floor", "comms-sync", "comms-async"] + PEERS
SCENARIOS = ["bulk", "echo", "line", "idle", "open"]
LINE_RATE = 11520
COM_NUMBER = 200


def stack_command(stack, build, python):
    native = os.path.join(build, "bench", "native_peers")
    if stack in ("floor", "comms-sync", "comms-async", "asio"):
        return [native, stack]
    if stack == "qt":
        return [os.path.join(build, "bench", "qt_peer")]
    if stack == "pyserial":
        return [python, os.path.join(HERE, "pyserial_peer.py")]
    raise ValueError(stack)


def available(stack, build, python):
    command = stack_command(stack, build, python)
    if stack == "pyserial":
        return subprocess.run([python, "-c", "import serial"],
                              capture_output=True).returncode == 0
    if not os.access(command[0], os.X_OK):
        return False
    if stack == "asio":
        # Built only when the peer's headers were found.
        probe = subprocess.run(command + ["probe"], capture_output=True, text=True)
        return "unknown stack" not in probe.stderr
    return True


def read_line(stream, seconds):
    ready, _, _ = select.select([stream], [], [], seconds)
    if not ready:
        raise TimeoutError("no answer from the peer")
    return stream.readline()


def measure(stack, scenario, args):
    """One run of one stack in one scenario on a new pty; the peer's figures as a dict."""
    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    ports = tempfile.mkdtemp(prefix="side-by-side-")
    os.symlink(slave_path, os.path.join(ports, f"COM{COM_NUMBER}"))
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
    far = subprocess.Popen([os.path.join(args.build, "bench", "far_end"), role, str(master)]
                           + ([parameter] if parameter else []),
                           stdin=subprocess.PIPE, pass_fds=(master,), text=True)
    peer = subprocess.Popen(stack_command(stack, args.build, args.python) + [scenario, slave_path]
                            + ([peer_parameter] if peer_parameter else []),
                            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env, text=True)
    try:
        line = read_line(peer.stdout, 30)
        if line.strip() != "ready":
            raise RuntimeError(f"{stack} {scenario}: {line.strip() or 'no start'}")
        os.close(slave)
        slave = -1
        far.stdin.write("go\n")
        far.stdin.flush()
        line = read_line(peer.stdout, 180)
        if not line.startswith("result "):
            raise RuntimeError(f"{stack} {scenario}: {line.strip() or 'no result'}")
        return {k: float(v) for k, v in (f.split("=") for f in line.split()[1:])}
    finally:
        far.stdin.close()
        for process in (peer, far):
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        peer.stdout.close()
        os.close(master)
        if slave >= 0:
            os.close(slave)
        shutil.rmtree(ports, ignore_errors=True)


# (scenario, label, figure from one run's result, lower is better)
FIGURES = [
    ("bulk", "bulk receive, MB/s", lambda r: r["bytes"] / r["seconds"] / 1e6, False),
    ("bulk", "CPU per MiB received, ms", lambda r: r["cpu_ms"] / (r["bytes"] / 2**20), True),
    ("bulk", "bytes lost of the stream", lambda r: r["lost"], True),
    ("echo", "4-byte round trip p50, us", lambda r: r["p50_us"], True),
    ("echo", "CPU per round trip, us", lambda r: r["cpu_ms"] * 1e3 / r["rounds"], True),
    ("echo", "context switches per round trip", lambda r: r["switches"] / r["rounds"], True),
    ("line", f"CPU at {LINE_RATE} B/s, ms per s", lambda r: r["cpu_ms"] / r["seconds"], True),
    ("line", "context switches at the line rate, per s",
     lambda r: r["switches"] / r["seconds"], True),
    ("idle", "idle open port: context switches per s (1 per period is the sleep itself)",
     lambda r: r["idle_switches"] / r["seconds"], True),
    ("idle", "idle open port: CPU, ms per s", lambda r: r["idle_cpu_ms"] / r["seconds"], True),
    ("idle", "waiting read: context switches per s (1 per period is the wait itself)",
     lambda r: r["wait_switches"] / r["seconds"], True),
    ("open", "open + close, ms", lambda r: r["seconds"] * 1e3 / r["rounds"], True),
    ("open", "CPU per open + close, ms", lambda r: r["cpu_ms"] / r["rounds"], True),
]


def ratio(a, b):
    if b == 0:
        return "-" if a == 0 else "inf"
    return f"{a / b:.2f}"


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
    args = parser.parse_args()

    stacks = []
    for stack in args.stacks.split(","):
        if available(stack, args.build, args.python):
            stacks.append(stack)
        else:
            print(f"(left out: {stack}, not built or not installed)")
    scenarios = args.scenarios.split(",")
    runs = {(s, c): [] for s in stacks for c in scenarios}
    for round_number in range(args.rounds):
        for scenario in scenarios:
            # A different stack goes first in every round, so drift hits none of them alone.
            shift = round_number % len(stacks)
            for stack in stacks[shift:] + stacks[:shift]:
                try:
                    runs[(stack, scenario)].append(measure(stack, scenario, args))
                except (RuntimeError, TimeoutError, KeyError, ValueError) as error:
                    print(f"round {round_number + 1}: {stack} {scenario} failed: {error}",
                          file=sys.stderr)
        print(f"round {round_number + 1} of {args.rounds} done", file=sys.stderr)

    medians = {}
    peers = [p for p in PEERS if p in stacks]
    for scenario, label, figure, lower in FIGURES:
        if scenario not in scenarios:
            continue
        print(f"\n{label} (median of {args.rounds})")
        header = f"  {'stack':<14}{'value':>11}{'x floor':>9}" + "".join(
            f"{'x ' + p:>16}" for p in peers)
        print(header)
        for stack in stacks:
            values = [figure(r) for r in runs[(stack, scenario)]]
            if not values:
                continue
            medians[(stack, label)] = statistics.median(values)
        for stack in stacks:
            if (stack, label) not in medians:
                continue
            value = medians[(stack, label)]
            row = f"  {stack:<14}{value:>11.2f}"
            floor = medians.get(("floor", label))
            row += f"{ratio(value, floor) if floor is not None else '-':>9}"
            for p in peers:
                other = medians.get((p, label))
                row += f"{ratio(value, other) if other is not None else '-':>16}"
            print(row)

    def get(stack, label):
        return medians.get((stack, label))

    def best_peer(label, lower=True):
        values = [get(p, label) for p in peers if get(p, label) is not None]
        return (min(values) if lower else max(values)) if values else None

    print("\nGoals for the asynchronous mode (one run, ratios of medians):")
    goals = []
    cpu_mib = "CPU per MiB received, ms"
    mbs = "bulk receive, MB/s"
    rtt = "4-byte round trip p50, us"
    line_cpu = f"CPU at {LINE_RATE} B/s, ms per s"
    idle_sw = FIGURES[8][1]
    wait_sw = FIGURES[10][1]
    a, b = get("comms-async", cpu_mib), best_peer(cpu_mib)
    if a is not None and b:
        goals.append((f"receive CPU per MiB <= 1.3x best peer's: {a / b:.2f}x", a <= 1.3 * b))
    a, b = get("comms-async", mbs), get("floor", mbs)
    if a is not None and b:
        goals.append((f"receive throughput >= 0.8x the floor's: {a / b:.2f}x", a >= 0.8 * b))
    a, b = get("comms-async", rtt), get("comms-sync", rtt)
    if a is not None and b:
        goals.append((f"round trip p50 <= 1.3x synchronous: {a / b:.2f}x", a <= 1.3 * b))
        goals.append((f"ring read returns within ~100 us of the bytes: {a - b:+.0f} us against "
                      "synchronous", a - b <= 100))
    a = get("comms-async", "context switches per round trip")
    if a is not None:
        goals.append((f"at most 2 context switches per round trip: {a:.2f}", a <= 2))
    a, b = get("comms-async", line_cpu), best_peer(line_cpu)
    if a is not None and b:
        goals.append((f"CPU at the line rate <= 1.5x best peer's: {a / b:.2f}x", a <= 1.5 * b))
    for label, what in ((idle_sw, "idle port"), (wait_sw, "waiting ring read")):
        a = get("comms-async", label)
        if a is not None:
            extra = a * args.idle_seconds - 1
            goals.append((f"{what} wakes 0 times beyond its own sleep: {max(extra, 0):.1f} in "
                          f"{args.idle_seconds:g} s", extra <= 0.5))
    for text, met in goals:
        print(f"  [{'met' if met else 'NOT met'}] {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
