#!/usr/bin/env python3
"""`kestrova scan` remembering results, and its default number of workers.

1. FILES copies of six small real media files (default 5,000): a first scan (remembered
   results forgotten first, `--forget`) against a re-scan of the unchanged files, in
   alternating rounds. Goal: the re-scan at least 20 times faster.
2. A first scan (`--no-cache`) of JOBS_FILES of them (default 1,000) with `-j 2` against `-j 4`,
   and `kestrova dupes` of them the same way, alternating: wall time and peak RSS (the
   terminal's default is one worker per core).
Each run is one `kestrova` process with a private cache folder; wall time, CPU and peak RSS
from wait4(). Medians.

Usage: bench/cli_scan_cache.py [--files N] [--jobs-files N] [--rounds N] [--only cache|jobs]
"""
import argparse, os, shutil, statistics, subprocess, tempfile, time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
kestrova = os.path.join(os.environ.get("KVR_BUILD", os.path.join(root, "build")), "kestrova")
fixtures = [os.path.join(root, "tests/fixtures/media", n) for n in
            ("h264_aac.mp4", "vp9_opus.webm", "tone.flac", "xvid_mp3.avi", "hevc10_two_audio.mkv",
             "wmv2_wma.wmv")]


def run(args, env, scratch):
    # Through GNU time: a child forked from this Python process would start its peak RSS at
    # this process's own. The analyser helpers are processes of their own, not counted here.
    usage = os.path.join(scratch, "usage")
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-o", usage, "-f", "%U %S %M", kestrova] + args,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"kestrova {' '.join(args[:3])}: {done.stderr.decode(errors='replace')}")
    user, system, rss_kib = open(usage).read().split()[-3:]
    return wall, float(user) + float(system), int(rss_kib) / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=5000)
    ap.add_argument("--jobs-files", type=int, default=1000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", choices=["cache", "jobs"])
    a = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="kvr-cli-cache-")
    try:
        media = os.path.join(scratch, "media")
        os.makedirs(media)
        for i in range(a.files):
            f = fixtures[i % len(fixtures)]
            shutil.copyfile(f, os.path.join(media, f"{i:05}-{os.path.basename(f)}"))
        subset = os.path.join(scratch, "subset")
        os.makedirs(subset)
        for n in sorted(os.listdir(media))[: a.jobs_files]:
            os.link(os.path.join(media, n), os.path.join(subset, n))
        subprocess.run(["cat"] + [os.path.join(media, n) for n in os.listdir(media)],
                       stdout=subprocess.DEVNULL, check=True)
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"))
        env.pop("KVR_MEDIAINFO", None)
        print(f"machine: {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; {a.files} files, "
              f"{a.rounds} rounds, alternating")

        first, again = [], []
        for _ in range(a.rounds if a.only != "jobs" else 0):
            first.append(run(["scan", "-q", "-f", "csv", "--forget", media], env, scratch))
            again.append(run(["scan", "-q", "-f", "csv", media], env, scratch))
        if first:
            f = statistics.median(r[0] for r in first)
            g = statistics.median(r[0] for r in again)
            print(f"scan of {a.files} files: first {f:.2f} s, re-scan {g:.3f} s: {f / g:.1f}x "
                  f"(goal >= 20); peak RSS {statistics.median(r[2] for r in first):.1f} / "
                  f"{statistics.median(r[2] for r in again):.1f} MiB")

        commands = (["scan", "-q", "-f", "csv", "--no-cache"], ["dupes", "-q", "-f", "json"])
        for command in commands if a.only != "cache" else ():
            runs = {2: [], 4: []}
            for r in range(a.rounds):
                for j in ((2, 4) if r % 2 == 0 else (4, 2)):
                    runs[j].append(run(command + ["-j", str(j), subset], env, scratch))
            m = {j: [statistics.median(x[k] for x in rs) for k in range(3)] for j, rs in runs.items()}
            print(f"{command[0]} of {a.jobs_files} files: -j 2 {m[2][0]:.3f} s, {m[2][2]:.1f} MiB; "
                  f"-j 4 {m[4][0]:.3f} s, {m[4][2]:.1f} MiB; "
                  f"time -j 4 / -j 2 {m[4][0] / m[2][0]:.3f}, RSS {m[4][2] / m[2][2]:.3f}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


main()
