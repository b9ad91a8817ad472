#!/usr/bin/env python3
"""`kestrova dupes` against the duplicate finders people use: jdupes, rdfind, fdupes, rmlint.

Two generated sets:
  small: FILES small files of 1-200 KB (default 20,000), 10 % of them copies of others; sizes
         that collide by chance give same-size files of other content
  big:   BIG files of BIG_MIN-BIG_MAX MB (default 40 of 10-60 MB; the issue's 50-300 MB set
         needs 7 GB of page cache and disk), in pairs of one size: most pairs differ only in
         their last byte, one pair in five are true copies
Each set is run warm (every file read just before) and cold (the set's own pages evicted with
posix_fadvise DONTNEED just before; no other cache is touched), in alternating rounds with the
tools in a rotating order. Per run: wall time, CPU time (user + system), peak RSS and bytes read
from disk, all from wait4() of the tool's process. Every tool's sets are compared with
Kestrova's. Ratios are peer ÷ Kestrova of the medians: above 1, Kestrova is ahead.

Usage: bench/dup_peers.py [--rounds N] [--files N] [--big N] [--big-mb MIN-MAX] [--only small|big]
Needs a build (KVR_BUILD, default build/) and the peers (scripts/setup installs them).
"""
import argparse, json, os, random, shutil, statistics, subprocess, sys, tempfile, time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
kestrova = os.path.join(os.environ.get("KVR_BUILD", os.path.join(root, "build")), "kestrova")
rng = random.Random(32)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_small(folder, files):
    os.makedirs(folder)
    originals = files - files // 10
    paths = []
    for i in range(originals):
        sub = os.path.join(folder, f"d{i // 1000:02}")
        os.makedirs(sub, exist_ok=True)
        path = os.path.join(sub, f"f{i:05}.mkv")
        write(path, os.urandom(rng.randint(1_000, 200_000)))
        paths.append(path)
    for j, src in enumerate(rng.sample(paths, files - originals)):
        dst = os.path.join(os.path.dirname(src), f"copy{j:05}.mkv")
        shutil.copyfile(src, dst)


