#!/usr/bin/env python3
"""Install benchmark: our installer against an NSIS installer of the same files, under Wine, and
the size table of the single-file installer's fixed cost.

    python3 bench/install_bench.py [--native build/native] [--win64 build/win64] [--win32 dist/win32]
                                   [--runs 5] [--work /tmp/qh-install-bench] [--sizes-only | --installs-only]
                                   [--parts all,small,large]

Payload: 2,000 files of this machine: the 18 largest Windows programs and DLLs of the Wine
package (all above 1 MiB), the smallest Wine program and 1,981 C headers from /usr/include (all
below 1 MiB), each content
and each file name once, every file in group "Minimal" with the folder it lies in as its sub
folder. Three installs are measured: all files, the small ones alone, the large ones alone.

For each: our deployment (`packsmithc deploy --mode files`, with the setup.exe of the win64 build,
because this machine's kernel runs no 32-bit code) and an NSIS installer of the same files into
the same folders (`makensis`, `Target amd64-unicode`, `SetCompressor zlib`). Then, interleaved,
alternating which goes first, --runs times each, every run into a new folder of a fresh Wine
prefix that all runs share:

- NSIS: `installer.exe /S /D=C:\\...`, timed from start to exit;
- ours in the wizard: `setup.exe` on an Xvfb display, walked by bench/wizard_driver.cpp to the
  Summary page and timed from the press of Next there until the Finished page shows (the
  run's one-second wait at the end included);
- our engine alone: bench/engine_tool.cpp runs the same install run without a window.

Every install is checked file by file (size and SHA-1) against the payload; medians are printed
with the ratios to NSIS.

The size table: setup.exe of dist/win32 (the shipped PE32), packed alone by our 7zr and by
`7zz a -mx9`, quillheron.sfx, the single-file installer of a one-file project (module +
config.txt + 7z archive) and the smallest NSIS installers (zlib and LZMA).
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import deploy_bench as db  # noqa: E402

WINE = '/usr/lib/wine/wine64'
MINGW = 'x86_64-w64-mingw32-g++-posix'


def payload(folder):
    p = db.Payload(folder)
    # Each part holds a program, which the deploy rule asks for: the largest Wine program among
    # the large files, a small one among the small files.
    files = [f for f in db.find(db.WINE_DLLS, os.path.isfile) if os.path.dirname(f) == db.WINE_DLLS]
    large = sorted((f for f in files if os.path.getsize(f) > 1 << 20), key=os.path.getsize, reverse=True)
    exes = [f for f in large if f.endswith('.exe')][:1]
    p.take(1 << 40, 'large', exes + [f for f in large if f.endswith('.dll')][:18 - len(exes)])
    small_exes = sorted((f for f in files if f.endswith('.exe') and os.path.getsize(f) < 1 << 20), key=os.path.getsize)
    p.take(1 << 40, 'small', small_exes[:1])
    headers = [f for f in db.find('/usr/include', lambda f: f.endswith('.h')) if os.path.getsize(f) < 1 << 20]
    before = len(p.files)
    for f in headers:
        if len(p.files) - before >= 1981:
            break
        p.take(1 << 40, 'small', [f])
    return p


def subset(p, part):
    s = db.Payload(p.folder)
    s.files = [f for f in p.files if f.startswith(part + '/')] if part else list(p.files)
    return s


def digest(path):
    h = hashlib.sha1()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            h.update(block)
    return os.path.getsize(path), h.digest()


class Wine:
    def __init__(self, work):
        self.env = dict(os.environ, WINEPREFIX=os.path.join(work, 'prefix'), WINEDEBUG='-all',
                        WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d')
        self.drive_c = os.path.join(work, 'prefix', 'drive_c')
        self.xvfb = None
        for n in range(150, 200):
            if os.path.exists(f'/tmp/.X{n}-lock') or os.path.exists(f'/tmp/.X11-unix/X{n}'):
                continue
            self.xvfb = subprocess.Popen(['Xvfb', f':{n}', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(50):
                if os.path.exists(f'/tmp/.X11-unix/X{n}'):
                    break
                time.sleep(0.1)
            self.env['DISPLAY'] = f':{n}'
            break
        subprocess.run([WINE, 'wineboot', '-i'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The server stays up between runs, as it does on a desktop.
        self.server = subprocess.Popen(['/usr/lib/wine/wineserver', '-p'], env=self.env)

    def run(self, args, **kw):
        return subprocess.run([WINE] + args, env=self.env, capture_output=True, text=True, **kw)

    def start(self, args):
        return subprocess.Popen([WINE] + args, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(['/usr/lib/wine/wineserver', '-k'], env=self.env)
        if self.xvfb:
            self.xvfb.terminate()


def build_helpers(args, work):
    """wizard_driver.exe and engine_tool.exe, against the win64 build's libraries."""
    driver = os.path.join(work, 'wizard_driver.exe')
    subprocess.run([MINGW, '-std=c++20', '-O2', '-municode', '-static', '-I', os.path.join(ROOT, 'src'), '-o', driver,
                    os.path.join(HERE, 'wizard_driver.cpp')], check=True)
    timer = os.path.join(work, 'timed_start.exe')
    subprocess.run([MINGW, '-std=c++20', '-O2', '-municode', '-static', '-o', timer,
                    os.path.join(HERE, 'timed_start.cpp')], check=True)
    return driver, timer, build_engine(os.path.join(ROOT, args.win64), os.path.join(ROOT, 'src'),
                                       os.path.join(work, 'engine_tool.exe'))


