#!/usr/bin/env python3
"""Deployment benchmark: `packsmithc deploy --mode sfx` against `makensis` (zlib, not solid) on
the same files, and the fixed overhead of a one-file installer against the smallest NSIS one.

    python3 bench/deploy_bench.py [--build build/native] [--tools dist/win32] [--runs 5]
                                  [--payload-mb 200] [--work /tmp/qh-deploy-bench]
                                  [--compression small|fast] [--nsis zlib|lzma-solid]
                                  [--skip-single]

--compression is packsmithc's choice (small: stored entries in one solid LZMA2 stream; fast:
Deflate entries, stored payload); --nsis the peer's compressor ("SetCompressor zlib", or
"SetCompressor /SOLID lzma", the peer's smallest). The work folder keeps both packages, for the
unpack benchmark (bench/unpack_bench.py).

The project is an application's files from this machine (large Windows DLLs, thousands of C
headers, already-compressed .gz and .png files; 55/31/14 % of --payload-mb), each content once
and each file name once (the installer finds a file's entry in the payload by its name). Every
file goes into group "Minimal" with the folder it lies in as its sub folder; the NSIS script
installs the same files into the same folders ("SetOutPath $INSTDIR\\sub" then "File").

Both tools run in one session after one untimed warm-up run each, alternating which goes first,
each after a `sync` with no earlier output left; the median of --runs is kept. Each run is timed
by /usr/bin/time: wall time, processor time (user + system), peak resident memory and the
bytes the kernel wrote to disk for it (makensis keeps its data in a mapped temporary file that
it flushes with msync again and again, which can make it wait on the disk).
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_DLLS = '/usr/lib/x86_64-linux-gnu/wine/x86_64-windows'
# Characters that keep a name plain in both tools: no "," (the project's sub folder separator),
# no "$" or quotes (NSIS variables and strings), ASCII only (the project file is ANSI).
SAFE = set('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+@')


def find(top, predicate):
    found = []
    for folder, _, names in os.walk(top):
        found += [os.path.join(folder, n) for n in names if predicate(os.path.join(folder, n))]
    return sorted(found)


class Payload:
    """Files copied into `folder`, each distinct content and each file name once (a second
    file of a name is copied under its folder's name + "-" + its name)."""

    def __init__(self, folder):
        self.folder = folder
        self.files = []  # paths relative to folder, with "/"
        self.digests, self.names = set(), set()

    def take(self, limit_bytes, part, sources):
        total = 0
        for f in sources:
            name = os.path.basename(f)
            if not set(name) <= SAFE or not set(os.path.dirname(f)) <= SAFE | {'/'}:
                continue
            size = os.path.getsize(f)
            if size == 0 or total + size > limit_bytes:
                continue
            if name.lower() in self.names:  # changelog.Debian.gz of every package: named after it
                name = os.path.basename(os.path.dirname(f)) + '-' + name
                if name.lower() in self.names:
                    continue
            with open(f, 'rb') as h:
                digest = hashlib.sha1(h.read()).digest()
            if digest in self.digests:
                continue
            self.digests.add(digest)
            self.names.add(name.lower())
            rel = os.path.join(part, os.path.dirname(f).lstrip('/'), name)
            os.makedirs(os.path.join(self.folder, os.path.dirname(rel)), exist_ok=True)
            shutil.copy2(f, os.path.join(self.folder, rel))
            self.files.append(rel)
            total += size

    def size(self):
        return sum(os.path.getsize(os.path.join(self.folder, f)) for f in self.files)


def make_large_payload(folder, megabytes):
    p = Payload(folder)
    dlls = WINE_DLLS if os.path.isdir(WINE_DLLS) else '/usr/lib/x86_64-linux-gnu'
    big = [f for f in find(dlls, os.path.isfile) if os.path.dirname(f) == dlls and os.path.getsize(f) > 2 << 20]
    exes = [f for f in find(dlls, lambda f: f.endswith('.exe')) if os.path.dirname(f) == dlls]
    mb = megabytes << 20
    # The program the project needs (the deploy rule wants an .exe), then the largest DLLs.
    p.take(mb, 'bin', sorted(exes, key=os.path.getsize, reverse=True)[:1])
    p.take(mb * 55 // 100 - p.size(), 'bin', sorted(big, key=os.path.getsize, reverse=True))
    p.take(mb * 31 // 100, 'text', find('/usr/include', lambda f: f.endswith('.h')))
    packed = find('/usr/share/doc', lambda f: f.endswith('.gz')) + find('/usr/share', lambda f: f.endswith('.png'))
    p.take(mb * 14 // 100, 'packed', packed)
    return p


def tiny_program(path):
    """A Windows program of a few hundred bytes that only returns; the smallest Wine program when
    the i686 MinGW compiler is missing."""
    src = path + '.c'
    with open(src, 'w') as f:
        f.write('int __stdcall start(void) { return 0; }\n')
    cc = shutil.which('i686-w64-mingw32-gcc')
    if cc and subprocess.run([cc, '-Os', '-s', '-nostdlib', '-Wl,-e,_start@0', '-o', path, src],
                             stderr=subprocess.DEVNULL).returncode == 0:
        return
    exes = [f for f in find(WINE_DLLS, lambda f: f.endswith('.exe'))]
    shutil.copy(min(exes, key=os.path.getsize), path)


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def write_project(path, payload, name):
    lines = ['[Crateline Project v2.00]', 'Company=Bench Company', f'ProgName={name}', 'Version=1.0', 'Logo=',
             'Icon=', 'Agreement=', 'Feedback=', 'Group=Minimal']
    for rel in payload.files:
        sub = os.path.dirname(rel).replace('/', '\\')
        target = windows_path(os.path.join(payload.folder, rel))
        lines.append(f'File=Minimal: {target},{sub} (copy)' if sub else f'File=Minimal: {target} (copy)')
    with open(path, 'w', encoding='ascii', newline='\r\n') as f:
        f.write('\n'.join(lines) + '\n')


def write_nsis_script(path, payload, out_file, name, compressor='zlib'):
    lines = ['Unicode true', f'Name "{name}"', f'OutFile "{out_file}"', f'InstallDir "$PROGRAMFILES\\{name}"',
             f'SetCompressor {compressor}', 'RequestExecutionLevel user', 'Page directory', 'Page instfiles', 'Section']
    current = None
    for rel in payload.files:
        sub = os.path.dirname(rel).replace('/', '\\')
        if sub != current:
            lines.append(f'  SetOutPath "$INSTDIR{chr(92) + sub if sub else ""}"')
            current = sub
        lines.append(f'  File "{os.path.join(payload.folder, rel)}"')
    lines.append('SectionEnd')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def timed(command, output, log):
    """(wall s, processor s, peak KiB, MB written to disk) of one run, started without `output`
    after a sync."""
    if os.path.exists(output):
        os.remove(output)
    subprocess.run(['sync'], check=True)
    stats = log + '.time'
    with open(log, 'a') as err:
        r = subprocess.run(['/usr/bin/time', '-o', stats, '-f', '%e %U %S %M %O'] + command, stdout=err, stderr=err)
    if r.returncode != 0:
        sys.exit(f'failed ({r.returncode}): {" ".join(command)}; see {log}')
    with open(stats) as f:
        wall, user, system, peak, blocks = f.read().split()[-5:]
    return float(wall), float(user) + float(system), int(peak), int(blocks) * 512 / 1e6


class Tools:
    def __init__(self, args, work):
        self.packsmithc = os.path.join(ROOT, args.build, 'src/tools/packsmithc/packsmithc')
        if not os.path.exists(self.packsmithc):
            sys.exit(f'{self.packsmithc} is missing: bash scripts/build.sh native -DQH_BUILD_TESTS=OFF')
        self.tools = os.path.join(ROOT, args.tools)
        for f in ('setup.exe', 'quillheron.sfx', 'config.txt'):
            if not os.path.exists(os.path.join(self.tools, f)):
                sys.exit(f'{args.tools}/{f} is missing: bash scripts/build.sh win32 -DQH_BUILD_TESTS=OFF')
        if not shutil.which('makensis'):
            sys.exit('makensis is missing (Debian package nsis)')
        self.log = os.path.join(work, 'bench.log')

    def ours(self, project, out, compression='small'):
        return [self.packsmithc, 'deploy', project, '--mode', 'sfx', '--compression', compression, '--out', out,
                '--tools', self.tools, '--quiet']

    def nsis(self, script):
        return ['makensis', '-V1', script]


def sevenzip_parts(exe):
    """Packed sizes in the archive behind the module, from `7zz l -slt`: {name: (size, packed)}."""
    if not shutil.which('7zz'):
        return {}
    r = subprocess.run(['7zz', 'l', '-slt', exe], capture_output=True, text=True)
    parts, current = {}, {}
    for line in r.stdout.splitlines() + ['']:
        if ' = ' in line:
            k, v = line.split(' = ', 1)
            current[k] = v
        elif 'Path' in current and 'Size' in current:
            packed = current.get('Packed Size', '')
            parts[current['Path']] = (int(current['Size']), int(packed) if packed else 0)
            current = {}
    return parts


def bench_large(args, tools, work):
    payload = make_large_payload(os.path.join(work, 'payload'), args.payload_mb)
    kinds = {}
    for rel in payload.files:
        part = rel.split('/')[0]
        n, b = kinds.get(part, (0, 0))
        kinds[part] = (n + 1, b + os.path.getsize(os.path.join(payload.folder, rel)))
    project = os.path.join(work, 'bench.qhp')
    write_project(project, payload, 'Bench Application')
    script = os.path.join(work, 'bench.nsi')
    theirs = os.path.join(work, 'nsis.exe')
    compressor = '/SOLID lzma' if args.nsis == 'lzma-solid' else 'zlib'
    write_nsis_script(script, payload, theirs, 'Bench Application', compressor)
    out = os.path.join(work, 'deploy')
    ours = os.path.join(out, 'bench.exe')

    load = open('/proc/loadavg').read().split()[:3]
    print(f'payload: {len(payload.files)} files, {payload.size() / 1e6:.1f} MB (' +
          ', '.join(f'{k}/ {n} files {b / 1e6:.1f} MB' for k, (n, b) in kinds.items()) + ')')
    print(f'{os.cpu_count()} cores; load average before: {" ".join(load)}')
    runs = {'ours': [], 'nsis': []}
    commands = {'ours': (tools.ours(project, out, args.compression), ours), 'nsis': (tools.nsis(script), theirs)}
    for name, (command, output) in commands.items():  # warm-up, untimed
        if args.warmup:
            timed(command, output, tools.log)
    for i in range(args.runs):
        for name in (('ours', 'nsis') if i % 2 == 0 else ('nsis', 'ours')):
            command, output = commands[name]
            runs[name].append(timed(command, output, tools.log))
    print(f'load average after: {" ".join(open("/proc/loadavg").read().split()[:3])}')
    med = {}
    for name, label in (('ours', f'packsmithc deploy --compression {args.compression}'),
                        ('nsis', f'makensis ({compressor})')):
        r = runs[name]
        med[name] = tuple(statistics.median(x[k] for x in r) for k in range(4))
        print(f'{label:30} wall {med[name][0]:6.2f} s, processor {med[name][1]:6.2f} s, peak {med[name][2] / 1024:6.1f} MiB, '
              f'written {med[name][3]:,.0f} MB'
              f'  (wall runs: {", ".join(f"{x[0]:.2f}" for x in r)}; peaks MiB: '
              f'{", ".join(f"{x[2] / 1024:.1f}" for x in r)})')
    s_ours, s_nsis = os.path.getsize(ours), os.path.getsize(theirs)
    print(f'size: ours {s_ours:,} B, makensis {s_nsis:,} B')
    parts = sevenzip_parts(ours)
    if parts:
        print('inside ours: ' + ', '.join(f'{k} {v[0]:,} B (packed {v[1]:,} B)' for k, v in parts.items()))
    print(f'ratio ours/makensis: wall time {med["ours"][0] / med["nsis"][0]:.3f}x, '
          f'processor time {med["ours"][1] / med["nsis"][1]:.3f}x, size {s_ours / s_nsis:.4f}x, '
          f'peak memory {med["ours"][2] / 1024:.1f} MiB against {med["nsis"][2] / 1024:.1f} MiB')


def bench_single_file(tools, work):
    folder = os.path.join(work, 'single')
    os.makedirs(os.path.join(folder, 'files'))
    with open(os.path.join(folder, 'files', 'readme.txt'), 'wb') as f:
        f.write(b'x')
    tiny_program(os.path.join(folder, 'files', 'tiny.exe'))
    payload = Payload(folder)
    payload.files = ['files/tiny.exe', 'files/readme.txt']
    project = os.path.join(folder, 'single.qhp')
    write_project(project, payload, 'Single File')
    out = os.path.join(folder, 'deploy')
    ours = os.path.join(out, 'single.exe')
    _, _, peak, _ = timed(tools.ours(project, out), ours, tools.log)
    empty = os.path.join(folder, 'empty.nsi')
    with open(empty, 'w') as f:
        f.write(f'OutFile "{folder}/empty.exe"\nSection\nSectionEnd\n')
    subprocess.run(tools.nsis(empty), check=True, stdout=subprocess.DEVNULL)
    nsis = os.path.getsize(os.path.join(folder, 'empty.exe'))

    size = os.path.getsize(ours)
    module = os.path.getsize(os.path.join(tools.tools, 'quillheron.sfx'))
    config = os.path.getsize(os.path.join(tools.tools, 'config.txt'))
    setup = os.path.getsize(os.path.join(tools.tools, 'setup.exe'))
    archive = size - module - config
    print(f'one-file project: tiny.exe {payload.size() - 1:,} B + readme.txt 1 B; peak memory {peak / 1024:.1f} MiB')
    print(f'ours: {size:,} B = module {module:,} B + config.txt {config:,} B + 7z archive {archive:,} B')
    parts = sevenzip_parts(ours)
    if parts:
        # The solid LZMA folder holds setup.ini and setup.exe; 7-Zip gives its packed size at
        # its first file. setup.qhs is stored.
        lzma = sum(v[1] for k, v in parts.items() if k != 'setup.qhs')
        qhs = parts.get('setup.qhs', (0, 0))[1]
        print(f'  7z archive: setup.ini + setup.exe ({setup:,} B) LZMA {lzma:,} B, setup.qhs stored {qhs:,} B, '
              f'headers {archive - lzma - qhs:,} B')
    print(f'smallest NSIS installer (OutFile/Section/SectionEnd): {nsis:,} B; ratio {size / nsis:.2f}x')


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', default='build/native', help='native build folder (holds src/tools/packsmithc)')
    p.add_argument('--tools', default='dist/win32', help='folder with setup.exe, quillheron.sfx, config.txt')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--payload-mb', type=int, default=200)
    p.add_argument('--work', help='work folder (default: a new temporary folder, removed afterwards)')
    p.add_argument('--compression', choices=('small', 'fast'), default='small')
    p.add_argument('--nsis', choices=('zlib', 'lzma-solid'), default='zlib')
    p.add_argument('--skip-single', action='store_true', help='leave out the one-file project')
    p.add_argument('--no-warmup', dest='warmup', action='store_false', help='no untimed first run (for slow peers)')
    args = p.parse_args()
    if args.work:
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        work = args.work
    else:
        work = tempfile.mkdtemp(prefix='qh-deploy-bench-')
    try:
        tools = Tools(args, work)
        if not args.skip_single:
            bench_single_file(tools, work)
        bench_large(args, tools, work)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
