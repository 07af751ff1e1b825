#!/usr/bin/env python3
"""The install engine natively, on one core and on two, against the single-thread floor of its
work: every entry of setup.qhs inflated and its CRC-32 computed from memory, nothing written.

    python3 bench/engine_floor_bench.py [--native build/native] [--tools build/win64/dist]
                                        [--runs 5] [--work DIR] [--store]

The payload is the install benchmark's 2,000 files (bench/install_bench.py), deployed by
packsmithc in --mode files (Deflate entries; with --store the entries are stored, as a "small"
single-file package carries them). bench/engine_floor_tool.cpp is built with g++ -O2 against the
native build's libraries; it runs the install run over the posix Os into a new folder. The floor
and both installs alternate; medians.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import deploy_bench as db  # noqa: E402
from install_bench import payload  # noqa: E402

ROOT = db.ROOT
LIBS = ['src/installer/libqh_installer.a', 'src/formats/libqh_formats.a', 'src/shared/libqh_shared.a',
        'src/archive/libqh_archive_zip.a', 'src/shared/libqh_safe_name.a', 'src/platform/libqh_platform.a',
        'src/shared/libqh_text.a']


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--native', default='build/native')
    p.add_argument('--tools', default='build/win64/dist', help='folder with setup.exe (copied, never run)')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--work')
    p.add_argument('--store', action='store_true', help='stored entries, as in a "small" package')
    args = p.parse_args()
    work = args.work or tempfile.mkdtemp(prefix='qh-engine-floor-')
    os.makedirs(work, exist_ok=True)
    b = os.path.join(ROOT, args.native)
    tool = os.path.join(work, 'engine_floor_tool')
    subprocess.run(['g++', '-std=c++20', '-O2', '-I' + os.path.join(ROOT, 'src'), os.path.join(HERE, 'engine_floor_tool.cpp')]
                   + [os.path.join(b, lib) for lib in LIBS] + ['-lz', '-lcurl', '-pthread', '-o', tool], check=True)
    pl = payload(os.path.join(work, 'payload'))
    project = os.path.join(work, 'bench.qhp')
    db.write_project(project, pl, 'Engine Bench')
    deployment = os.path.join(work, 'deploy')
    packsmithc = os.path.join(b, 'src/tools/packsmithc/packsmithc')
    subprocess.run([packsmithc, 'deploy', project, '--mode', 'files', '--out', deployment, '--tools',
                    os.path.join(ROOT, args.tools), '--quiet'], check=True)
    if args.store:
        # A "small" package's payload lives only inside the package: the folder mode's payload is
        # rewritten with stored entries instead.
        subprocess.run(['python3', '-c', 'import sys, zipfile\n'
                        'src = zipfile.ZipFile(sys.argv[1])\n'
                        'dst = zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_STORED)\n'
                        'for i in src.infolist(): dst.writestr(i, src.read(i), zipfile.ZIP_STORED)\n'
                        'dst.close()', os.path.join(deployment, 'setup.qhs'), os.path.join(work, 'stored.qhs')],
                       check=True)
        os.replace(os.path.join(work, 'stored.qhs'), os.path.join(deployment, 'setup.qhs'))
    size = sum(os.path.getsize(os.path.join(pl.folder, f)) for f in pl.files)
    print(f'payload: {len(pl.files)} files, {size / 1e6:.1f} MB, entries {"stored" if args.store else "deflated"}; '
          f'{os.cpu_count()} cores; load average before: {" ".join(open("/proc/loadavg").read().split()[:3])}')

    def once(kind):
        if kind == 'floor':
            command = [tool, 'floor', deployment]
        else:
            target = os.path.join(work, 'target')
            shutil.rmtree(target, ignore_errors=True)
            subprocess.run(['sync'])
            command = [tool, 'install', deployment, target, kind[-1]]
        r = subprocess.run(command, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f'{" ".join(command)} failed: {r.stderr}')
        return float(r.stdout.split()[-1])

    kinds = ('floor', 'install1', 'install2')
    for k in kinds:
        once(k)  # warm-up
    runs = {k: [] for k in kinds}
    for i in range(args.runs):
        for k in (kinds if i % 2 == 0 else kinds[::-1]):
            runs[k].append(once(k))
    med = {k: statistics.median(v) for k, v in runs.items()}
    print(f'load average after: {" ".join(open("/proc/loadavg").read().split()[:3])}')
    for k, label in (('floor', 'inflate+CRC floor, 1 thread'), ('install1', 'engine, 1 core'), ('install2', 'engine, 2 cores')):
        print(f'{label:30} {med[k]:6.3f} s  (runs: {", ".join(f"{x:.3f}" for x in runs[k])})')
    print(f'ratio engine/floor: 1 core {med["install1"] / med["floor"]:.2f}x, 2 cores {med["install2"] / med["floor"]:.2f}x; '
          f'2 cores/1 core {med["install2"] / med["install1"]:.2f}x')
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
