#!/usr/bin/env python3
"""Resident memory of the program under clients that hold what they send.

   bench/hostile_memory.py [BUILD_DIR] [ROUNDS]      (default build-bench, 5)

Each scenario runs against a fresh program with an empty data folder, on
CPUS as bench/http_serving.py sets it; the clients are raw sockets of this
script:
  stalled     STALLED (default 4000) connections each announce a body of
              64 KiB - 1 to /api/heartbeat and send all of it but the last
              byte, then wait;
  idle        IDLE (default 4000) connections each POST a 64 KiB body to
              /api/heartbeat, read the reply and stay open;
  many-parts  four clients at once each send a 64 MiB multipart body of
              empty parts ("\\r\\n\\r\\n\\r\\n--B", 9 bytes each) to
              /api/heartbeat, and four more to the faculty workbook import,
              a route that takes a file.
For each it prints, as min and median of ROUNDS runs: the resident set
before the clients (idle program), while they are held, the peak (the
kernel's high-water mark), and 5 seconds after every client has closed;
and how many clients were refused (503) or not accepted. The invariant:
what clients make the program hold stays within its 256 MB client memory
plus a fixed base, and returns once they are gone.
"""
import os
import resource
import selectors
import socket
import statistics
import sys
import threading
import time
import tempfile
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_serving as hs  # noqa: E402  (the program runner and its settings)

ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
STALLED = int(os.environ.get("STALLED", "4000"))
IDLE = int(os.environ.get("IDLE", "4000"))
SCENARIOS = os.environ.get("SCENARIOS", "stalled,idle,many-parts").split(",")
AFTER_CLOSE = 5  # seconds


def memory_mib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def head(port, method, path, extra=""):
    return (f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{extra}").encode()


def send_all_nonblocking(port, payloads, seconds=30):
    """Connects one socket per payload and sends it, all at once; returns the
    sockets and how many did not get all their bytes out in time."""
    sel = selectors.DefaultSelector()
    socks = []
    for payload in payloads:
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        socks.append(s)
        sel.register(s, selectors.EVENT_WRITE, [s, memoryview(payload), 0])
    pending = len(payloads)
    end = time.monotonic() + seconds
    while pending and time.monotonic() < end:
        for key, _ in sel.select(timeout=0.5):
            s, view, off = key.data
            try:
                off += s.send(view[off:off + 65536])
            except BlockingIOError:
                continue
            except OSError:
                off = len(view)
            key.data[2] = off
            if off == len(view):
                sel.unregister(s)
                pending -= 1
    sel.close()
    return socks, pending


def refused(socks):
    """How many sockets got a 503 reply."""
    count = 0
    for s in socks:
        try:
            data = s.recv(64, socket.MSG_DONTWAIT)
        except OSError:
            continue
        count += data.startswith(b"HTTP/1.1 503")
    return count


def stalled(port):
    body = b"x" * (65535 - 1)
    payload = head(port, "POST", "/api/heartbeat", "Content-Length: 65535\r\n\r\n") + body
    socks, pending = send_all_nonblocking(port, [payload] * STALLED)
    time.sleep(2)  # the program reads what was sent
    return socks, {"refused": refused(socks), "unsent": pending}


def idle(port):
    payload = head(port, "POST", "/api/heartbeat", "Content-Length: 65536\r\n\r\n") + b"x" * 65536
    socks = []
    for _ in range(IDLE):
        s = socket.create_connection(("127.0.0.1", port), timeout=60)
        s.sendall(payload)
        reply = b""
        while b"\r\n\r\n" not in reply or not reply.endswith(b"}\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
        socks.append(s)
    return socks, {}


def many_parts(port):
    parts = (64 * 1024 * 1024 - 7) // 9
    body = b"--B" + b"\r\n\r\n\r\n--B" * parts + b"--\r\n"
    extra = f"Content-Type: multipart/form-data; boundary=B\r\nContent-Length: {len(body)}\r\n\r\n"
    statuses = []

    def post(path):
        s = socket.create_connection(("127.0.0.1", port), timeout=600)
        try:
            s.sendall(head(port, "POST", path, extra))
            s.sendall(body)
            status = s.recv(4096).split(b"\r\n", 1)[0].decode(errors="replace")
        except OSError as e:
            status = type(e).__name__
        finally:
            s.close()
        statuses.append(f"{path} {status.removeprefix('HTTP/1.1 ')}")

    threads = [threading.Thread(target=post, args=(p,))
               for p in ["/api/heartbeat"] * 4 + ["/api/import-faculty-xlsx"] * 4]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return [], {"replies": {r: statuses.count(r) for r in sorted(set(statuses))}}


RUNNERS = {"stalled": stalled, "idle": idle, "many-parts": many_parts}


def run(work, name, scenario):
    p = hs.Program(work, name)
    try:
        p.start()
        port = p.wait_port()
        while True:
            try:
                hs.get(port, "/api/progress")
                break
            except OSError:
                time.sleep(0.01)
        time.sleep(2)  # start-up tasks settle
        pid = p.proc.pid
        before = memory_mib(pid, "VmRSS")
        socks, notes = RUNNERS[scenario](port)
        held = memory_mib(pid, "VmRSS")
        for s in socks:
            s.close()
        time.sleep(AFTER_CLOSE)
        return {"before": before, "held": held, "peak": memory_mib(pid, "VmHWM"),
                "after": memory_mib(pid, "VmRSS"), "notes": notes}
    finally:
        p.stop()


def main():
    if not os.path.exists(hs.BINARY):
        sys.exit(f"missing {hs.BINARY}")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    work = tempfile.mkdtemp(prefix="orvanta-hostile-")
    print(f"{hs.BINARY}; {ROUNDS} round(s); program on cores {hs.CPUS}; "
          f"load average {os.getloadavg()[0]:.1f}")
    try:
        for scenario in SCENARIOS:
            runs = [run(work, f"{scenario}-{r}", scenario) for r in range(ROUNDS)]
            cells = []
            for key in ("before", "held", "peak", "after"):
                values = [r[key] for r in runs]
                cells.append(f"{key} {min(values):6.0f} / {statistics.median(values):6.0f}")
            print(f"{scenario:<10} MiB min / median: " + "  ".join(cells) +
                  f"  {runs[-1]['notes']}")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
