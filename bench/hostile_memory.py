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
              a route that takes a file;
  mix-1, mix-2, mix-3
              1, 2 or 3 times the program's 4096 connections, of every kind
              in turn: idle after a request, a head stalled after 1000
              bytes, a 64 KiB body stalled before its last byte, a 1 MiB
              upload stalled halfway, a GET /api/state of the 110 MB state
              left unread (after an edit of its own, so that each is of a
              generation of its own; at most UNREAD of them, the rest of the
              last generation), and a slow reader of the same state taking
              1 KiB a second;
  idle-N, head-N, body-N, upload-N, unread-N, slow-N
              1, 2 or 3 times the connections, all of that one kind;
  unread      UNREAD (default 30) rounds of one edit, then one GET /api/state
              of the 110 MB state left unread;
  pinned-heads
              two GET /api/state of the 110 MB state left unread, each after
              an edit of its own (two generations pinned), then HEADS
              (default 3400) connections each stalling a GET head of 1, 4,
              15, 16 or 17 KiB in turn (HEAD_KIB, a comma list, sets the
              sizes); the edits are POST /api/add-institution, each of a
              name of its own, and the state
              is read once every client has closed: how many edits were
              answered 200, refused, and found in the state once.
SCENARIOS picks some of them (all by default). The mixes, the single kinds
and unread run against the 110 MB state of bench_json_state. While
the clients are held, the page (GET /) and GET /api/heartbeat are asked
PROBES times each on fresh connections, and an edit sent as many times: the
slowest answer, how many got none, and whether every edit answered is in the
state and every one unanswered is not. The state is asked again for as long
as the program answers 503 with a Retry-After (STATE_WAIT seconds at most;
past that the edit counts as "state unreadable", not as disagreeing).
For each it prints, as min and median of ROUNDS runs: the resident set
before the clients (idle program), while they are held, the peak (the
kernel's high-water mark), and 5 seconds after every client has closed;
and how many clients were refused (503) or not accepted. The invariant:
what clients make the program hold stays within its 256 MB client memory
plus a fixed base, and returns once they are gone.
"""
import http.client
import os
import re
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
UNREAD = int(os.environ.get("UNREAD", "30"))
HEADS = int(os.environ.get("HEADS", "3400"))
HEAD_KIB = [int(k) for k in os.environ.get("HEAD_KIB", "1,4,15,16,17").split(",")]
PROBES = int(os.environ.get("PROBES", "5"))
# How long an edit's check waits on a state the program says to ask again
# for: the replies hostile clients do not take give it back by their least
# rate's deadline (a minute).
STATE_WAIT = int(os.environ.get("STATE_WAIT", "150"))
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


def post_json(port, path, body, timeout=60):
    """A POST of a JSON body on a connection of its own: the reply's status,
    or None when none came."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(head(port, "POST", path,
                       f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n"
                       "Connection: close\r\n\r\n") + body)
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
        return int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None
    except (OSError, ValueError):
        return None
    finally:
        s.close()


def edit(port, value):
    """Sets the strong-match threshold: a saved edit, and a new state generation.
    The reply's status, or None when none came."""
    return post_json(port, "/api/match-threshold", f'{{"value":{value}}}'.encode())


def unread_state(port):
    """An edit, then a GET /api/state on a socket never read once its reply
    has begun (so that the next edit makes another generation)."""
    edit(port, 60 + len(unread_state.values) % 21)  # never a value the probes set
    unread_state.values.append(1)
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(head(port, "GET", "/api/state", "\r\n"))
    try:
        s.recv(1, socket.MSG_PEEK)
    except OSError:
        pass
    return s


unread_state.values = []


def unread(port):
    unread_state.values.clear()
    socks = [unread_state(port) for _ in range(UNREAD)]
    time.sleep(2)
    return socks, {"refused": refused(socks)}


# The kinds of hostile client, each as the bytes it sends and then holds.
KIND_NAMES = ["idle", "head", "body", "upload", "unread", "slow"]


def kind_payloads(port):
    state = head(port, "GET", "/api/state", "\r\n")
    return {
        "idle": head(port, "POST", "/api/heartbeat", "Content-Length: 65536\r\n\r\n")
        + b"x" * 65536,
        "head": head(port, "GET", "/api/heartbeat", "X-Pad: ") + b"h" * 1000,
        "body": head(port, "POST", "/api/heartbeat", "Content-Length: 65535\r\n\r\n")
        + b"b" * 65534,
        "upload": head(port, "POST", "/api/import-faculty-xlsx",
                       "Content-Type: multipart/form-data; boundary=B\r\n"
                       "Content-Length: 1048576\r\n\r\n") + b"u" * 524288,
        # Past the first UNREAD (an edit each, made apart), unread replies of
        # the last generation.
        "unread": state,
        "slow": state,
    }


def mix(times, kinds):
    def runner(port):
        unread_state.values.clear()
        payloads = kind_payloads(port)
        names = [kinds[i % len(kinds)] for i in range(times * 4096)]
        across = min(UNREAD, names.count("unread"))
        for _ in range(across):
            names.remove("unread")
        across_socks = [unread_state(port) for _ in range(across)]
        socks, pending = send_all_nonblocking(port, [payloads[n] for n in names])
        slow = [s for s, n in zip(socks, names) if n == "slow"]
        for s in slow:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stop = threading.Event()

        def read_slowly():
            while not stop.wait(1):
                for s in slow:
                    try:
                        s.recv(1024, socket.MSG_DONTWAIT)
                    except OSError:
                        pass

        reader = threading.Thread(target=read_slowly)
        reader.start()
        time.sleep(2)
        notes = {"unsent": pending}
        notes.update(probe(port))
        stop.set()
        reader.join()
        return socks + across_socks, notes
    return runner


