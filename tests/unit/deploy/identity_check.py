#!/usr/bin/python3
"""The package identity written into a module, read back with pefile (an independent reader).

identity_check.py IDENTITY_TOOL SCRATCH

Small modules are linked for PE32 and PE32+ with the MinGW compilers, each with a manifest
and with relocations behind the resources, and once without relocations (resources last).
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

import pefile

TOOL, SCRATCH = sys.argv[1], sys.argv[2]
MANIFEST = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            b'<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"/>\n')
EPOCH = 1700000000
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def bmp_image(size, bits):
    """An icon image: a BITMAPINFOHEADER with doubled height, the pixels and the AND mask."""
    row = (size * bits + 31) // 32 * 4
    mask_row = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b"\x00\x00\x00\x00" * (1 << bits) if bits <= 8 else b""
    return header + palette + bytes([size % 251]) * (row * size) + b"\x00" * (mask_row * size)


def png_image(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + b"\x80\x40\x20\xff" * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico_file(images):
    """images: (width, height, bitCount in the directory, bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for w, h, bits, data in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1 if bits else 0, bits, len(data), offset + len(body))
        body += data
    return out + body


def build_modules():
    src = os.path.join(SCRATCH, "m.c")
    with open(src, "w") as f:
        f.write("int main(void) { return 0; }\n")
    with open(os.path.join(SCRATCH, "m.manifest"), "wb") as f:
        f.write(MANIFEST)
    with open(os.path.join(SCRATCH, "m.rc"), "w") as f:
        f.write('1 24 "m.manifest"\n')
    modules = []
    for arch in ("i686", "x86_64"):
        gcc = shutil.which(arch + "-w64-mingw32-gcc")
        windres = shutil.which(arch + "-w64-mingw32-windres")
        if not gcc or not windres:
            continue
        res = os.path.join(SCRATCH, arch + ".res")
        subprocess.run([windres, "m.rc", "-O", "coff", "-o", res], cwd=SCRATCH, check=True)
        for variant, flags in (("reloc", []), ("last", ["-Wl,--disable-reloc-section"])):
            out = os.path.join(SCRATCH, "%s-%s.exe" % (arch, variant))
            subprocess.run([gcc, "-Os", "-s", "-mwindows", src, res, "-o", out] + flags, check=True)
            modules.append(out)
    check(len(modules) == 4, "both MinGW compilers are there to link the fixture modules")
    return modules


def run_tool(module, out, name, company, version, copyright, icon, epoch=None):
    args = [TOOL, module, out, name, company, version, copyright, icon or "-"]
    if epoch is not None:
        args.append(str(epoch))
    return subprocess.run(args, capture_output=True, text=True)


def align(v, a):
    return (v + a - 1) // a * a


def check_layout(pe, data, label):
    """The section table is consistent and the file ends where its last section does."""
    oh = pe.OPTIONAL_HEADER
    sections = sorted(pe.sections, key=lambda s: s.VirtualAddress)
    check(pe.get_warnings() == [], "%s: pefile reads it without warnings %r" % (label, pe.get_warnings()))
    end_va, end_raw = 0, 0
    for s in sections:
        check(s.VirtualAddress % oh.SectionAlignment == 0 and s.VirtualAddress >= end_va,
              "%s: %s is aligned and after the previous section" % (label, s.Name))
        end_va = s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData)
        if s.SizeOfRawData:
            check(s.PointerToRawData % oh.FileAlignment == 0 and s.SizeOfRawData % oh.FileAlignment == 0,
                  "%s: %s raw data is aligned" % (label, s.Name))
            check(s.PointerToRawData >= end_raw, "%s: %s raw data does not overlap" % (label, s.Name))
            end_raw = s.PointerToRawData + s.SizeOfRawData
    check(oh.SizeOfImage == align(end_va, oh.SectionAlignment), "%s: SizeOfImage covers the sections" % label)
    # The self-extractor finds its configuration block where the largest section end is.
    check(end_raw == len(data), "%s: the file ends with its last section (%d, %d)" % (label, end_raw, len(data)))
    check(oh.CheckSum in (0, pe.generate_checksum()), "%s: checksum zero or right" % label)
    dirs = oh.DATA_DIRECTORY
    rsrc = pe.get_section_by_rva(dirs[2].VirtualAddress)
    check(rsrc is not None and rsrc.VirtualAddress == dirs[2].VirtualAddress and
          dirs[2].Size <= rsrc.Misc_VirtualSize, "%s: the resource directory is its section" % label)
    if dirs[5].VirtualAddress:
        reloc = pe.get_section_by_rva(dirs[5].VirtualAddress)
        check(reloc is not None and reloc.Name.rstrip(b"\0") == b".reloc" and
              reloc.VirtualAddress == dirs[5].VirtualAddress, "%s: the relocation directory is .reloc" % label)


