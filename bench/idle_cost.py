"""Prints what the program costs while nobody uses it: CPU time and wakeups of
the program and of every process it started (WebKit's page and network
processes), over a stretch of seconds with the main window shown and then
hidden, on a fresh test desktop in a network of its own (loopback only, with
the cloud stand-in as the service).

    python3 bench/idle_cost.py <quendrava> [seconds]     (default 60)

CPU time and wakeups come from /proc/<pid>/task/<tid>/schedstat (time on a
CPU in ns, and the times the thread was put on one), summed over every
thread: exact, where utime/stime count whole 10 ms ticks. A thread that ends
within the stretch drops out of the sum.
"""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
sys.path.insert(0, str(ROOT / "tests" / "e2e" / "dictation"))
from dictation_desktop import enter_private_network  # noqa: E402
from harness.desktop import TestDesktop  # noqa: E402
from standin_client import CloudStandin  # noqa: E402

CLOSE_REQUEST = ROOT / "tests" / "integration" / "desktop" / "close_request.py"
STARTUP_SECONDS = 20  # the pages' first loading and compiling is not idle time
SETTLE_SECONDS = 5


def stat_fields(pid):
    text = Path(f"/proc/{pid}/stat").read_text()
    name = text[text.index("(") + 1:text.rindex(")")]
    return name, text[text.rindex(")") + 2:].split()


def family(root):
    """The pid and every descendant of it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(int(stat_fields(entry)[1][1]), []).append(int(entry))
            except (OSError, IndexError):
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def sample(root):
    """{pid: (name, {tid: (ns on a CPU, times scheduled)})} for the family now."""
    out = {}
    for pid in family(root):
        try:
            name = stat_fields(pid)[0]
            threads = {}
            for tid in os.listdir(f"/proc/{pid}/task"):
                try:
                    run_ns, _, slices = Path(f"/proc/{pid}/task/{tid}/schedstat").read_text().split()[:3]
                    comm = Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
                    threads[tid] = (int(run_ns), int(slices), comm)
                except (OSError, ValueError):
                    pass
            if pid != root:
                cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
                name = os.path.basename(cmdline) or name
            out[pid] = (name, threads)
        except OSError:
            pass
    return out


def measure(root, seconds):
    before = sample(root)
    time.sleep(seconds)  # the stretch being measured, not a wait for an event
    after = sample(root)
    rows = []
    for pid, (name, threads) in sorted(after.items()):
        old = before[pid][1] if pid in before else {}
        per_thread = [(comm, (ns - old.get(tid, (0, 0))[0]) / 1e9, n - old.get(tid, (0, 0))[1])
                      for tid, (ns, n, comm) in threads.items()]
        busy = sorted((t for t in per_thread if t[2] > 0), key=lambda t: -t[2])
        rows.append((f"{name} ({pid})", sum(t[1] for t in per_thread), sum(t[2] for t in per_thread), busy))
    return rows


def report(title, rows, seconds):
    print(f"\n{title}, {seconds:.0f} s")
    print(f"  {'process':<40} {'CPU s':>7} {'% core':>7} {'wakeups/s':>10}")
    for name, cpu, wakeups, threads in rows:
        print(f"  {name:<40} {cpu:>7.2f} {100 * cpu / seconds:>7.2f} {wakeups / seconds:>10.1f}")
        for comm, thread_cpu, thread_wakeups in threads:  # the threads that woke, busiest first
            print(f"    {comm:<38} {thread_cpu:>7.3f} {100 * thread_cpu / seconds:>7.3f} {thread_wakeups / seconds:>10.2f}")
    cpu = sum(r[1] for r in rows)
    wakeups = sum(r[2] for r in rows)
    print(f"  {'total':<40} {cpu:>7.2f} {100 * cpu / seconds:>7.2f} {wakeups / seconds:>10.1f}")


def main(program, seconds):
    enter_private_network()  # the program and its pages reach nothing but the stand-in
    with TestDesktop() as desk, CloudStandin(sentences=[]) as cloud:
        log = desk.dir / "logs" / "quendrava.log"
        env = {"LANGUAGE": "en_US", "LANG": "en_US.UTF-8", "QUENDRAVA_API_BASE_URL": cloud.base_url}
        process = desk.spawn([program], name="quendrava", extra_env=env)
        desk.wait_until(lambda: log.exists() and "[Quendrava] Started!" in log.read_text(errors="replace"), 60,
                        "the program to start")
        window = desk.wait_for_window("^Quendrava$", timeout=30)
        time.sleep(STARTUP_SECONDS)
        report("main window shown", measure(process.pid, seconds), seconds)

        subprocess.run([sys.executable, str(CLOSE_REQUEST), str(window)], env=desk.env(), check=True)
        desk.wait_until(lambda: window not in desk.find_windows("^Quendrava$"), 10, "the main window to hide")
        time.sleep(SETTLE_SECONDS)
        report("main window hidden", measure(process.pid, seconds), seconds)


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 60.0)
