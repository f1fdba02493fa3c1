#!/usr/bin/env python3
"""The CSV export's benchmark: `tabl --csv` against the floor (`cat TABLE`)
and the programs a user would otherwise take (dbview, GDAL's ogr2ogr,
Python's dbfread writing csv rows), side by side in one run, on tables that
`dbfwrite csv` writes (71-byte records), read from the page cache, the output
to /dev/null. Times are from the start to the end of each process, peak
memory is its ru_maxrss from wait4. The runs of the programs take turns, so
that a change in the machine's load falls on each alike. Prints markdown:
the figures, and the targets with their verdicts.

    csv_bench.py --tabl PATH --dbfwrite PATH --workdir DIR
                 [--records N] [--peer-records M] [--runs R] [--peer-runs P]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DBFREAD_CSV = os.path.join(HERE, "peers", "dbfread_csv.py")
# Debian's python3-dbfread is the system Python's.
SYSTEM_PYTHON = "/usr/bin/python3"
TIME = "/usr/bin/time"
RSS_FILE = None  # set in main: where /usr/bin/time writes the peak


def run_once(argv, shell=False):
    """Runs argv (a shell command line with Shell) with standard output to
    /dev/null; its seconds and peak RSS in KiB (0 for a command line). Fails
    on a non-zero exit. A child forked from this Python process would count
    Python's own memory as its peak until its exec, so the peak is taken by
    /usr/bin/time, itself a small C program, which forks the program."""
    with open(os.devnull, "rb") as inp, open(os.devnull, "wb") as out, \
            open(os.devnull, "wb") as err:
        if shell or not os.path.exists(TIME):
            command = argv
        else:
            command = [TIME, "-f", "%M", "-o", RSS_FILE] + argv
        start = time.perf_counter()
        p = subprocess.run(command, stdin=inp, stdout=out, stderr=err, shell=shell)
        seconds = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("csv_bench: %s ended with %d" % (argv, p.returncode))
    kib = 0
    if command is not argv:
        with open(RSS_FILE) as f:
            kib = int(f.read().split()[-1])
    return seconds, kib


def write_table(dbfwrite, path, records):
    subprocess.run([dbfwrite, "csv", path, str(records)], check=True,
                   stdout=subprocess.DEVNULL)
    # Read once, so that every program reads it from the page cache.
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def version(package):
    p = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                       text=True)
    return p.stdout if p.returncode == 0 and p.stdout else "not installed"


def cpu_name():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "an unknown processor"


def power(n):
    e = len(str(n)) - 1
    return "10^%d" % e if n == 10 ** e else "{:,}".format(n)


def ms(seconds):
    return "%.0f ms" % (seconds * 1000) if seconds < 10 else "%.1f s" % seconds


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--tabl", required=True)
    a.add_argument("--dbfwrite", required=True)
    a.add_argument("--workdir", required=True)
    a.add_argument("--records", type=int, default=10_000_000)
    a.add_argument("--peer-records", type=int, default=1_000_000)
    a.add_argument("--runs", type=int, default=9)
    a.add_argument("--peer-runs", type=int, default=3)
    args = a.parse_args()

    global RSS_FILE
    os.makedirs(args.workdir, exist_ok=True)
    RSS_FILE = os.path.join(args.workdir, "rss.txt")
    big = os.path.join(args.workdir, "csv_big.dbf")
    small = os.path.join(args.workdir, "csv_peers.dbf")
    write_table(args.dbfwrite, big, args.records)
    write_table(args.dbfwrite, small, args.peer_records)

    have = {name: shutil.which(name) is not None for name in ("dbview", "ogr2ogr")}
    have["dbfread"] = subprocess.run([SYSTEM_PYTHON, "-c", "import dbfread"],
                                     stderr=subprocess.DEVNULL).returncode == 0
    pipe = "'%s' --csv '%s' | cat >/dev/null" % (args.tabl, big)
    # Name, records, argv, shell, runs.
    programs = [
        ("cat TABLE", args.records, ["cat", big], False, args.runs),
        ("tabl --csv TABLE", args.records, [args.tabl, "--csv", big], False, args.runs),
        ("tabl --csv TABLE | cat", args.records, pipe, True, args.runs),
    ]
    if have["dbview"]:
        programs.append(("dbview -b -d, TABLE", args.records, ["dbview", "-b", "-d,", big], False,
                         args.peer_runs))
    programs += [
        ("cat TABLE", args.peer_records, ["cat", small], False, args.runs),
        ("tabl --csv TABLE", args.peer_records, [args.tabl, "--csv", small], False, args.runs),
    ]
    if have["ogr2ogr"]:
        programs.append(("ogr2ogr -f CSV /vsistdout/ TABLE", args.peer_records,
                         ["ogr2ogr", "-f", "CSV", "/vsistdout/", small], False, args.peer_runs))
    if have["dbfread"]:
        programs.append(("dbfread + csv.writer", args.peer_records,
                         [SYSTEM_PYTHON, DBFREAD_CSV, small], False, args.peer_runs))

    times = {i: [] for i in range(len(programs))}
    rss = {i: 0 for i in range(len(programs))}
    most = max(p[4] for p in programs)
    for turn in range(most):
        for i, (_, _, argv, shell, runs) in enumerate(programs):
            if turn < runs:
                seconds, kib = run_once(argv, shell)
                times[i].append(seconds)
                rss[i] = max(rss[i], kib)
    median = {i: statistics.median(times[i]) for i in times}

    def find(name, records):
        for i, p in enumerate(programs):
            if p[0] == name and p[1] == records:
                return i
        return None

    mb = os.path.getsize(big) / 1e6
    print("### CSV export")
    print()
    print("Taken %s by `bench/csv_bench.py` on %d processors, %s; load average %s at the end;"
          % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), os.cpu_count(), cpu_name(),
             "%.1f" % os.getloadavg()[0]))
    print("peers: dbview %s, gdal-bin %s, python3-dbfread %s, cat of coreutils %s." % tuple(
        version(p) for p in ("dbview", "gdal-bin", "python3-dbfread", "coreutils")))
    print()
    print("Tables of `dbfwrite csv` (records of 71 bytes: NAME C(20), CITY C(16), AMOUNT N(12,2),")
    print("DAY D(8), PAID L(1), CODE N(13)): %s records (%.0f MB) and %s for the slow peers;"
          % (power(args.records), mb, power(args.peer_records)))
    print("page cache warm, output to /dev/null (the `| cat` row: into a pipe). Median of the runs,")
    print("the runs of all programs taken in turn.")
    print()
    print("| Program | Records | Median | Fastest | Slowest | Runs | Peak RSS |")
    print("|---|---|---|---|---|---|---|")
    for i, (name, records, _, shell, runs) in enumerate(programs):
        memory = "%.1f MiB" % (rss[i] / 1024) if rss[i] else "-"
        # A bar inside a table's cell, even in code, must be escaped.
        print("| `%s` | %s | %s | %s | %s | %d | %s |" % (
            name.replace("|", "\\|"), power(records), ms(median[i]), ms(min(times[i])), ms(max(times[i])),
            len(times[i]), memory))
    print()

    tabl_big = find("tabl --csv TABLE", args.records)
    tabl_small = find("tabl --csv TABLE", args.peer_records)
    cat_big = find("cat TABLE", args.records)
    rows = []

    def target(text, ratio, need, at_least):
        met = ratio >= need if at_least else ratio <= need
        rows.append((text, "%.1f x" % ratio, "met" if met else "**missed**"))

    target("`tabl --csv` within 8 times `cat TABLE` (%s)" % power(args.records),
           median[tabl_big] / median[cat_big], 8, False)
    for name, label, need in (("ogr2ogr -f CSV /vsistdout/ TABLE", "ogr2ogr", 10),
                              ("dbfread + csv.writer", "dbfread", 10)):
        peer = find(name, args.peer_records)
        if peer is not None:
            target("at least %d times sooner than %s (%s)" % (need, label, power(args.peer_records)),
                   median[peer] / median[tabl_small], need, True)
    dbview = find("dbview -b -d, TABLE", args.records)
    if dbview is not None:
        target("at least 2 times faster than `dbview -b -d,` (%s)" % power(args.records),
               median[dbview] / median[tabl_big], 2, True)
    peak = max(rss[tabl_big], rss[tabl_small]) / 1024
    if peak > 0:
        rows.append(("peak RSS of `tabl --csv` under 8 MiB", "%.1f MiB" % peak,
                     "met" if peak < 8 else "**missed**"))
    print("| Target | Figure | Verdict |")
    print("|---|---|---|")
    for r in rows:
        print("| %s | %s | %s |" % r)
    missing = [n for n, ok in have.items() if not ok]
    if missing:
        print()
        print("Not installed, so not run: %s." % ", ".join(missing))


if __name__ == "__main__":
    main()