def make_big(folder, count, low_mb, high_mb):
    os.makedirs(folder)
    chunk = os.urandom(1 << 20)
    for pair in range(count // 2):
        size = rng.randint(low_mb << 20, high_mb << 20)
        # Content of its own per pair: the chunk shifted, then the rest of the size.
        head = os.urandom(4096)
        body = (head + chunk * (size // len(chunk) + 1))[:size]
        write(os.path.join(folder, f"p{pair:02}-a.mkv"), body)
        last = body if pair % 5 == 0 else body[:-1] + bytes([body[-1] ^ 1])
        write(os.path.join(folder, f"p{pair:02}-b.mkv"), last)


def all_files(folder):
    return sorted(os.path.join(d, n) for d, _, ns in os.walk(folder) for n in ns)


def warm(paths):
    for p in paths:
        with open(p, "rb") as f:
            while f.read(1 << 20):
                pass


def evict(paths):
    for p in paths:
        fd = os.open(p, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


# Each tool: its command (given the set's folder and a scratch output file) and the reader of
# its sets from what it wrote (a set of frozensets of absolute paths).
def blank_line_groups(out, base):
    groups, current = set(), []
    for line in open(out).read().splitlines() + [""]:
        if line.strip():
            current.append(os.path.normpath(os.path.join(base, line)))
        elif current:
            groups.add(frozenset(current))
            current = []
    return groups


def kestrova_sets(out, base):
    return {frozenset(s["members"]) for s in json.load(open(out))["sets"]}


def rdfind_sets(out, base):
    groups = {}
    for line in open(out):
        if line.startswith("#"):
            continue
        parts = line.rstrip("\n").split(" ", 7)
        groups.setdefault(abs(int(parts[1])), []).append(os.path.normpath(os.path.join(base, parts[7])))
    return {frozenset(g) for g in groups.values() if len(g) > 1}


def rmlint_sets(out, base):
    groups = {}
    for entry in json.load(open(out)):
        if entry.get("type") == "duplicate_file":
            groups.setdefault((entry["size"], entry["checksum"]), []).append(entry["path"])
    return {frozenset(g) for g in groups.values() if len(g) > 1}


TOOLS = {
    "kestrova": (lambda d, out: [kestrova, "dupes", "-q", "-f", "json", d], kestrova_sets, True),
    "jdupes": (lambda d, out: ["jdupes", "-r", "-q", d], blank_line_groups, True),
    "rdfind": (lambda d, out: ["rdfind", "-makeresultsfile", "true", "-outputname", out,
                               "-dryrun", "true", d], rdfind_sets, False),
    "fdupes": (lambda d, out: ["fdupes", "-r", "-q", d], blank_line_groups, True),
    "rmlint": (lambda d, out: ["rmlint", "-T", "df", "-o", "json:" + out, d], rmlint_sets, False),
}


def run_tool(name, folder, scratch):
    command, read_sets, to_stdout = TOOLS[name]
    out = os.path.join(scratch, f"{name}.out")
    usage = os.path.join(scratch, "usage")
    for f in (out, usage):
        if os.path.exists(f):
            os.remove(f)
    # Through GNU time: the peak RSS of a child forked from this Python process would start
    # at this process's own. time reports CPU, peak RSS and blocks read (512 bytes each).
    with open(out if to_stdout else os.devnull, "wb") as stdout:
        start = time.perf_counter()
        code = subprocess.run(["/usr/bin/time", "-o", usage, "-f", "%U %S %M %I %x"] +
                              command(folder, out), stdout=stdout, stderr=subprocess.DEVNULL,
                              cwd=scratch).returncode
        wall = time.perf_counter() - start
    user, system, rss_kib, blocks, status = open(usage).read().split()[-5:]
    if code != 0:
        raise RuntimeError(f"{name} exited with {code}")
    return {"wall": wall, "cpu": float(user) + float(system), "rss": int(rss_kib) * 1024,
            "read": int(blocks) * 512, "sets": read_sets(out, folder)}


def bench_set(label, folder, rounds, scratch):
    paths = all_files(folder)
    total = sum(os.path.getsize(p) for p in paths)
    print(f"\n{label}: {len(paths)} files, {total / 1e9:.2f} GB; {rounds} rounds, alternating")
    results = {(mode, t): [] for mode in ("warm", "cold") for t in TOOLS}
    names = list(TOOLS)
    for r in range(rounds):
        order = names[r % len(names):] + names[: r % len(names)]
        for mode in ("warm", "cold"):
            for name in order:
                (warm if mode == "warm" else evict)(paths)
                results[(mode, name)].append(run_tool(name, folder, scratch))
    reference = results[("warm", "kestrova")][0]["sets"]
    for (mode, name), rs in results.items():
        for r in rs:
            if r["sets"] != reference:
                print(f"  {mode} {name}: {len(r['sets'] - reference)} sets Kestrova did not find, "
                      f"{len(reference - r['sets'])} it missed")
    med = lambda rs, key: statistics.median(r[key] for r in rs)
    print(f"  sets: {len(reference)} (Kestrova); same sets: " + ", ".join(
        f"{t} {'yes' if all(r['sets'] == reference for m in ('warm', 'cold') for r in results[(m, t)]) else 'NO'}"
        for t in names if t != "kestrova"))
    print(f"  {'run':<15} {'wall s':>8} {'cpu s':>8} {'peak RSS MiB':>13} {'read MB':>9}")
    for mode in ("warm", "cold"):
        for name in names:
            rs = results[(mode, name)]
            print(f"  {mode + ' ' + name:<15} {med(rs, 'wall'):8.3f} {med(rs, 'cpu'):8.3f} "
                  f"{med(rs, 'rss') / 2**20:13.1f} {med(rs, 'read') / 1e6:9.1f}")
    rows = []
    for mode in ("warm", "cold"):
        k = results[(mode, "kestrova")]
        row = [f"{label}, {mode}"]
        for name in names[1:]:
            p = results[(mode, name)]
            row.append(f"{med(p, 'wall') / med(k, 'wall'):.2f}")
        rows.append(row)
    rss = [f"{med(results[('warm', n)], 'rss') / med(results[('warm', 'kestrova')], 'rss'):.2f}"
           for n in names[1:]]
    rows.append([f"{label}, peak RSS (peer ÷ Kestrova)"] + rss)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--big", type=int, default=40)
    ap.add_argument("--big-mb", default="10-60")
    ap.add_argument("--only", choices=["small", "big"])
    args = ap.parse_args()
    for tool in TOOLS:
        if tool != "kestrova" and shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: run scripts/setup")
    if not os.access(kestrova, os.X_OK):
        sys.exit(f"no {kestrova}: build first (or set KVR_BUILD)")
    scratch = tempfile.mkdtemp(prefix="kvr-dup-peers-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    try:
        print(f"machine: {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; "
              f"{subprocess.run(['jdupes', '-v'], capture_output=True, text=True).stdout.splitlines()[0]}")
        rows = []
        if args.only != "big":
            make_small(os.path.join(scratch, "small"), args.files)
            os.sync()
            rows += bench_set(f"{args.files} small files", os.path.join(scratch, "small"),
                              args.rounds, scratch)
            shutil.rmtree(os.path.join(scratch, "small"))
        if args.only != "small":
            low, high = map(int, args.big_mb.split("-"))
            make_big(os.path.join(scratch, "big"), args.big, low, high)
            os.sync()
            rows += bench_set(f"{args.big} files of {low}-{high} MB", os.path.join(scratch, "big"),
                              args.rounds, scratch)
        print("\nwall time, peer ÷ Kestrova (above 1: Kestrova faster)")
        print("| work | " + " | ".join(list(TOOLS)[1:]) + " |")
        print("|---" * len(TOOLS) + "|")
        for row in rows:
            print("| " + " | ".join(row) + " |")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


main()
