#!/usr/bin/env python3
"""What a Python user would do instead of the library: pexpect over the CLI socket.

Connects once, waits for the known prompt, then times commands with sendline/expect_exact.
Usage: pexpect_peer.py SOCKET PROMPT FIGURE... where FIGURE is NAME=COMMAND:COUNT:BYTES
(BYTES: the reply length to check), or "memory=BYTES" for the peak resident size of one reply.
Prints one JSON object: {"NAME": seconds per command, "memory": bytes above the baseline}.
"""
import json
import socket
import sys
import time

import pexpect.fdpexpect


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    return status_kib("VmRSS")


def main():
    path, prompt = sys.argv[1], sys.argv[2].encode().decode("unicode_escape").encode()
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(path)
    child = pexpect.fdpexpect.fdspawn(sock.fileno(), timeout=30, maxread=65536)
    child.expect_exact(prompt)
    results = {}
    for figure in sys.argv[3:]:
        name, value = figure.split("=", 1)
        if name == "memory":
            size = int(value)
            baseline = reset_peak()
            child.sendline("reply %d" % size)
            child.expect_exact(prompt)
            reply = child.before
            if len(reply) != size:
                raise SystemExit("pexpect: reply of %d bytes, expected %d" % (len(reply), size))
            results["memory"] = (status_kib("VmHWM") - baseline) * 1024
            del reply
            continue
        command, count, size = value.rsplit(":", 2)
        count, size = int(count), int(size)
        start = time.perf_counter()
        for _ in range(count):
            child.sendline(command)
            child.expect_exact(prompt)
            if len(child.before) != size:
                raise SystemExit("pexpect: reply of %d bytes, expected %d" % (len(child.before), size))
        results[name] = (time.perf_counter() - start) / count
    print(json.dumps(results))


if __name__ == "__main__":
    main()