def resources(pe):
    """{(type, name, language): bytes} of the whole tree."""
    found = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                found[(t.id, n.id, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return found


def version_strings(pe):
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def check_identity(original, rewritten, label, images, strings, fixed, epoch):
    pe0 = pefile.PE(original)
    with open(rewritten, "rb") as f:
        data = f.read()
    pe = pefile.PE(data=data)
    check_layout(pe, data, label)
    res = resources(pe)
    check(res.get((24, 1, 1033)) == resources(pe0)[(24, 1, 1033)], "%s: the manifest is kept" % label)
    groups = [k for k in res if k[0] == 14]
    if images is None:
        check(not groups, "%s: no icon without an icon file" % label)
    else:
        check(groups == [(14, 1, 1033)], "%s: one main icon group %r" % (label, groups))
        group = res[groups[0]]
        count = struct.unpack_from("<H", group, 4)[0]
        check(count == len(images), "%s: the group lists every image" % label)
        for i in range(count):
            w, h, _, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            want_w, want_h, want_bits, want_data = images[i]
            check((w or 256, h or 256) == (want_w, want_h), "%s: icon %d is %dx%d" % (label, i + 1, want_w, want_h))
            check(bits == (want_bits or struct.unpack_from("<H", want_data, 14)[0]), "%s: icon %d depth" % (label, i + 1))
            check(res.get((3, icon_id, 1033)) == want_data and size == len(want_data),
                  "%s: icon %d holds the image's bytes" % (label, i + 1))
    check(version_strings(pe) == strings, "%s: version strings %r" % (label, version_strings(pe)))
    ffi = pe.VS_FIXEDFILEINFO[0]
    ms, ls = (fixed[0] << 16) | fixed[1], (fixed[2] << 16) | fixed[3]
    check(ffi.Signature == 0xFEEF04BD and (ffi.FileVersionMS, ffi.FileVersionLS) == (ms, ls) and
          (ffi.ProductVersionMS, ffi.ProductVersionLS) == (ms, ls) and ffi.FileType == 1 and ffi.FileFlags == 0,
          "%s: fixed file info %r" % (label, fixed))
    if epoch is not None:
        check(pe.FILE_HEADER.TimeDateStamp == min(epoch, pe0.FILE_HEADER.TimeDateStamp), "%s: time stamp clamped" % label)
    else:
        check(pe.FILE_HEADER.TimeDateStamp == pe0.FILE_HEADER.TimeDateStamp, "%s: time stamp kept" % label)
    if hasattr(pe0, "DIRECTORY_ENTRY_BASERELOC"):
        old = [(b.struct.VirtualAddress, [e.rva for e in b.entries]) for b in pe0.DIRECTORY_ENTRY_BASERELOC]
        new = [(b.struct.VirtualAddress, [e.rva for e in b.entries]) for b in pe.DIRECTORY_ENTRY_BASERELOC]
        check(old == new, "%s: the relocations are moved unchanged" % label)
    return data


def refused(module, label, patch):
    with open(module, "rb") as f:
        data = bytearray(f.read())
    patch(data)
    bad = os.path.join(SCRATCH, "bad.exe")
    with open(bad, "wb") as f:
        f.write(data)
    out = os.path.join(SCRATCH, "bad-out.exe")
    if os.path.exists(out):
        os.remove(out)
    r = run_tool(bad, out, "Acme Notes", "Acme", "1.0", "", None)
    # Exit 1: refused with the module left as it was (the tool returns 3 when it was changed).
    check(r.returncode == 1 and not os.path.exists(out) and "cannot take" in r.stderr,
          "%s is refused: %d %s" % (label, r.returncode, r.stderr.strip()))


def headers(data):
    pe_at = struct.unpack_from("<I", data, 0x3C)[0]
    count, opt_size = struct.unpack_from("<H", data, pe_at + 6)[0], struct.unpack_from("<H", data, pe_at + 20)[0]
    magic = struct.unpack_from("<H", data, pe_at + 24)[0]
    dirs = pe_at + 24 + (112 if magic == 0x20B else 96)
    return pe_at, count, pe_at + 24 + opt_size, dirs


def add_section_behind(data):
    pe_at, count, table, _ = headers(data)
    last = table + 40 * (count - 1)
    vsize, va, raw, ptr = struct.unpack_from("<IIII", data, last + 8)
    struct.pack_into("<8sIIIIIIHHI", data, table + 40 * count, b".extra", 0x200, align(va + vsize, 0x1000),
                     0x200, ptr + raw, 0, 0, 0, 0, 0x40000040)
    struct.pack_into("<H", data, pe_at + 6, count + 1)
    data.extend(b"\0" * 0x200)


def debug_dir_into_resources(data):
    _, _, _, dirs = headers(data)
    rsrc_va = struct.unpack_from("<I", data, dirs + 16)[0]
    struct.pack_into("<II", data, dirs + 6 * 8, rsrc_va + 0x10, 28)


def resources_not_at_section_start(data):
    _, _, _, dirs = headers(data)
    struct.pack_into("<I", data, dirs + 16, struct.unpack_from("<I", data, dirs + 16)[0] + 0x10)


def main():
    os.makedirs(SCRATCH, exist_ok=True)
    modules = build_modules()
    images = [(16, 16, 32, bmp_image(16, 32)), (32, 32, 0, bmp_image(32, 8)), (256, 256, 32, png_image(256))]
    ico = os.path.join(SCRATCH, "notes.ico")
    with open(ico, "wb") as f:
        f.write(ico_file(images))
    full = {"CompanyName": "Acme Software", "FileDescription": "Acme Notes Setup", "FileVersion": "1.00.0.0",
            "LegalCopyright": "\u00a9 2026 Acme Software", "OriginalFilename": "Acme Notes.exe",
            "ProductName": "Acme Notes", "ProductVersion": "1.00.0.0"}
    for module in modules:
        label = os.path.basename(module)
        out = module + ".identity"
        r = run_tool(module, out, "Acme Notes", "Acme Software", "1.00", "\u00a9 2026 Acme Software", ico, EPOCH)
        check(r.returncode == 0, "%s: written (%s)" % (label, r.stderr.strip()))
        if r.returncode != 0:
            continue
        first = check_identity(module, out, label, images, full, (1, 0, 0, 0), EPOCH)
        # Written again over its own output: the same bytes, so the reader and writer agree.
        again = out + ".again"
        run_tool(out, again, "Acme Notes", "Acme Software", "1.00", "\u00a9 2026 Acme Software", ico, EPOCH)
        with open(again, "rb") as f:
            check(f.read() == first, "%s: rewriting its own output changes nothing" % label)

        plain = out + ".plain"
        r = run_tool(module, plain, "Tool Kit", "Acme", "2.0 beta", "", None)
        check(r.returncode == 0, "%s: written without icon (%s)" % (label, r.stderr.strip()))
        if r.returncode == 0:
            check_identity(module, plain, label + " plain", None,
                           {"CompanyName": "Acme", "FileDescription": "Tool Kit Setup", "FileVersion": "2.0 beta",
                            "OriginalFilename": "Tool Kit.exe", "ProductName": "Tool Kit",
                            "ProductVersion": "2.0 beta"}, (0, 0, 0, 0), None)

    reloc_module = modules[0]
    refused(reloc_module, "a section behind the relocations", add_section_behind)
    refused(reloc_module, "data appended behind the sections", lambda d: d.extend(b"7z\xbc\xaf\x27\x1c" + b"\0" * 32))
    refused(reloc_module, "another directory inside the resources", debug_dir_into_resources)
    refused(reloc_module, "resources in the middle of their section", resources_not_at_section_start)
    refused(reloc_module, "a file that is no program", lambda d: d.__setitem__(slice(0, 2), b"ZM"))
    r = run_tool(reloc_module, os.path.join(SCRATCH, "x.exe"), "A", "B", "1.0", "", __file__)
    check(r.returncode == 1 and "icon" in r.stderr, "a file that is no icon is refused: %s" % r.stderr.strip())

    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("all identity checks passed for %d modules" % len(modules))


main()
