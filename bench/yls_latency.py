#!/usr/bin/env python3
"""Latency of the language server: from a change sent to the new diagnostics received, for a
generated 5,000-line source (bench/gen_source.cpp), with yls pinned to one core.

    bench/yls_latency.py [BUILD] [--lines N] [--changes N] [--cpu C]

BUILD is a build directory with yls and yol_gen (default build-bench, else build). Each change
alternately puts an undefined name into a line and takes it out again, so every change gives
new diagnostics; the time is measured from the write of the didChange notification to the read
of the publishDiagnostics that answers it. Then a burst of changes written back to back shows
the coalescing: how many assemblies the burst took and how long after its last change the
final diagnostics came. A measuring tool, not a test: it fails only when the server does."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "yls"))
from lsp_client import Client, file_uri  # noqa: E402


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?")
    parser.add_argument("--lines", type=int, default=5000)
    parser.add_argument("--changes", type=int, default=60)
    parser.add_argument("--cpu", type=int, default=0)
    args = parser.parse_args()
    build = os.path.abspath(args.build) if args.build else next(b for b in (os.path.join(repo, "build-bench"), os.path.join(repo, "build"))
                               if os.path.exists(os.path.join(b, "yls")))
    work = tempfile.mkdtemp(prefix="yls-bench-")
    source = subprocess.run([os.path.join(build, "yol_gen"), str(args.lines), "1"],
                            capture_output=True, check=True).stdout.decode("latin-1")
    path = os.path.join(work, "big.yol")
    with open(path, "w", encoding="latin-1") as f:
        f.write(source)
    lines = source.split("\n")
    # A line in the middle: an instruction whose first operand is a register.
    target = next(i for i in range(len(lines) // 2, len(lines))
                  if lines[i].startswith("       MOV  R"))
    original = lines[target]
    broken = original.replace("MOV  R", "MOV  @NOSUCHNAME,R", 1)

    client = Client(os.path.join(build, "yls"), cwd=work)
    try:
        os.sched_setaffinity(client.process.pid, {args.cpu})
    except (AttributeError, OSError):
        pass
    client.initialize(work, options={"instructions": "99000"})
    client.open(path, source)
    uri = file_uri(path)
    first = client.diagnostics().get(uri, [])
    if first:
        sys.exit(f"the generated source has messages: {first[:3]}")

    def wait_for(count_before):
        while True:
            message = client.read_message(30)
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                return message["params"]["diagnostics"]

    def change(text, version):
        client.change(path, [{"range": {"start": {"line": target, "character": 0},
                                        "end": {"line": target, "character": len(lines[target])}},
                              "text": text}], version)
        lines[target] = text

    latencies = []
    version = 2
    for n in range(args.changes):
        text = broken if n % 2 == 0 else original
        start = time.perf_counter()
        change(text, version)
        diagnostics = wait_for(0)
        latencies.append((time.perf_counter() - start) * 1000)
        if bool(diagnostics) != (text == broken):
            sys.exit("the diagnostics do not answer the change")
        version += 1
    if lines[target] != original:
        change(original, version)
        wait_for(0)
        version += 1

    # A burst: changes written back to back, faster than they can be assembled one by one.
    burst = 40
    start = time.perf_counter()
    for n in range(burst):
        change(broken if n % 2 == 0 else original, version)
        version += 1
    sent = time.perf_counter()
    change(broken, version)
    publishes = 0
    while True:
        diagnostics = wait_for(0)
        publishes += 1
        if diagnostics and lines[target] == broken:
            # The last change's diagnostics (the error line) arrived: nothing more is pending.
            done = time.perf_counter()
            break
    client.request("shutdown")
    client.notify("exit")

    latencies.sort()
    print(f"yls diagnostics latency, {args.lines}-line source, one core (CPU {args.cpu}), "
          f"{args.changes} changes:")
    print(f"  min {latencies[0]:.1f} ms, median {statistics.median(latencies):.1f} ms, "
          f"90th percentile {latencies[int(len(latencies) * 0.9) - 1]:.1f} ms, max {latencies[-1]:.1f} ms")
    print(f"  burst of {burst + 1} changes written in {(sent - start) * 1000:.1f} ms: "
          f"{publishes} diagnostics publications, the last {(done - sent) * 1000:.1f} ms after the last change")


if __name__ == "__main__":
    main()