def build_engine(b, src, engine):
    """engine_tool.exe against the libraries of the win64 build `b` and the headers in `src`."""
    libs = ['src/installer/libqh_installer.a', 'src/formats/libqh_formats.a', 'src/shared/libqh_shared.a',
            'src/archive/libqh_archive_zip.a', 'src/shared/libqh_safe_name.a', 'src/platform/libqh_platform.a',
            'src/shared/libqh_text.a']
    zlib = '/usr/x86_64-w64-mingw32/lib/libz.a'
    # setup.exe answers zlib's crc32 with our own; the engine is timed with the same one.
    crc = os.path.join(b, 'src/archive/CMakeFiles/qh_lean_zlib_crc.dir/lean_zlib_crc.cpp.obj')
    crc_objects = [crc, os.path.join(b, 'src/archive/libqh_archive_7z.a')] if os.path.exists(crc) else []
    defs = ['-DUNICODE', '-D_UNICODE', '-DWIN32_LEAN_AND_MEAN', '-DNOMINMAX', '-D_WIN32_WINNT=0x0601']
    subprocess.run([MINGW, '-std=c++20', '-O2', '-municode', '-static'] + defs +
                   ['-I', src, '-o', engine, os.path.join(HERE, 'engine_tool.cpp')] +
                   ['-Wl,--start-group'] + [os.path.join(b, l) for l in libs] + crc_objects + [zlib, '-Wl,--end-group'] +
                   ['-lshell32', '-lole32', '-luuid', '-ladvapi32', '-luser32', '-lshlwapi', '-lwinhttp'], check=True)
    return engine


def deploy(args, p, name, folder):
    project = os.path.join(folder, name + '.qhp')
    db.write_project(project, p, name)
    ours = os.path.join(folder, 'ours')
    packsmithc = os.path.join(ROOT, args.native, 'src/tools/packsmithc/packsmithc')
    subprocess.run([packsmithc, 'deploy', project, '--mode', 'files', '--out', ours, '--tools',
                    os.path.join(ROOT, args.win64, 'dist'), '--quiet'], check=True)
    script = os.path.join(folder, 'nsis.nsi')
    nsis = os.path.join(folder, 'nsis.exe')
    db.write_nsis_script(script, p, nsis, name)
    with open(script) as f:
        text = f.read()
    with open(script, 'w') as f:
        f.write('Target amd64-unicode\n' + text)
    subprocess.run(['makensis', '-V1', script], check=True)
    return ours, nsis


