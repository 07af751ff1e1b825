#!/usr/bin/env python3
"""Lists the DLLs each shipped Windows program imports and fails when one of them is not a known
DLL of the system.

    check_imports.py PROGRAM.exe [PROGRAM.exe ...]

The loader resolves a program's imports before the program runs a line of its own, searching
the program's folder first for every DLL that is not a known DLL. Our programs are run from
download folders, so a DLL planted there under an imported name would be loaded with the rights
the program gets. Known DLLs are always mapped from the system folder, whatever lies beside the
program; everything else has to be loaded at the time of use, from System32 only.

Both the import table and the delay-import table are read: a delay-loaded DLL is looked for the
ordinary way, at a moment the program does not control.
"""
import struct
import sys

# The known DLLs of Windows 10 and Windows 11: the values of the registry key
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs, which Microsoft's
# "Dynamic-link library search order" documentation names as the list of known DLLs (as found
# on Windows 10 22H2 and Windows 11 23H2; only names present on both, the WoW64 and emulation
# layers left out since no program imports them). ntdll.dll is mapped into every process before
# anything else and is never searched.
KNOWN_DLLS = {
    'advapi32.dll', 'clbcatq.dll', 'combase.dll', 'comdlg32.dll', 'coml2.dll', 'difxapi.dll',
    'gdi32.dll', 'gdiplus.dll', 'imagehlp.dll', 'imm32.dll', 'kernel32.dll', 'msctf.dll',
    'msvcrt.dll', 'normaliz.dll', 'nsi.dll', 'ole32.dll', 'oleaut32.dll', 'psapi.dll',
    'rpcrt4.dll', 'sechost.dll', 'setupapi.dll', 'shcore.dll', 'shell32.dll', 'shlwapi.dll',
    'user32.dll', 'wldap32.dll', 'ws2_32.dll', 'ntdll.dll',
}

# The one import that is not a known DLL, and why it is safe: every window program's embedded
# manifest names Microsoft.Windows.Common-Controls 6.0 as a dependency, and the loader resolves
# a DLL that the process's activation context redirects from the side-by-side store before it
# looks in the program's folder; an embedded manifest takes precedence over a file planted
# beside the program. So comctl32.dll never comes from the download folder.
SIDE_BY_SIDE = {'comctl32.dll'}

IMPORT_DIRECTORY = 1
DELAY_IMPORT_DIRECTORY = 13


class BadImage(Exception):
    pass


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b'MZ':
            raise BadImage('no MZ header')
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b'PE\0\0':
            raise BadImage('no PE signature')
        sections, optional_size = struct.unpack_from('<H12xH', data, pe + 6)
        optional = pe + 24
        magic = self.u16(optional)
        if magic == 0x10B:
            directories = optional + 96
        elif magic == 0x20B:
            directories = optional + 112
        else:
            raise BadImage('unknown optional header 0x%x' % magic)
        count = self.u32(directories - 4)
        self.directories = [struct.unpack_from('<II', data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from('<IIII', data, table + 40 * i + 8)
            self.sections.append((virtual_address, max(virtual_size, raw_size), raw_offset))

    def u16(self, offset):
        return struct.unpack_from('<H', self.data, offset)[0]

    def u32(self, offset):
        if offset + 4 > len(self.data):
            raise BadImage('truncated at %d' % offset)
        return struct.unpack_from('<I', self.data, offset)[0]

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise BadImage('address 0x%x lies in no section' % rva)

    def name_at(self, rva):
        start = self.offset(rva)
        end = self.data.index(b'\0', start)
        return self.data[start:end].decode('ascii')

    def dll_names(self, directory, descriptor_size, name_field):
        if directory >= len(self.directories) or self.directories[directory][0] == 0:
            return []
        at = self.offset(self.directories[directory][0])
        names = []
        while True:
            descriptor = self.data[at:at + descriptor_size]
            if len(descriptor) < descriptor_size or descriptor == bytes(descriptor_size):
                return names
            names.append(self.name_at(struct.unpack_from('<I', descriptor, name_field)[0]))
            at += descriptor_size

    def imports(self):
        return self.dll_names(IMPORT_DIRECTORY, 20, 12)

    def delay_imports(self):
        return self.dll_names(DELAY_IMPORT_DIRECTORY, 32, 4)


def main(paths):
    failed = False
    for path in paths:
        try:
            with open(path, 'rb') as f:
                image = Image(f.read())
            imported = [(name, 'imports') for name in image.imports()]
            imported += [(name, 'delay-loads') for name in image.delay_imports()]
        except (OSError, BadImage, ValueError, struct.error) as e:
            print('%s: cannot read its imports: %s' % (path, e))
            failed = True
            continue
        print('%s: %s' % (path, ', '.join(name for name, _ in imported) or 'no imports'))
        for name, how in imported:
            if name.lower() not in KNOWN_DLLS | SIDE_BY_SIDE:
                print('  %s %s, which is not a known DLL: a copy beside the program would be loaded '
                      'in its place; load it at the time of use from System32' % (how, name))
                failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2].strip())
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
