#!/usr/bin/env bash
# Receive throughput through a pty and the reader's CPU per MB: this library's asynchronous
# reader beside Debian's python3-serial reading the same stream, then the CPU an idle open
# asynchronous port costs over ten seconds (the reader blocks, so it should be none).
#   bench/receive_vs_pyserial.sh [megabytes]     BUILD=<build dir> PYTHON=<python with pyserial>
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-64}
build=${BUILD:-build/default}
python=${PYTHON:-/usr/bin/python3}

if [[ ! -f $build/build.ninja ]]; then
    cmake --preset default
fi
cmake --build "$build" --target receive_throughput
bin=$build/bench/receive_throughput

echo "Receiving $megabytes MB through a pty, sent at full speed:"
"$bin" comms "$megabytes"
"$bin" reader "$megabytes" "$python" bench/pyserial_reader.py
echo
"$bin" idle 10
