#!/usr/bin/env python3
"""Find duplicates, size first against hash-all, and the check before the trash against `cmp`.

Generates a library (default 3000 files, log-normal sizes from 2 KB to 40 MB, 3 % exact
copies, a few equal-size files of other content), then through one kestrova-bridge process:
  size-first: find_duplicates of every path (hashes the files whose size another shares)
  hash-all:   find_duplicates of every path with hashAll
alternating, several runs each; bytes read are the bridge's own read counter (/proc/PID/io
rchar) over each request. Then the duplicate pairs are checked and moved by trash_duplicate
(bytes compared, a private trash) against `cmp` of the same pairs, one process per pair.
Everything is read from the page cache (the files were just written): this measures the work,
not the disk.
"""
import json, os, random, shutil, statistics, subprocess, sys, tempfile, time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
bridge_path = os.path.join(os.environ.get("KVR_BUILD", os.path.join(root, "build")), "kestrova-bridge")
files = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
rng = random.Random(15)


class Bridge:
    def __init__(self, env):
        self.p = subprocess.Popen([bridge_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        self.next_id = 0

    def rchar(self):
        with open(f"/proc/{self.p.pid}/io") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("rchar:"))

    def call(self, cmd, args):
        self.next_id += 1
        self.p.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.p.stdin.flush()
        for line in self.p.stdout:
            msg = json.loads(line)
            if msg.get("id") == self.next_id:
                if not msg.get("ok"):
                    raise RuntimeError(f"{cmd}: {msg.get('error')}")
                return msg.get("value")

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def make_library(folder):
    paths, dup_pairs = [], []
    os.makedirs(folder)
    for i in range(files):
        size = int(min(40e6, max(2e3, rng.lognormvariate(11.5, 1.5))))  # median ~100 KB, mean ~300 KB
        path = os.path.join(folder, f"f{i:05}.mkv")
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        paths.append(path)
    # 3 % copies, and 1 % files of another content but a size already taken.
    for j, src in enumerate(rng.sample(paths[: files], files * 3 // 100)):
        dst = os.path.join(folder, f"copy{j:04} (1).mkv")
        shutil.copyfile(src, dst)
        dup_pairs.append((src, dst))
    for j, src in enumerate(rng.sample(paths[: files], files // 100)):
        dst = os.path.join(folder, f"same-size{j:04}.mkv")
        with open(dst, "wb") as f:
            f.write(os.urandom(os.path.getsize(src)))
    all_paths = sorted(os.path.join(folder, n) for n in os.listdir(folder))
    return all_paths, dup_pairs


def measure(bridge, fn):
    before, start = bridge.rchar(), time.perf_counter()
    hashed = fn()
    return time.perf_counter() - start, bridge.rchar() - before, hashed


def main():
    scratch = tempfile.mkdtemp(prefix="kvr-dup-bench-")
    try:
        lib = os.path.join(scratch, "library")
        paths, pairs = make_library(lib)
        total = sum(os.path.getsize(p) for p in paths)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "data"), HOME=scratch,
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
        bridge = Bridge(env)

        def size_first():
            found = bridge.call("find_duplicates", {"paths": paths, "concurrency": 4})
            return len(found["hashed"])

        def hash_all():
            found = bridge.call("find_duplicates",
                                {"paths": paths, "concurrency": 4, "hashAll": True})
            return len(found["hashed"])

        results = {"size-first": [], "hash-all": []}
        for _ in range(runs):
            for name, fn in (("size-first", size_first), ("hash-all", hash_all)):
                results[name].append(measure(bridge, fn))
        print(f"library: {len(paths)} files, {total / 1e9:.2f} GB, {len(pairs)} copies; "
              f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; {runs} runs each, page cache warm")
        med = {}
        for name, rs in results.items():
            t = statistics.median(r[0] for r in rs)
            b = statistics.median(r[1] for r in rs)
            med[name] = (t, b)
            print(f"  {name:10}: {rs[0][2]:5} files hashed, {b / 1e6:9.1f} MB read, median {t:.3f} s")
        print(f"  size-first / hash-all: bytes {med['size-first'][1] / med['hash-all'][1]:.3f}, "
              f"time {med['size-first'][0] / med['hash-all'][0]:.3f}")

        # The check before the trash against cmp, on the same pairs (cmp first: both warm).
        pair_bytes = sum(os.path.getsize(a) for a, _ in pairs)
        start = time.perf_counter()
        for a, b in pairs:
            subprocess.run(["cmp", "-s", a, b], check=True)
        t_cmp = time.perf_counter() - start
        hashed = {r["path"]: r for r in bridge.call("compute_crcs", {"paths": [b for _, b in pairs]})}
        start = time.perf_counter()
        for a, b in pairs:
            bridge.call("trash_duplicate", {"path": b, "keptPath": a, "size": hashed[b]["size"],
                                            "mtime": hashed[b]["mtime"], "compareBytes": True})
        t_verify = time.perf_counter() - start
        bridge.close()
        print(f"check before the trash: {len(pairs)} pairs, {pair_bytes / 1e6:.1f} MB each side")
        print(f"  cmp (a process per pair) {t_cmp:.3f} s; trash_duplicate (compare and move) {t_verify:.3f} s;"
              f" ratio {t_verify / t_cmp:.3f}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


main()
