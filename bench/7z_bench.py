#!/usr/bin/env python3
"""7z benchmarks: our 7zr against 7-Zip's `7zz a` on a deployment folder, and the size of
quillheron.sfx against the smallest NSIS installer.

    python3 bench/7z_bench.py [--build build/native] [--sfx build/win32/src/tools/sfx/quillheron_sfx.exe]
                              [--runs 5] [--payload-mb 64]

The deployment folder holds what a real one holds: setup.ini, setup.exe (a PE32 program: the
Windows setup.exe from dist/win32 when it is there, else Wine's 32-bit winecfg.exe, or --setup)
and setup.qhs, a ZIP payload made with `zip -r -6` from files of this machine (large Windows
DLLs, thousands of C headers, already-compressed .gz and .png files; --payload-mb in all). Both archivers run in the same session, alternating,
`--runs` times each; the median times and the archive sizes are reported as ratios.
"""
import argparse
import hashlib
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def take(limit_mb, dest, files, seen):
    """Copies files in list order until limit_mb is reached, keeping their folders apart. A file
    whose content was taken already is skipped: an application ships each file once."""
    limit, total = limit_mb << 20, 0
    for f in files:
        size = os.path.getsize(f)
        if total + size > limit:
            continue
        with open(f, 'rb') as h:
            digest = hashlib.sha1(h.read()).digest()
        if digest in seen:
            continue
        seen.add(digest)
        target = os.path.join(dest, f.lstrip('/'))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(f, target)
        total += size


def find(top, predicate):
    found = []
    for folder, _, names in os.walk(top):
        found += [os.path.join(folder, n) for n in sorted(names) if predicate(os.path.join(folder, n))]
    return sorted(found)


def make_payload_files(folder, megabytes):
    """An application's files, from what this machine has: large Windows DLLs, thousands of C
    headers as small text files, and already-compressed .gz and .png files (55/31/14 %), each
    content once."""
    dlls = '/usr/lib/x86_64-linux-gnu/wine/x86_64-windows'
    if not os.path.isdir(dlls):
        dlls = '/usr/lib/x86_64-linux-gnu'
    big = [f for f in find(dlls, os.path.isfile) if os.path.getsize(f) > 2 << 20 and os.path.dirname(f) == dlls]
    seen = set()
    take(megabytes * 55 // 100, os.path.join(folder, 'bin'), sorted(big, key=os.path.getsize, reverse=True), seen)
    take(megabytes * 31 // 100, os.path.join(folder, 'text'), find('/usr/include', lambda f: f.endswith('.h')), seen)
    packed = find('/usr/share/doc', lambda f: f.endswith('.gz')) + find('/usr/share', lambda f: f.endswith('.png'))
    take(megabytes * 14 // 100, os.path.join(folder, 'packed'), packed, seen)


def timed(command, cwd, output):
    """Wall and processor seconds (user + system) of one run, starting without `output` as a
    fresh deployment does."""
    if os.path.exists(output):
        os.remove(output)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def bench_archivers(args, work):
    deploy = os.path.join(work, 'deploy')
    os.makedirs(deploy)
    with open(os.path.join(deploy, 'setup.ini'), 'wb') as f:
        f.write(b'[Crateline Wizard v2.00]\r\n' + b''.join(b'Group%d=Files %d\r\n' % (i, i) for i in range(40)))
    setup = args.setup
    for candidate in (os.path.join(ROOT, 'dist/win32/setup.exe'), '/usr/lib/i386-linux-gnu/wine/i386-windows/winecfg.exe'):
        if not setup and os.path.exists(candidate):
            setup = candidate
    if not setup:
        sys.exit('no PE32 program to stand in for setup.exe: build the win32 preset or give --setup')
    shutil.copy(setup, os.path.join(deploy, 'setup.exe'))
    make_payload_files(os.path.join(work, 'payload'), args.payload_mb)
    subprocess.run(['zip', '-q', '-r', '-6', os.path.join(deploy, 'setup.qhs'), '.'], cwd=os.path.join(work, 'payload'),
                   check=True)
    files = ['setup.ini', 'setup.exe', 'setup.qhs']
    sizes = {f: os.path.getsize(os.path.join(deploy, f)) for f in files}

    ours = os.path.join(work, 'ours.7z')
    theirs = os.path.join(work, 'theirs.7z')
    tool = os.path.join(ROOT, args.build, 'src/tools/7zr/7zr')

    ours_runs, theirs_runs = [], []
    for _ in range(args.runs):  # alternating, so both see the same machine state
        ours_runs.append(timed([tool, 'a', ours] + files, deploy, ours))
        theirs_runs.append(timed(['7zz', 'a', '-bso0', '-bsp0', theirs] + files, deploy, theirs))
    check = subprocess.run(['7zz', 't', ours], stdout=subprocess.DEVNULL)
    s_ours, s_theirs = os.path.getsize(ours), os.path.getsize(theirs)
    print(f'load average (1 min) after the runs: {os.getloadavg()[0]:.2f}')
    print('deployment folder: ' + ', '.join(f'{f} {sizes[f]:,} B' for f in files))
    medians = {}
    for label, runs, size in (('7zr a', ours_runs, s_ours), ('7zz a', theirs_runs, s_theirs)):
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        medians[label] = (wall, cpu)
        print(f'{label}  median wall {wall:7.2f} s, processor {cpu:7.2f} s  '
              f'(wall runs: {", ".join(f"{r[0]:.2f}" for r in runs)})  size {size:,} B')
    print(f'7zz t on ours: {"ok" if check.returncode == 0 else "FAILED"}')
    (w1, c1), (w2, c2) = medians['7zr a'], medians['7zz a']
    print(f'ratio 7zr/7zz: wall time {w1 / w2:.3f}x, processor time {c1 / c2:.3f}x, size {s_ours / s_theirs:.4f}x')


def bench_sfx(args, work):
    sfx = os.path.join(ROOT, args.sfx)
    if not os.path.exists(sfx):
        print(f'sfx: {args.sfx} not built (build the win32 preset)')
        return
    size = os.path.getsize(sfx)
    print(f'quillheron.sfx (PE32): {size:,} B = {size / 1024:.1f} KiB (target <= 64 KiB: {"met" if size <= 65536 else "MISSED"})')
    if not shutil.which('makensis'):
        print('makensis not installed (package nsis): no NSIS comparison')
        return
    script = os.path.join(work, 'empty.nsi')
    with open(script, 'w') as f:
        f.write('OutFile "empty.exe"\nSection\nSectionEnd\n')
    subprocess.run(['makensis', '-V1', script], cwd=work, check=True, stdout=subprocess.DEVNULL)
    nsis = os.path.getsize(os.path.join(work, 'empty.exe'))
    print(f'smallest NSIS installer (makensis, empty script): {nsis:,} B = {nsis / 1000:.1f} KB')
    print(f'ratio sfx/NSIS: {size / nsis:.2f}x')


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', default='build/native', help='native build folder (holds src/tools/7zr/7zr)')
    p.add_argument('--sfx', default='build/win32/src/tools/sfx/quillheron_sfx.exe')
    p.add_argument('--setup', help='PE32 program to stand in for setup.exe (default: dist/win32/setup.exe)')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--payload-mb', type=int, default=200, help='size of the files in the payload before zipping')
    args = p.parse_args()
    with tempfile.TemporaryDirectory(prefix='qh-7z-bench-') as work:
        bench_sfx(args, work)
        bench_archivers(args, work)


if __name__ == '__main__':
    main()