def stalled_head(port, kib):
    start = head(port, "GET", "/api/heartbeat", "X-Pad: ")
    return start + b"h" * (kib * 1024 - len(start))


def add_institution(port, name):
    """An edit that adds an institution of that name: the reply's status, or
    None when none came."""
    url = f"https://{name.lower().replace(' ', '-')}.example.edu"
    return post_json(port, "/api/add-institution", f'{{"name":"{name}","url":"{url}"}}'.encode())


def pinned_heads(port):
    """Two pinned generations and stalled heads of every size; edits sent
    meanwhile are looked for in the state once every client has closed."""
    unread_state.values.clear()
    pinned = [unread_state(port) for _ in range(2)]
    socks, pending = send_all_nonblocking(
        port, [stalled_head(port, HEAD_KIB[i % len(HEAD_KIB)]) for i in range(HEADS)])
    time.sleep(2)  # the program reads what was sent
    page, beat, statuses = [], [], {}
    tag = f"{time.monotonic_ns() % 1000000:06d}"
    for i in range(PROBES):
        page.append(timed_get(port, "/"))
        beat.append(timed_get(port, "/api/heartbeat"))
        name = f"Probe {tag} {i}"
        statuses[name] = add_institution(port, name)

    def applied():
        status, body = hs.get(port, "/api/state", 300)
        found = {n: body.count(f'"name":"{n}"'.encode()) for n in statuses}
        answered = [n for n, st in statuses.items() if st == 200]
        return {"edits 200": len(answered),
                "edits refused": sum(st == 503 for st in statuses.values()),
                "200 found once": sum(found[n] == 1 for n in answered),
                "others found": sum(found[n] for n in statuses if n not in answered)}

    slowest = lambda xs: max((x for x in xs if x is not None), default=float("nan"))
    notes = {"unsent": pending, "refused": refused(socks),
             "page s": round(slowest(page), 3), "beat s": round(slowest(beat), 3),
             "unanswered": page.count(None) + beat.count(None), "after close": applied}
    return pinned + socks, notes


def timed_get(port, path, timeout=60):
    t0 = time.monotonic()
    try:
        status, _ = hs.get(port, path, timeout)
        return time.monotonic() - t0 if status == 200 else None
    except OSError:
        return None


def threshold(port, within=STATE_WAIT):
    """The saved threshold, asked again as often as the program says to come
    back (503 and Retry-After, while hostile clients fill its memory); None
    when the state could not be read in time."""
    end = time.monotonic() + within
    while True:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        try:
            conn.request("GET", "/api/state")
            reply = conn.getresponse()
            body = reply.read()
            status, retry = reply.status, reply.getheader("Retry-After")
        except OSError:
            status, retry, body = None, "1", b""
        finally:
            conn.close()
        if status == 200:
            m = re.search(rb'"strongMatchThreshold":(\d+)', body)
            return int(m.group(1)) if m else None
        if status not in (503, None) or time.monotonic() >= end:
            return None
        time.sleep(min(float(retry or 1), max(0.0, end - time.monotonic())))


def probe(port):
    """The page and the heartbeat asked on fresh connections, and edits: the
    slowest answer, how many went unanswered, and whether each edit's reply
    agrees with the state."""
    page, beat, disagree, unanswered, unreadable = [], [], 0, 0, 0
    for i in range(PROBES):
        page.append(timed_get(port, "/"))
        beat.append(timed_get(port, "/api/heartbeat"))
        value = 41 + i
        status = edit(port, value)
        saved = threshold(port)
        unanswered += status != 200
        if saved is None:
            unreadable += 1
        else:
            disagree += (status == 200) != (saved == value)
    slowest = lambda xs: max((x for x in xs if x is not None), default=float("nan"))
    return {"page s": round(slowest(page), 3), "beat s": round(slowest(beat), 3),
            "unanswered": page.count(None) + beat.count(None) + unanswered,
            "edits disagreeing": disagree, "state unreadable": unreadable}


RUNNERS = {"stalled": stalled, "idle": idle, "many-parts": many_parts, "unread": unread,
           "pinned-heads": pinned_heads}
for times in (1, 2, 3):
    RUNNERS[f"mix-{times}"] = mix(times, KIND_NAMES)
    for kind in KIND_NAMES:
        RUNNERS[f"{kind}-{times}"] = mix(times, [kind])
BIG_STATE = set(RUNNERS) - {"stalled", "idle", "many-parts"}
SCENARIOS = os.environ.get("SCENARIOS", ",".join(RUNNERS)).split(",")


def run(work, name, scenario, big):
    p = hs.Program(work, name, big if scenario in BIG_STATE else None)
    try:
        p.start()
        port = p.wait_port()
        while True:
            try:
                hs.get(port, "/api/progress", 120)
                break
            except OSError:
                time.sleep(0.01)
        if scenario in BIG_STATE:
            hs.get(port, "/api/state", 120)  # the reply is built once before the clients come
        time.sleep(2)  # start-up tasks settle
        pid = p.proc.pid
        before = memory_mib(pid, "VmRSS")
        socks, notes = RUNNERS[scenario](port)
        held = memory_mib(pid, "VmRSS")
        for s in socks:
            s.close()
        time.sleep(AFTER_CLOSE)
        after = memory_mib(pid, "VmRSS")
        if "after close" in notes:
            notes.update(notes.pop("after close")())
        return {"before": before, "held": held, "peak": memory_mib(pid, "VmHWM"),
                "after": after, "notes": notes}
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
        big = hs.saved_big_state(work) if BIG_STATE & set(SCENARIOS) else None
        for scenario in SCENARIOS:
            runs = [run(work, f"{scenario}-{r}", scenario, big) for r in range(ROUNDS)]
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
