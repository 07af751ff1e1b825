#!/usr/bin/env python3
"""Uninstall benchmark: removing 10,000 installed files with our uninstaller (`/S`, from the
installation record) against NSIS's uninstaller of the same files (one Delete per file, then
RMDir per folder, deepest first: what an NSIS script that removes only what it installed
holds), both under Wine, in one run. Our install time is printed beside, since the uninstall
should take no longer than the install.

    python3 bench/uninstall_bench.py [--build build/native] [--tools build/win64/dist] [--runs 3]
                                     [--files 10000] [--work /tmp/qh-uninstall-bench]

Each run installs both silently into a fresh folder of the Wine prefix (untimed for NSIS), then
times each uninstall after a `sync`, alternating which goes first; medians. Ours runs as the
uninstall entry starts it (the uninstaller copy with "/S /uninstall:" and the folder); NSIS's
with `/S _?=<folder>`, so it removes in place instead of copying itself away and returning at
once.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deploy_bench import ROOT, tiny_program, write_project  # noqa: E402
from silent_install_bench import count_files, match_machine, prepare, wine_env  # noqa: E402

NAME = 'Bench Uninstall'


class SmallFiles:
    """`count` files of 1 to 4 KB in folders of 100, and the program the project needs."""

    def __init__(self, folder, count):
        self.folder = folder
        self.files = ['bin/app.exe']
        os.makedirs(os.path.join(folder, 'bin'), exist_ok=True)
        tiny_program(os.path.join(folder, 'bin', 'app.exe'))
        for i in range(count - 1):
            rel = f'data/d{i // 100:03d}/f{i:05d}.txt'
            os.makedirs(os.path.join(folder, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(folder, rel), 'wb') as f:
                f.write((f'{i} ' * (200 + i % 800))[: 1024 + (i * 37) % 3072].encode())
            self.files.append(rel)

    def size(self):
        return sum(os.path.getsize(os.path.join(self.folder, f)) for f in self.files)


def write_nsis(path, payload, out_file):
    lines = ['Unicode true', f'Name "{NAME}"', f'OutFile "{out_file}"', f'InstallDir "$PROGRAMFILES\\{NAME}"',
             'SetCompressor zlib', 'RequestExecutionLevel user', 'Section']
    current = None
    for rel in payload.files:
        sub = os.path.dirname(rel).replace('/', '\\')
        if sub != current:
            lines.append(f'  SetOutPath "$INSTDIR\\{sub}"')
            current = sub
        lines.append(f'  File "{os.path.join(payload.folder, rel)}"')
    lines += ['  WriteUninstaller "$INSTDIR\\uninst.exe"', 'SectionEnd', 'Section "Uninstall"']
    lines += [f'  Delete "$INSTDIR\\{rel.replace("/", chr(92))}"' for rel in payload.files]
    folders = sorted({os.path.dirname(rel) for rel in payload.files}, key=lambda f: (-f.count('/'), f))
    parents = sorted({f.split('/')[0] for f in folders} - set(folders))
    lines += ['  Delete "$INSTDIR\\uninst.exe"']
    lines += [f'  RMDir "$INSTDIR\\{f.replace("/", chr(92))}"' for f in folders + parents]
    lines += ['  RMDir "$INSTDIR"', 'SectionEnd']
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def run(loader, env, command, log):
    subprocess.run(['sync'], check=True)
    start = time.monotonic()
    with open(log, 'a') as err:
        r = subprocess.run([loader] + command, env=env, stdout=err, stderr=err)
    wall = time.monotonic() - start
    if r.returncode != 0:
        sys.exit(f'{" ".join(command)} ended with exit code {r.returncode}; see {log}')
    return wall


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', default='build/native', help='native build folder (holds src/tools/packsmithc)')
    p.add_argument('--tools', default='build/win64/dist', help='folder with setup.exe and quillheron.sfx')
    p.add_argument('--runs', type=int, default=3)
    p.add_argument('--files', type=int, default=10000)
    p.add_argument('--work', help='work folder (default: a new temporary folder, removed afterwards)')
    args = p.parse_args()
    packsmithc, work, tools = prepare(args, 'qh-uninstall-bench-')
    env, loader = wine_env()
    prefix_c = os.path.join(env['WINEPREFIX'], 'drive_c')
    uninstaller = 'C:\\windows\\$qhUninstallV2$\\setup.exe'
    try:
        log = os.path.join(work, 'bench.log')
        payload = SmallFiles(os.path.join(work, 'payload'), args.files)
        project = os.path.join(work, 'bench.qhp')
        write_project(project, payload, NAME)
        subprocess.run([packsmithc, 'deploy', project, '--mode', 'sfx', '--out', os.path.join(work, 'deploy'),
                        '--tools', tools, '--quiet'], check=True)
        ours = os.path.join(work, 'deploy', 'bench.exe')
        script = os.path.join(work, 'bench.nsi')
        theirs = os.path.join(work, 'nsis.exe')
        write_nsis(script, payload, theirs)
        match_machine(script, tools)
        subprocess.run(['makensis', '-V1', script], check=True)

        linux = {n: os.path.join(prefix_c, 'QhUninstallBench', n) for n in ('ours', 'nsis')}
        win = {n: f'C:\\QhUninstallBench\\{n}' for n in ('ours', 'nsis')}
        load = open('/proc/loadavg').read().split()[:3]
        print(f'payload: {len(payload.files)} files, {payload.size() / 1e6:.1f} MB')
        print(f'{os.cpu_count()} cores; load average before: {" ".join(load)}')
        installs, removals = [], {'ours': [], 'nsis': []}
        for i in range(args.runs):
            for n in ('ours', 'nsis'):
                shutil.rmtree(linux[n], ignore_errors=True)
            installs.append(run(loader, env, [ours, '/S', f'/D={win["ours"]}'], log))
            run(loader, env, [theirs, '/S', f'/D={win["nsis"]}'], log)
            counts = {n: count_files(linux[n]) for n in ('ours', 'nsis')}
            for n in (('ours', 'nsis') if i % 2 == 0 else ('nsis', 'ours')):
                command = ([uninstaller, '/S', '/uninstall:', f'1,{win["ours"]}'] if n == 'ours'
                           else [os.path.join(linux['nsis'], 'uninst.exe'), '/S', f'_?={win["nsis"]}'])
                removals[n].append(run(loader, env, command, log))
            left = {n: count_files(linux[n]) if os.path.isdir(linux[n]) else 0 for n in ('ours', 'nsis')}
            print(f'run {i + 1}: installed ours {counts["ours"]}, NSIS {counts["nsis"]} files; '
                  f'left after the uninstall: ours {left["ours"]}, NSIS {left["nsis"]}')
        print(f'load average after: {" ".join(open("/proc/loadavg").read().split()[:3])}')
        med = {k: statistics.median(v) for k, v in removals.items()}
        inst = statistics.median(installs)
        print(f'ours: install /S    wall {inst:6.2f} s  (runs: {", ".join(f"{x:.2f}" for x in installs)})')
        for n, label in (('ours', 'ours: uninstall /S'), ('nsis', 'NSIS: uninstall /S')):
            print(f'{label:19} wall {med[n]:6.2f} s  (runs: {", ".join(f"{x:.2f}" for x in removals[n])})')
        print(f'ratio ours/NSIS uninstall: {med["ours"] / med["nsis"]:.3f}x (target <= 1.0x); '
              f'our uninstall/our install: {med["ours"] / inst:.3f}x (target <= 1.0x)')
    finally:
        shutil.rmtree(os.path.join(prefix_c, 'QhUninstallBench'), ignore_errors=True)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
