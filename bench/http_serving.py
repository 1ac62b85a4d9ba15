#!/usr/bin/env python3
"""Serving speed of the program beside nginx (one worker) serving the same bytes.

   bench/http_serving.py [BUILD_DIR] [ROUNDS]      (default build-bench, 5)

Every figure is taken ROUNDS times with the program and its anchor
interleaved, and printed as min and median with their ratios:
  - GET /api/state (the reply of an empty data folder) over keep-alive with
    wrk at 1 and 32 connections (requests/s);
  - 64 clients without keep-alive: requests/s, p99 latency, and the growth of
    the kernel's listen-queue overflow counter (nstat, system-wide);
  - GET / (the page) and GET /api/state of the 110 MB state of
    bench_json_state, over keep-alive at 1 and 4 connections;
  - start-up: from spawning the process to the end of the first /api/state
    reply, with an empty data folder (against nginx's start and first reply
    of the same bytes) and with the 110 MB state (against a fresh process
    reading that file into memory, and one parsing it with simdjson's DOM);
    the state file is one the program already saved, so a start that finds
    nothing to repair saves nothing (checked);
  - slow clients: 500 connections that each send a request line and Host,
    then one header byte a second (opened again whenever the program closes
    one), while GET /api/progress is asked every 25 ms on a fresh
    connection: p99 and worst latency, and how many gave no reply in 2 s.
PARTS (default small,large,startup,slow) picks which of the four blocks run.
Servers run on CPUS (default 2,3), wrk on WRK_CPUS (default 4,5): pick a pair
of cores other work leaves free. Outside services point at a closed local
port, so nothing leaves the machine.

Run as root with unshare and ip at hand, the whole run moves into a network
namespace of its own: the program's preferred port is then free (a copy of
the program left on it elsewhere would hold every start in its instance
check) and the listen-overflow counter counts this run's sockets only.
"""
import http.client
import multiprocessing
import os
import re
import selectors
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, sys.argv[1] if len(sys.argv) > 1 else "build-bench")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
CPUS = os.environ.get("CPUS", "2,3")
WRK_CPUS = os.environ.get("WRK_CPUS", "4,5")
PARTS = os.environ.get("PARTS", "small,large,startup,slow").split(",")
BINARY = os.path.join(BUILD, "orvanta")
STATE_BENCH = os.path.join(BUILD, "bench", "bench_json_state")
SERVICES = open(os.path.join(ROOT, "src", "core", "services.cpp")).read()


def program_environment(home):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "TZ": "America/Chicago"}
    for name in set(re.findall(r'\{"([A-Z_]+)",', SERVICES)):
        env["ORVANTA_URL_" + name] = "http://127.0.0.1:9"  # closed: nothing leaves the machine
    return env


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, path="/api/state", timeout=30):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request("GET", path)
        reply = conn.getresponse()
        return reply.status, reply.read()
    finally:
        conn.close()