def verify(p, installed, lower):
    for rel in p.files:
        sub, name = os.path.split(rel)
        target = os.path.join(installed, sub.lower() if lower else sub, name)
        if not os.path.exists(target) or digest(target) != digest(os.path.join(p.folder, rel)):
            sys.exit(f'not installed as it should be: {target}')


def load_average():
    return ' '.join(open('/proc/loadavg').read().split()[:3])


def bench_installs(args, work):
    print(f'{os.cpu_count()} cores; load average before: {load_average()}')
    all_files = payload(os.path.join(work, 'payload'))
    wine = Wine(work)
    try:
        driver, timer, engine = build_helpers(args, work)
        engine_before = None
        if args.before:
            engine_before = build_engine(args.before, os.path.join(args.before_src, 'src'),
                                         os.path.join(work, 'engine_tool_before.exe'))
        results = []
        for label, part in (('all files', None), ('small files', 'small'), ('large files', 'large')):
            if args.parts and (part or 'all') not in args.parts.split(','):
                continue
            p = subset(all_files, part)
            folder = os.path.join(work, part or 'all')
            os.makedirs(folder, exist_ok=True)
            ours, nsis = deploy(args, p, 'Bench ' + (part or 'all'), folder)
            times = {'nsis': [], 'wizard': [], 'engine': []}
            if args.before:
                # The same deployment with the earlier setup.exe (hard links for the rest).
                before = os.path.join(folder, 'before')
                shutil.copytree(ours, before, copy_function=os.link)
                os.remove(os.path.join(before, 'setup.exe'))
                shutil.copy(os.path.join(args.before, 'dist', 'setup.exe'), before)
                times.update({'wizard before': [], 'engine before': []})
            counter = [0]

            def target():
                counter[0] += 1
                name = f'bench\\{part or "all"}{counter[0]}'
                return 'C:\\' + name, os.path.join(wine.drive_c, *name.split('\\'))

            def run_nsis():
                win, linux = target()
                # Timed inside Wine, from its start to its end, as the other two are timed there.
                r = wine.run([timer, db.windows_path(nsis), '/S', '/D=' + win])
                took, code = r.stdout.split()[-2:] if r.returncode == 0 else ('0', 'none')
                if code != '0':
                    sys.exit(f'NSIS failed: {code} {r.stderr}')
                verify(p, linux, False)
                times['nsis'].append(float(took))

            def run_wizard(deployment=ours, key='wizard'):
                win, linux = target()
                # The driver starts setup.exe itself and drives only that process's window.
                r = wine.run([driver, db.windows_path(os.path.join(deployment, 'setup.exe')), win, '600'])
                if r.returncode != 0:
                    sys.exit(f'{key} run failed: {r.stderr}')
                verify(p, linux, True)
                times[key].append(float(r.stdout.split()[-1]))

            def run_engine(tool=engine, key='engine'):
                win, linux = target()
                r = wine.run([tool, db.windows_path(ours), win])
                if r.returncode != 0:
                    sys.exit(f'{key} run failed: {r.stderr}')
                verify(p, linux, True)
                times[key].append(float(r.stdout.split()[-1]))

            steps = [run_nsis, run_wizard, run_engine]
            if args.before:
                steps += [lambda: run_wizard(before, 'wizard before'), lambda: run_engine(engine_before, 'engine before')]
            for step in steps:  # warm-up, untimed
                step()
            for k in times:
                times[k].clear()
            for i in range(args.runs):
                subprocess.run(['sync'])
                for step in steps if i % 2 == 0 else reversed(steps):
                    step()
                shutil.rmtree(os.path.join(wine.drive_c, 'bench'), ignore_errors=True)
            med = {k: statistics.median(v) for k, v in times.items()}
            size = p.size()
            print(f'{label}: {len(p.files)} files, {size / 1e6:.1f} MB; runs (s): ' +
                  '; '.join(f'{k} ' + ', '.join(f'{t:.2f}' for t in v) for k, v in times.items()))
            results.append((label, len(p.files), size, med))
    finally:
        wine.close()
    print(f'load average after: {load_average()}')
    print()
    columns = ['wizard', 'engine'] + (['wizard before', 'engine before'] if args.before else [])
    titles = {'wizard': 'ours, in the wizard (Summary -> Finished)', 'engine': 'our engine alone',
              'wizard before': 'wizard, before', 'engine before': 'engine, before'}
    print('| install of the same files | NSIS `/S` (zlib) | ' + ' | '.join(titles[c] for c in columns) + ' |')
    print('|---|---|' + '---|' * len(columns))
    for label, n, size, med in results:
        print(f'| {label} ({n:,} files, {size / 1e6:.1f} MB) | {med["nsis"]:.2f} s | ' +
              ' | '.join(f'{med[c]:.2f} s ({med[c] / med["nsis"]:.2f}x)' for c in columns) + ' |')


