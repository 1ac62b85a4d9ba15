#!/usr/bin/env python3
"""Resident memory of the program under a long run of requests, per allocator.

   bench/memory_soak.py [BUILD_DIR] [ROUNDS]      (default build-bench, 1)

The built program serves a generated state of about 40 MB (the synthetic
state of bench_json_state, cut down). One soak: the idle resident set, then
in a row 40 state replies (an edit before every fourth, as the page reloads
after an action; every other one asks for gzip), 16 workbook exports (every
tab's current view and the complete datasets), 10 reports, then 16 clients
asking for the state at once; the final resident set is taken after 15
quiet seconds (an allocator that gives memory back lazily has done it by
then), the peak is the kernel's high-water mark. Targets: final <= idle + 4x
the state file, peak <= idle + 6x.

The soak runs under each set-up of ALLOCATORS (default: all that are
installed), with the program as built and the others preloaded:
  built        the program's own set-up: glibc with 2 arenas, and huge pages
               for the heap (the program restarts itself with that tunable)
  no-hugepages the same without huge pages
  jemalloc     Debian's libjemalloc2 (LD_PRELOAD), its default decay
  jemalloc-bg  the same with its background thread, which purges while idle
  mimalloc     Debian's libmimalloc2.0 (LD_PRELOAD)
Besides memory it prints the time of the 40 replies. The program runs on
CPUS, as bench/http_serving.py sets it.
"""
import concurrent.futures
import http.client
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_serving as hs  # noqa: E402  (the program runner and its settings)

ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 1
LIB = "/usr/lib/x86_64-linux-gnu"
SETUPS = {
    "built": {},
    "no-hugepages": {"GLIBC_TUNABLES": "glibc.malloc.hugetlb=0"},
    "jemalloc": {"LD_PRELOAD": f"{LIB}/libjemalloc.so.2"},
    "jemalloc-bg": {"LD_PRELOAD": f"{LIB}/libjemalloc.so.2", "MALLOC_CONF": "background_thread:true"},
    "mimalloc": {"LD_PRELOAD": f"{LIB}/libmimalloc.so.2"},
}
EXPORTS = [f"tab={tab}" for tab in ("opportunities", "faculty", "funded", "signals", "dashboard")] + \
          [f"tab={tab}&mode=raw" for tab in ("opportunities", "faculty", "funded")]
REPORTS = ["executive_brief", "faculty_digest", "department_portfolio", "cross_department",
           "opportunity_portfolio", "deadline_calendar", "news_brief", "source_coverage",
           "matching_methodology", "executive_brief"]


def cut_state(big, small):
    """The synthetic state with about a third of its records: some 40 MB."""
    with open(big) as f:
        state = json.load(f)
    for key, keep in (("faculty", 700), ("opportunities", 2000), ("news", 350),
                      ("fundedProjects", 1700)):
        if isinstance(state.get(key), list):
            state[key] = state[key][:keep]
    with open(small, "w") as f:
        json.dump(state, f, separators=(",", ":"))
    return os.path.getsize(small)


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def request(port, method, path, body=None, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        reply = conn.getresponse()
        data = reply.read()
        if reply.status != 200:
            raise RuntimeError(f"{method} {path}: {reply.status} {data[:200]!r}")
        return len(data)
    finally:
        conn.close()


def state_replies(port):
    t0 = time.monotonic()
    for i in range(40):
        if i % 4 == 0:
            request(port, "POST", "/api/match-threshold", json.dumps({"value": 50 + i % 20}),
                    {"Content-Type": "application/json"})
        gzip = {"Accept-Encoding": "gzip"} if i % 2 else {}
        request(port, "GET", "/api/state", headers=gzip)
    return time.monotonic() - t0


def exports_and_reports(port):
    for i in range(16):
        request(port, "GET", "/api/export-xlsx?" + EXPORTS[i % len(EXPORTS)])
    for kind in REPORTS:
        request(port, "POST", "/api/report", json.dumps({"type": kind}),
                {"Content-Type": "application/json"})


def sixteen_at_once(port):
    request(port, "POST", "/api/match-threshold", json.dumps({"value": 61}),
            {"Content-Type": "application/json"})
    with concurrent.futures.ThreadPoolExecutor(16) as pool:
        list(pool.map(lambda i: request(port, "GET", "/api/state",
                                        headers={"Accept-Encoding": "gzip"} if i % 2 else {}),
                      range(16)))


class SoakedProgram(hs.Program):
    def __init__(self, work, name, state_file, extra_env):
        super().__init__(work, name, state_file)
        self.extra_env = extra_env

    def start(self):
        env = hs.program_environment(self.folder)
        env.update(self.extra_env)
        self.proc = subprocess.Popen(["taskset", "-c", hs.CPUS, self.exe, "--no-browser"],
                                     env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)


def wait_until_serving(port):
    while True:
        try:
            request(port, "GET", "/api/progress")
            return
        except OSError:
            time.sleep(0.01)


def soak(work, name, state_file, env):
    p = SoakedProgram(work, name, state_file, env)
    try:
        p.start()
        wait_until_serving(p.wait_port())
        time.sleep(3)  # start-up tasks settle
        idle = memory_kb(p.proc.pid, "VmRSS")
        replies = state_replies(p.port)
        exports_and_reports(p.port)
        sixteen_at_once(p.port)
        time.sleep(15)
        return {"idle": idle, "final": memory_kb(p.proc.pid, "VmRSS"),
                "peak": memory_kb(p.proc.pid, "VmHWM"), "replies": replies}
    finally:
        p.stop()


def main():
    for tool in (hs.BINARY, hs.STATE_BENCH):
        if not os.path.exists(tool):
            sys.exit(f"missing {tool}: build with -DORVANTA_BENCH=ON")
    wanted = os.environ.get("ALLOCATORS", "built no-hugepages jemalloc jemalloc-bg mimalloc").split()
    setups = [s for s in wanted
              if not SETUPS[s].get("LD_PRELOAD") or os.path.exists(SETUPS[s]["LD_PRELOAD"])]
    work = tempfile.mkdtemp(prefix="orvanta-soak-")
    try:
        big = os.path.join(work, "big.json")
        subprocess.run([hs.STATE_BENCH, f"--dump={big}"], check=True, stdout=subprocess.DEVNULL)
        small = os.path.join(work, "state.json")
        size = cut_state(big, small)
        os.remove(big)
        print(f"state file {size / 1e6:.1f} MB; {ROUNDS} round(s); program on cores {hs.CPUS}; "
              f"load average {os.getloadavg()[0]:.1f}")
        results = {s: [] for s in setups}
        for r in range(ROUNDS):
            for s in setups:
                results[s].append(soak(work, f"{s}-{r}", small, SETUPS[s]))
        mib = lambda kb: kb / 1024
        for s in setups:
            runs = results[s]
            med = lambda key: statistics.median(run[key] for run in runs)
            idle, final, peak = med("idle"), med("final"), med("peak")
            print(f"{s:<12} idle {mib(idle):7.0f} MiB  final {mib(final):7.0f} MiB "
                  f"(idle + {(final - idle) * 1024 / size:4.1f}x state; target <= 4x)  "
                  f"peak {mib(peak):7.0f} MiB (idle + {(peak - idle) * 1024 / size:4.1f}x; "
                  f"target <= 6x)  40 replies {med('replies'):5.2f} s")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