class Program:
    """A copy of the binary in a folder of its own; its data folder is beside it."""

    def __init__(self, work, name, state_file=None):
        self.folder = os.path.join(work, name)
        os.makedirs(self.folder)
        self.exe = os.path.join(self.folder, "orvanta")
        shutil.copy(BINARY, self.exe)
        self.data = os.path.join(self.folder, "orvanta_data")
        if state_file:
            os.makedirs(self.data)
            shutil.copy(state_file, os.path.join(self.data, "state.json"))
        self.proc = None
        self.port = 0

    def start(self):
        self.proc = subprocess.Popen(["taskset", "-c", CPUS, self.exe, "--no-browser"],
                                     env=program_environment(self.folder),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_port(self, deadline=120):
        runtime = os.path.join(self.data, "runtime_url.txt")
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            try:
                url = open(runtime).read()
                if url.startswith("http://127.0.0.1:"):
                    self.port = int(url.rstrip("/\n").rsplit(":", 1)[1])
                    return self.port
            except (FileNotFoundError, ValueError):
                pass
            time.sleep(0.001)
        raise RuntimeError("the program did not start")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Nginx:
    """nginx with one worker serving the given bytes as /api/state, and
    optionally the page's bytes as /."""

    def __init__(self, work, body, page=None):
        self.dir = os.path.join(work, "nginx")
        os.makedirs(os.path.join(self.dir, "www", "api"), exist_ok=True)
        with open(os.path.join(self.dir, "www", "api", "state"), "wb") as f:
            f.write(body)
        if page is not None:
            with open(os.path.join(self.dir, "www", "index.html"), "wb") as f:
                f.write(page)
        os.chmod(work, 0o755)
        self.port = free_port()
        self.conf = os.path.join(self.dir, "nginx.conf")
        d = self.dir
        with open(self.conf, "w") as f:
            f.write(f"""worker_processes 1; daemon off; pid {d}/nginx.pid;
error_log {d}/error.log; user root;
events {{ worker_connections 4096; }}
http {{
  access_log off; keepalive_requests 10000000;
  client_body_temp_path {d}/tmp; proxy_temp_path {d}/tmp; fastcgi_temp_path {d}/tmp;
  uwsgi_temp_path {d}/tmp; scgi_temp_path {d}/tmp;
  server {{ listen 127.0.0.1:{self.port}; root {d}/www; default_type application/json; }}
}}
""")
        os.makedirs(os.path.join(d, "tmp"), exist_ok=True)
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(["taskset", "-c", CPUS, "/usr/sbin/nginx", "-c", self.conf],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()


def first_reply_after_spawn(spawn, port_of):
    """Seconds from spawning to the end of the first whole /api/state reply."""
    t0 = time.monotonic()
    spawn()
    port = port_of()
    while True:
        try:
            status, body = get(port)
            if status == 200:
                return time.monotonic() - t0, len(body)
        except OSError:
            pass
        time.sleep(0.001)


def listen_overflows():
    out = subprocess.run(["nstat", "-az", "TcpExtListenOverflows"], capture_output=True,
                         text=True).stdout
    m = re.search(r"TcpExtListenOverflows\s+(\d+)", out)
    return int(m.group(1)) if m else 0


def wrk(port, connections, keep_alive=True, seconds=3, path="/api/state"):
    args = ["taskset", "-c", WRK_CPUS, "wrk", "-t", "1" if connections == 1 else "2",
            "-c", str(connections), "-d", f"{seconds}s", "--latency"]
    if not keep_alive:
        args += ["-H", "Connection: close"]
    before = listen_overflows()
    out = subprocess.run(args + [f"http://127.0.0.1:{port}{path}"], capture_output=True,
                         text=True).stdout
    overflows = listen_overflows() - before
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    scale = {"us": 1e-3, "ms": 1.0, "s": 1e3}[p99.group(2)]
    errors = re.search(r"Socket errors: (.*)", out)
    return {"rate": rate, "p99_ms": float(p99.group(1)) * scale, "overflows": overflows,
            "errors": errors.group(1) if errors else ""}


def summary(name, values, unit, fmt="{:.1f}"):
    return (f"{name:<44} min {fmt.format(min(values))} {unit}, "
            f"median {fmt.format(statistics.median(values))} {unit}")


def ratio_line(name, ours, theirs, target):
    lo = min(ours) / min(theirs)
    med = statistics.median(ours) / statistics.median(theirs)
    return f"{name:<44} {lo:.2f}x (min), {med:.2f}x (median); target {target}"


def in_own_network_namespace():
    if os.environ.get("ORVANTA_BENCH_NETNS") == "1":
        return True
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return False
    os.environ["ORVANTA_BENCH_NETNS"] = "1"
    script = " ".join([sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    os.execvp("unshare", ["unshare", "--net", "sh", "-c", f"ip link set lo up && exec {script}"])


def main():
    print("network namespace: " + ("own" if in_own_network_namespace() else
                                   "shared (listen overflows are system-wide)"))
    for tool in (BINARY, STATE_BENCH, shutil.which("wrk"), "/usr/sbin/nginx"):
        if not tool or not os.path.exists(tool):
            sys.exit(f"missing {tool}: build with -DORVANTA_BENCH=ON and run scripts/install-deps.sh")
    work = tempfile.mkdtemp(prefix="orvanta-http-")
    try:
        run(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(work):
    if "small" in PARTS:
        small_state(work)
    if "large" in PARTS or "startup" in PARTS:
        big = saved_big_state(work)
        if "large" in PARTS:
            large_replies(work, big)
        if "startup" in PARTS:
            startup(work, small_body(work), big)
    if "slow" in PARTS:
        slow_clients(work)


def small_body(work):
    p = Program(work, "small-body")
    p.start()
    try:
        status, body = get(p.wait_port())
        assert status == 200, status
        return body
    finally:
        p.stop()


def small_state(work):
    served = Program(work, "served")
    served.start()
    port = served.wait_port()
    status, body = get(port)
    assert status == 200, status
    nginx = Nginx(work, body)
    nginx.start()
    while True:
        try:
            if get(nginx.port)[0] == 200:
                break
        except OSError:
            time.sleep(0.01)
    print(f"GET /api/state: {len(body)} bytes; {ROUNDS} interleaved rounds")
    cases = [("keep-alive, 1 connection", 1, True), ("keep-alive, 32 connections", 32, True),
             ("no keep-alive, 64 clients", 64, False)]
    figures = {(c[0], who): [] for c in cases for who in ("ours", "nginx")}
    try:
        for _ in range(ROUNDS):
            for name, conns, keep in cases:
                figures[(name, "ours")].append(wrk(port, conns, keep))
                figures[(name, "nginx")].append(wrk(nginx.port, conns, keep))
    finally:
        served.stop()
        nginx.stop()
    targets = {"keep-alive, 1 connection": "at least 0.5x",
               "keep-alive, 32 connections": "at least 0.8x", "no keep-alive, 64 clients": "-"}
    for name, _, _ in cases:
        ours = [f["rate"] for f in figures[(name, "ours")]]
        theirs = [f["rate"] for f in figures[(name, "nginx")]]
        print(summary(f"{name}: program req/s", ours, "req/s", "{:.0f}"))
        print(summary(f"{name}: nginx req/s", theirs, "req/s", "{:.0f}"))
        print(ratio_line(f"{name}: program / nginx", ours, theirs, targets[name]))
        for who in ("ours", "nginx"):
            p99 = [f["p99_ms"] for f in figures[(name, who)]]
            over = [f["overflows"] for f in figures[(name, who)]]
            errs = {f["errors"] for f in figures[(name, who)] if f["errors"]}
            label = "program" if who == "ours" else "nginx"
            print(summary(f"{name}: {label} p99", p99, "ms", "{:.2f}") +
                  f"; listen overflows per run {over}" + (f"; wrk errors {errs}" if errs else ""))


def saved_big_state(work):
    """The synthetic 110 MB state as the program saves it after its first start."""
    dumped = os.path.join(work, "big-dump.json")
    subprocess.run([STATE_BENCH, f"--dump={dumped}"], check=True, stdout=subprocess.DEVNULL)
    p = Program(work, "first-start", dumped)
    first_reply_after_spawn(p.start, p.wait_port)
    p.stop()
    os.remove(dumped)
    return os.path.join(p.data, "state.json")


def wait_for_nginx(nginx, path="/api/state"):
    while True:
        try:
            if get(nginx.port, path)[0] == 200:
                return
        except OSError:
            time.sleep(0.01)


def large_replies(work, big):
    served = Program(work, "large", big)
    served.start()
    port = served.wait_port()
    status, body = get(port)
    assert status == 200, status
    page = get(port, "/")[1]
    nginx = Nginx(tempfile.mkdtemp(dir=work), body, page)
    nginx.start()
    wait_for_nginx(nginx)
    print(f"GET / ({len(page)} bytes) and GET /api/state ({len(body) / 1e6:.0f} MB); "
          f"{ROUNDS} interleaved rounds")
    cases = [("page, 1 connection", "/", 1), ("page, 4 connections", "/", 4),
             ("large state, 1 connection", "/api/state", 1),
             ("large state, 4 connections", "/api/state", 4)]
    figures = {(c[0], who): [] for c in cases for who in ("ours", "nginx")}
    try:
        for _ in range(ROUNDS):
            for name, path, conns in cases:
                figures[(name, "ours")].append(wrk(port, conns, True, 5, path))
                figures[(name, "nginx")].append(wrk(nginx.port, conns, True, 5, path))
    finally:
        served.stop()
        nginx.stop()
    for name, _, _ in cases:
        ours = [f["rate"] for f in figures[(name, "ours")]]
        theirs = [f["rate"] for f in figures[(name, "nginx")]]
        print(summary(f"{name}: program req/s", ours, "req/s", "{:.1f}"))
        print(summary(f"{name}: nginx req/s", theirs, "req/s", "{:.1f}"))
        print(ratio_line(f"{name}: program / nginx", ours, theirs, "at least 0.5x"))


def startup(work, small_body, big):
    empty, nginx_times, loaded, plain, parsed = [], [], [], [], []
    saves = 0
    for r in range(ROUNDS):
        p = Program(work, f"empty-{r}")
        empty.append(first_reply_after_spawn(p.start, p.wait_port)[0])
        p.stop()
        ng = Nginx(tempfile.mkdtemp(dir=work), small_body)
        nginx_times.append(first_reply_after_spawn(ng.start, lambda: ng.port)[0])
        ng.stop()
        p = Program(work, f"loaded-{r}", big)
        before = os.stat(os.path.join(p.data, "state.json"))
        took, size = first_reply_after_spawn(p.start, p.wait_port)
        loaded.append(took)
        p.stop()
        after = os.stat(os.path.join(p.data, "state.json"))
        saves += (before.st_ino, before.st_mtime_ns) != (after.st_ino, after.st_mtime_ns)
        for op, times in (("read", plain), ("simdjson", parsed)):
            t0 = time.monotonic()
            subprocess.run(["taskset", "-c", CPUS, STATE_BENCH, f"--once={op}", big, work],
                           check=True, stdout=subprocess.DEVNULL)
            times.append(time.monotonic() - t0)
    print(f"start-up to the first whole /api/state reply ({ROUNDS} rounds):")
    print(summary("empty folder: program", [t * 1e3 for t in empty], "ms"))
    print(summary("empty folder: nginx, same bytes", [t * 1e3 for t in nginx_times], "ms"))
    print(ratio_line("empty folder: program / nginx", empty, nginx_times, "at most 1.5x"))
    print(summary(f"110 MB state: program (reply {size / 1e6:.0f} MB)", [t * 1e3 for t in loaded],
                  "ms"))
    print(summary("110 MB state: plain read, fresh process", [t * 1e3 for t in plain], "ms"))
    print(summary("110 MB state: simdjson DOM, fresh process", [t * 1e3 for t in parsed], "ms"))
    print(ratio_line("110 MB state: program / plain read", loaded, plain, "at most 1.5x"))
    print(ratio_line("110 MB state: program / simdjson DOM", loaded, parsed, "at most 1.3x"))
    print(f"110 MB state: starts that saved the state file: {saves} of {ROUNDS} (target 0)")


TRICKLERS = 500
SLOW_SECONDS = 12  # longer than the program's 10-second header deadline
SLOW_TIMEOUT = 2.0


def trickle(port, count, seconds, ready, reopened):
    """count connections that each send a request line and Host, then one
    header byte a second; one the server closes is opened again."""
    os.sched_setaffinity(0, {int(c) for c in WRK_CPUS.split(",")})
    head = f"GET /api/progress HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Slow: ".encode()
    sel = selectors.DefaultSelector()

    def open_one():
        s = socket.create_connection(("127.0.0.1", port))
        s.setblocking(False)
        s.send(head)
        sel.register(s, selectors.EVENT_READ)
        return s

    def reopen(s):
        sel.unregister(s)
        s.close()
        reopened.value += 1
        return open_one()

    socks = [open_one() for _ in range(count)]
    ready.set()
    end = time.monotonic() + seconds
    next_byte = time.monotonic() + 1
    while time.monotonic() < end:
        for key, _ in sel.select(timeout=max(0.0, next_byte - time.monotonic())):
            try:
                gone = key.fileobj.recv(4096) == b""
            except OSError:
                gone = True
            if gone:
                socks[socks.index(key.fileobj)] = reopen(key.fileobj)
        if time.monotonic() >= next_byte:
            next_byte += 1
            for i, s in enumerate(socks):
                try:
                    s.send(b"a")
                except OSError:
                    socks[i] = reopen(s)
    for s in socks:
        s.close()


def progress_latencies(port, seconds):
    """Latencies of GET /api/progress, each on a fresh connection, one every
    25 ms for the given time; None for a reply not whole within SLOW_TIMEOUT."""
    out = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        t0 = time.monotonic()
        try:
            status, _ = get(port, "/api/progress", timeout=SLOW_TIMEOUT)
            out.append(time.monotonic() - t0 if status == 200 else None)
        except OSError:
            out.append(None)
        time.sleep(max(0.0, 0.025 - (time.monotonic() - t0)))
    return out


def slow_clients(work):
    served = Program(work, "slow")
    served.start()
    port = served.wait_port()
    print(f"GET /api/progress beside {TRICKLERS} trickling connections; {ROUNDS} rounds")
    p99s, worsts, failed, reopened_counts = [], [], [], []
    try:
        for _ in range(ROUNDS):
            ready = multiprocessing.Event()
            reopened = multiprocessing.Value("i", 0)
            tricklers = multiprocessing.Process(
                target=trickle, args=(port, TRICKLERS, SLOW_SECONDS + 3, ready, reopened))
            tricklers.start()
            ready.wait()
            time.sleep(2)  # every trickler has sent its first header bytes
            lat = progress_latencies(port, SLOW_SECONDS)
            tricklers.join()
            answered = sorted(t for t in lat if t is not None)
            timed = sorted(SLOW_TIMEOUT if t is None else t for t in lat)
            p99s.append(timed[max(0, -(-len(timed) * 99 // 100) - 1)] * 1e3)
            worsts.append(timed[-1] * 1e3)
            failed.append(f"{len(lat) - len(answered)}/{len(lat)}")
            reopened_counts.append(reopened.value)
    finally:
        served.stop()
    print(summary("slow clients: /api/progress p99", p99s, "ms", "{:.1f}") + "; target at most 100 ms")
    print(summary("slow clients: /api/progress worst", worsts, "ms", "{:.1f}"))
    print(f"{'slow clients: no reply within 2 s, per round':<44} {failed}")
    print(f"{'slow clients: connections the program closed':<44} {reopened_counts}")


if __name__ == "__main__":
    main()