def bench_sizes(args, work):
    folder = os.path.join(work, 'sizes')
    os.makedirs(folder, exist_ok=True)
    tools = os.path.join(ROOT, args.win32)
    setup = os.path.join(tools, 'setup.exe')
    ours7z, theirs7z = os.path.join(folder, 'ours.7z'), os.path.join(folder, 'theirs.7z')
    subprocess.run([os.path.join(ROOT, args.native, 'src/tools/7zr/7zr'), 'a', ours7z, setup], check=True)
    subprocess.run(['7zz', 'a', '-bso0', '-bsp0', '-mx9', theirs7z, setup], check=True)

    class Tools:  # what deploy_bench's one-file part needs
        pass
    t = Tools()
    t.tools = tools
    t.log = os.path.join(work, 'bench.log')
    t.ours = lambda project, out: [os.path.join(ROOT, args.native, 'src/tools/packsmithc/packsmithc'), 'deploy',
                                   project, '--mode', 'sfx', '--out', out, '--tools', tools, '--quiet']
    t.nsis = lambda script: ['makensis', '-V1', script]
    db.bench_single_file(t, folder)
    single = os.path.join(folder, 'single', 'deploy', 'single.exe')
    nsis = {}
    for compressor in ('zlib', 'lzma'):
        script = os.path.join(folder, f'empty-{compressor}.nsi')
        out = os.path.join(folder, f'empty-{compressor}.exe')
        with open(script, 'w') as f:
            f.write(f'SetCompressor {compressor}\nOutFile "{out}"\nSection\nSectionEnd\n')
        subprocess.run(['makensis', '-V1', script], check=True, stdout=subprocess.DEVNULL)
        nsis[compressor] = os.path.getsize(out)
    size = os.path.getsize
    print()
    print('| | bytes | against NSIS\'s smallest (zlib / LZMA) |')
    print('|---|---|---|')
    for label, n in (('setup.exe (PE32)', size(setup)), ('setup.exe in our 7zr', size(ours7z)),
                     ('setup.exe in `7zz a -mx9`', size(theirs7z)),
                     ('quillheron.sfx', size(os.path.join(tools, 'quillheron.sfx'))),
                     ('fixed cost: one-file installer', size(single))):
        print(f'| {label} | {n:,} | {n / nsis["zlib"]:.2f}x / {n / nsis["lzma"]:.2f}x |')
    print(f'| smallest NSIS installer, zlib / LZMA | {nsis["zlib"]:,} / {nsis["lzma"]:,} | |')


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--native', default='build/native', help='native build (packsmithc, 7zr)')
    p.add_argument('--win64', default='build/win64', help='win64 build (setup.exe and the libraries under Wine)')
    p.add_argument('--win32', default='dist/win32', help='the shipped programs (setup.exe, quillheron.sfx)')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--work', default='/tmp/qh-install-bench')
    p.add_argument('--sizes-only', action='store_true')
    p.add_argument('--installs-only', action='store_true', help='leave out the size table')
    p.add_argument('--before', default='', help='a win64 build of earlier code, measured beside this one')
    p.add_argument('--before-src', default='', help='the source tree of that build (for its headers)')
    p.add_argument('--parts', default='', help='installs to measure, of all,small,large (default: all three)')
    args = p.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    if not args.installs_only:
        bench_sizes(args, args.work)
    if not args.sizes_only:
        bench_installs(args, args.work)


if __name__ == '__main__':
    main()
