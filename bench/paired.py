#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Paired timing of two commands: A (ours) and B (the peer) run in turn,
A B A B ..., after one warm-up run each; the ratio A/B is taken pair by pair,
so that a drift of the machine's speed during the runs moves both alike.
Prints one table row:
  measure|peer|A median ms|B median ms|ratio median|ratio min|ratio max|A peak MiB|B peak MiB|tree

  paired.py [--runs N] --measure NAME --peer-name NAME --tree TREE --ours 'CMD' --peer 'CMD'

Each command is one string run by /bin/sh (so pipes and redirections work);
its output and its messages are thrown away (a failing run stops the
measure and names the command). The peak is the largest resident size of the
process the shell runs it as (a command run with exec keeps the shell's
process), as GNU time reports it: time's own few MiB are the floor.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

PEAK = tempfile.NamedTemporaryFile(prefix="paired-peak.", delete=False).name


def run(command):
    start = time.perf_counter()
    argv = ["time", "-f", "%M", "-o", PEAK, "sh", "-c", "exec " + command]
    pid = os.posix_spawn("/usr/bin/time", argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed ({os.waitstatus_to_exitcode(status)}): {command}")
    with open(PEAK) as f:
        kib = int(f.read().split()[-1])
    return seconds, kib / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--measure", required=True)
    parser.add_argument("--peer-name", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--ours", required=True)
    parser.add_argument("--peer", required=True)
    args = parser.parse_args()
    run(args.ours)
    run(args.peer)
    ours, peer, ratios, ours_peak, peer_peak = [], [], [], [], []
    for _ in range(args.runs):
        a, a_peak = run(args.ours)
        b, b_peak = run(args.peer)
        ours.append(a)
        peer.append(b)
        ratios.append(a / b)
        ours_peak.append(a_peak)
        peer_peak.append(b_peak)
    print("%s|%s|%.1f|%.1f|%.2f|%.2f|%.2f|%.1f|%.1f|%s" % (
        args.measure, args.peer_name, 1000 * statistics.median(ours), 1000 * statistics.median(peer),
        statistics.median(ratios), min(ratios), max(ratios), max(ours_peak), max(peer_peak),
        args.tree))


if __name__ == "__main__":
    try:
        main()
    finally:
        os.unlink(PEAK)
