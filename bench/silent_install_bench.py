#!/usr/bin/env python3
"""Silent install benchmark: our single-file package with `/S` against an NSIS installer of the
same files (zlib, not solid) with `/S`, both under Wine, in one run.

    python3 bench/silent_install_bench.py [--build build/native] [--tools build/win64/dist] [--runs 5]
                                          [--payload-mb 200] [--work /tmp/qh-silent-bench]
                                          [--packages DEPLOY_BENCH_WORK]

The project and the NSIS script are those of deploy_bench.py (the same payload: large Windows
DLLs, thousands of C headers, already-compressed files; every file into its folder). Ours is
`packsmithc deploy --mode sfx` with the setup.exe and self-extractor of --tools; the NSIS
installer is built for the same machine type (`Target amd64-unicode` for PE32+ tools, since
this machine may not run 32-bit code). Each install goes into a fresh folder of the Wine prefix
(`/D=`), after a `sync`, with no earlier installation left; one untimed warm-up each, then
--runs alternating which goes first; medians. Wall time counts everything a user waits for:
our package unpacks to the temporary folder, runs setup.exe and removes the unpacked copy.

--packages takes both packages from a work folder of deploy_bench.py (deploy/bench.exe and
nsis.exe, made side by side in that run) instead of making them again: a solid LZMA NSIS
installer takes many minutes to build.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deploy_bench import ROOT, make_large_payload, write_nsis_script, write_project  # noqa: E402


def wine_env():
    """The environment of scripts/wine-env.sh (its prefix created once), as a dict."""
    script = os.path.join(ROOT, 'scripts', 'wine-env.sh')
    out = subprocess.run(['bash', '-c', f'source "{script}" && env -0 && echo -n "@@" && qh_wine_loader'],
                         capture_output=True, text=True, check=True).stdout
    env_part, loader = out.rsplit('@@', 1)
    env = dict(item.split('=', 1) for item in env_part.split('\0') if '=' in item)
    return env, loader.strip()


def is_pe32_plus(path):
    with open(path, 'rb') as f:
        head = f.read(4096)
    pe = int.from_bytes(head[0x3C:0x40], 'little')
    return head[pe + 24:pe + 26] == b'\x0b\x02'


def match_machine(script, tools):
    """Builds the NSIS installer for the machine type of our setup.exe (PE32+ tools: amd64)."""
    if is_pe32_plus(os.path.join(tools, 'setup.exe')):
        with open(script) as f:
            text = f.read()
        with open(script, 'w') as f:
            f.write('Target amd64-unicode\n' + text.replace('Unicode true\n', ''))


def timed_install(loader, env, exe, target_linux, target_windows, log):
    shutil.rmtree(target_linux, ignore_errors=True)
    subprocess.run(['sync'], check=True)
    start = time.monotonic()
    with open(log, 'a') as err:
        r = subprocess.run([loader, exe, '/S', f'/D={target_windows}'], env=env, stdout=err, stderr=err)
    wall = time.monotonic() - start
    if r.returncode != 0:
        sys.exit(f'{exe} /S ended with exit code {r.returncode}; see {log}')
    return wall


def prepare(args, prefix):
    """Checks the tools and makensis, makes the work folder and a tools folder in it with setup.exe,
    the self-extractor and its configuration; returns packsmithc, the work and the tools folder."""
    packsmithc = os.path.join(ROOT, args.build, 'src/tools/packsmithc/packsmithc')
    given = os.path.join(ROOT, args.tools)
    for f in [packsmithc] + [os.path.join(given, n) for n in ('setup.exe', 'quillheron.sfx')]:
        if not os.path.exists(f):
            sys.exit(f'{f} is missing (build the native and the Windows presets)')
    if not shutil.which('makensis'):
        sys.exit('makensis is missing (Debian package nsis)')
    work = args.work or tempfile.mkdtemp(prefix=prefix)
    if args.work:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    tools = os.path.join(work, 'tools')
    os.makedirs(tools, exist_ok=True)
    for n in ('setup.exe', 'quillheron.sfx'):
        shutil.copy(os.path.join(given, n), tools)
    config = os.path.join(given, 'config.txt')
    shutil.copy(config if os.path.exists(config) else os.path.join(ROOT, 'src/tools/sfx/config.txt'), tools)
    return packsmithc, work, tools


def count_files(folder):
    return sum(len(names) for _, _, names in os.walk(folder))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', default='build/native', help='native build folder (holds src/tools/packsmithc)')
    p.add_argument('--tools', default='build/win64/dist', help='folder with setup.exe and quillheron.sfx '
                   '(config.txt from there, else from src/tools/sfx)')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--payload-mb', type=int, default=200)
    p.add_argument('--work', help='work folder (default: a new temporary folder, removed afterwards)')
    p.add_argument('--compression', choices=('small', 'fast'), default='small', help="packsmithc's choice")
    p.add_argument('--nsis', choices=('zlib', 'lzma-solid'), default='zlib',
                   help='the peer\'s compressor: "SetCompressor zlib" or "SetCompressor /SOLID lzma"')
    p.add_argument('--packages', help='a deploy_bench.py work folder whose two packages are timed as they are')
    args = p.parse_args()
    compressor = '/SOLID lzma' if args.nsis == 'lzma-solid' else 'zlib'
    if args.packages:
        work = tempfile.mkdtemp(prefix='qh-silent-bench-')
        args.work = None
    else:
        packsmithc, work, tools = prepare(args, 'qh-silent-bench-')
    env, loader = wine_env()
    prefix_c = os.path.join(env['WINEPREFIX'], 'drive_c')
    try:
        log = os.path.join(work, 'bench.log')
        if args.packages:
            ours = os.path.join(args.packages, 'deploy', 'bench.exe')
            theirs = os.path.join(args.packages, 'nsis.exe')
            folder = os.path.join(args.packages, 'payload')
            names = [os.path.join(d, n) for d, _, ns in os.walk(folder) for n in ns]
            payload = argparse.Namespace(files=names, size=lambda: sum(os.path.getsize(n) for n in names))
        else:
            payload = make_large_payload(os.path.join(work, 'payload'), args.payload_mb)
            project = os.path.join(work, 'bench.qhp')
            write_project(project, payload, 'Bench Application')
            subprocess.run([packsmithc, 'deploy', project, '--mode', 'sfx', '--compression', args.compression,
                            '--out', os.path.join(work, 'deploy'), '--tools', tools, '--quiet'], check=True)
            ours = os.path.join(work, 'deploy', 'bench.exe')
            script = os.path.join(work, 'bench.nsi')
            theirs = os.path.join(work, 'nsis.exe')
            write_nsis_script(script, payload, theirs, 'Bench Application', compressor)
            match_machine(script, tools)
            subprocess.run(['makensis', '-V1', script], check=True)

        targets = {name: (os.path.join(prefix_c, 'QhSilentBench', name), f'C:\\QhSilentBench\\{name}')
                   for name in ('ours', 'nsis')}
        exes = {'ours': ours, 'nsis': theirs}
        load = open('/proc/loadavg').read().split()[:3]
        print(f'payload: {len(payload.files)} files, {payload.size() / 1e6:.1f} MB; packages: ours '
              f'{os.path.getsize(ours):,} B, NSIS {os.path.getsize(theirs):,} B')
        print(f'{os.cpu_count()} cores; load average before: {" ".join(load)}')
        for name in ('ours', 'nsis'):  # warm-up, untimed; also checks that both install everything
            timed_install(loader, env, exes[name], *targets[name], log)
            n = count_files(targets[name][0])
            print(f'{name}: {n} files installed')
        runs = {'ours': [], 'nsis': []}
        for i in range(args.runs):
            for name in (('ours', 'nsis') if i % 2 == 0 else ('nsis', 'ours')):
                runs[name].append(timed_install(loader, env, exes[name], *targets[name], log))
        print(f'load average after: {" ".join(open("/proc/loadavg").read().split()[:3])}')
        med = {k: statistics.median(v) for k, v in runs.items()}
        for name, label in (('ours', f'ours ({args.compression}) /S'), ('nsis', f'NSIS ({compressor}) /S')):
            print(f'{label:18} wall {med[name]:6.2f} s  (runs: {", ".join(f"{x:.2f}" for x in runs[name])})')
        print(f'ratio ours/NSIS: wall time {med["ours"] / med["nsis"]:.3f}x')
    finally:
        shutil.rmtree(os.path.join(prefix_c, 'QhSilentBench'), ignore_errors=True)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
