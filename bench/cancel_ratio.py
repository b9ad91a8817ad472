#!/usr/bin/env python3
"""Ctrl+C latency of `kestrova dupes` over one folder of many files (default 300,000 empty
.mkv files, made in /dev/shm when it is there, else in the temporary folder).

Measured side by side in one run:
  find:      `find DIR -name '*.mkv'` listing the folder to its end (the bare walk)
  full:      `kestrova dupes -q DIR` to its end (listing, then every file's facts)
  listing:   SIGINT as soon as the program has the folder open, time from the signal to exit
  sizes:     SIGINT once the folder is closed again (the facts of each file are read), the same
The latencies are reported in milliseconds and as ratios of the full run.
"""
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
kestrova = os.path.join(os.environ.get("KVR_BUILD", os.path.join(root, "build")), "kestrova")
files = int(sys.argv[1]) if len(sys.argv) > 1 else 300_000
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None


def has_open(pid, path):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def cancel_latency(folder, phase):
    """Seconds from SIGINT to the program's exit; None when the phase was missed."""
    p = subprocess.Popen([kestrova, "dupes", "-q", folder], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    while p.poll() is None and not has_open(p.pid, folder):
        pass
    if phase == "sizes":
        while p.poll() is None and has_open(p.pid, folder):
            pass
    if p.poll() is not None:
        p.communicate()
        return None
    sent = time.perf_counter()
    p.send_signal(signal.SIGINT)
    _, err = p.communicate()
    ended = time.perf_counter()
    if p.returncode != 130 or "Cancelled:" not in err:
        sys.exit(f"unexpected end ({p.returncode}): {err}")
    return ended - sent, err.strip().splitlines()[-1]


def main():
    top = tempfile.mkdtemp(prefix="kvr-cancel-", dir=base)
    folder = os.path.join(top, "many")
    os.mkdir(folder)
    try:
        for i in range(files):
            os.close(os.open(os.path.join(folder, f"{i:06}.mkv"), os.O_CREAT | os.O_WRONLY, 0o600))
        find = statistics.median(timed(["find", folder, "-name", "*.mkv"]) for _ in range(runs))
        full = statistics.median(timed([kestrova, "dupes", "-q", folder]) for _ in range(runs))
        print(f"{files} files in one folder ({base or tempfile.gettempdir()}), {runs} runs, medians")
        print(f"  find to the end          {find * 1000:8.1f} ms")
        print(f"  kestrova dupes to end    {full * 1000:8.1f} ms")
        for phase in ("listing", "sizes"):
            results = [r for r in (cancel_latency(folder, phase) for _ in range(runs)) if r]
            if not results:
                print(f"  Ctrl+C while {phase:8}  missed the phase in every run")
                continue
            latency = statistics.median(r[0] for r in results)
            print(f"  Ctrl+C while {phase:8}  {latency * 1000:8.1f} ms to exit "
                  f"({latency / full:.3f} of the full run, {len(results)} runs)   e.g. {results[0][1]}")
    finally:
        shutil.rmtree(top, ignore_errors=True)


main()
