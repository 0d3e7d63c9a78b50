#!/usr/bin/env python3
"""Checks the shipped Windows executable from its own bytes.

  check_executable.py --manifest FILE --version A.B.C.D --max-bytes N EXE

Reads the PE headers, the import tables and the resources of EXE and fails
(exit status 1, one line per fault) unless:
  - it is a 64-bit (x64) program for the GUI subsystem;
  - address-space randomisation (with its relocations kept, high entropy),
    no-execute data and terminal-server awareness are all marked;
  - it carries no symbols or debug sections (stripped);
  - it imports from system DLLs only, by name from a fixed list;
  - manifest resource 1 holds exactly the bytes of the manifest file;
  - the version resource's numbers are the given version;
  - the file has at most N bytes.
Then it damages copies of EXE in memory, one fault at a time, and fails unless
each damaged copy is caught by the check that belongs to it: a check that
cannot fail would prove nothing.
"""

import argparse
import struct
import sys

# Characteristics of the file header.
RELOCS_STRIPPED = 0x0001
LARGE_ADDRESS_AWARE = 0x0020

# DllCharacteristics of the optional header, each set by a linker flag.
HARDENING = {
    0x0020: "high-entropy address-space randomisation (--high-entropy-va)",
    0x0040: "address-space randomisation (--dynamicbase)",
    0x0100: "no-execute data (--nxcompat)",
    0x8000: "terminal-server aware (--tsaware)",
}

SUBSYSTEM_GUI = 2
MACHINE_X64 = 0x8664
PE32_PLUS = 0x20B

# Directory entries of the optional header.
DIR_IMPORT, DIR_RESOURCE, DIR_BASERELOC, DIR_DELAY_IMPORT = 1, 2, 5, 13

RT_VERSION, RT_MANIFEST = 16, 24

# DLLs that every 64-bit Windows has in its system folder and that the
# program may use. The C runtime is the system's own msvcrt (or the
# Universal CRT's api-ms-win-crt-* sets): the C++ runtime is linked in.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll",
    "shlwapi.dll", "advapi32.dll", "ntdll.dll", "msvcrt.dll", "ucrtbase.dll",
}
SYSTEM_DLL_PREFIXES = ("api-ms-win-crt-", "api-ms-win-core-")


class Image:
    """The parts of a PE file that the checks look at. Raises ValueError or
    struct.error when the headers cannot be read."""

    def __init__(self, data):
        self.data = data
        self.sections = []
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        (self.machine, count, _, self.symbol_table, self.symbol_count, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, coff)
        opt = coff + 20
        self.magic = self.u16(opt)
        if self.magic != PE32_PLUS:
            raise ValueError("not a PE32+ (64-bit) optional header")
        self.subsystem = self.u16(opt + 68)
        self.dll_characteristics = self.u16(opt + 70)
        directories = self.u32(opt + 108)
        self.directories = [struct.unpack_from("<II", data, opt + 112 + 8 * i)
                            for i in range(min(directories, 16))]
        table = opt + optional_size
        for i in range(count):
            name, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), vaddr,
                                  max(vsize, rsize), raw, rsize))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for _, vaddr, size, raw, rsize in self.sections:
            if vaddr <= rva < vaddr + size and rva - vaddr < rsize:
                return raw + rva - vaddr
        raise ValueError("address 0x%x lies in no section's file data" % rva)

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def imported_dlls(self):
        dlls = []
        rva, size = self.directory(DIR_IMPORT)
        if rva:
            at = self.offset(rva)
            while True:
                descriptor = struct.unpack_from("<IIIII", self.data, at)
                if descriptor == (0, 0, 0, 0, 0):
                    break
                dlls.append(self.cstring(descriptor[3]))
                at += 20
        rva, size = self.directory(DIR_DELAY_IMPORT)
        if rva:
            at = self.offset(rva)
            while True:
                descriptor = struct.unpack_from("<8I", self.data, at)
                if descriptor == (0,) * 8:
                    break
                dlls.append(self.cstring(descriptor[1]))
                at += 32
        return dlls

    def resource_data(self, type_id, name_id):
        """The bytes of resource `name_id` of type `type_id` (its first
        language), or None."""
        rva, _ = self.directory(DIR_RESOURCE)
        if not rva:
            return None
        base = self.offset(rva)

        def find(directory, wanted):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if wanted is None or (not ident & 0x80000000 and ident == wanted):
                    return target
            return None

        names = find(0, type_id)
        if names is None or not names & 0x80000000:
            return None
        languages = find(names & 0x7FFFFFFF, name_id)
        if languages is None or not languages & 0x80000000:
            return None
        leaf = find(languages & 0x7FFFFFFF, None)
        if leaf is None or leaf & 0x80000000:
            return None
        data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
        at = self.offset(data_rva)
        return self.data[at:at + size]


def fixed_file_version(block):
    """File and product version of a VS_VERSIONINFO block, as dotted text."""
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    if block[6:6 + len(key)] != key:
        return None, None
    at = (6 + len(key) + 3) & ~3
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", block, at)
    if signature != 0xFEEF04BD:
        return None, None

    def text(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    return text(file_ms, file_ls), text(product_ms, product_ls)


def is_system_dll(name):
    lower = name.lower()
    return lower in SYSTEM_DLLS or lower.startswith(SYSTEM_DLL_PREFIXES)


def check(data, manifest, version, max_bytes):
    """Every fault of the executable `data`, one text each."""
    faults = []
    try:
        image = Image(data)
    except (ValueError, struct.error) as error:
        return ["not a 64-bit Windows executable: %s" % error]

    if image.machine != MACHINE_X64:
        faults.append("machine 0x%04x, not x64" % image.machine)
    if image.subsystem != SUBSYSTEM_GUI:
        faults.append("subsystem %d, not the GUI subsystem (2)" % image.subsystem)

    for bit, what in sorted(HARDENING.items()):
        if not image.dll_characteristics & bit:
            faults.append("hardening: %s is not marked" % what)
    if image.characteristics & RELOCS_STRIPPED or image.directory(DIR_BASERELOC)[1] == 0:
        faults.append("hardening: relocations stripped, so the image cannot be moved")
    if not image.characteristics & LARGE_ADDRESS_AWARE:
        faults.append("hardening: not large-address aware, so high entropy has no effect")

    if image.symbol_table or image.symbol_count:
        faults.append("not stripped: %d symbols" % image.symbol_count)
    debug = [name for name, *_ in image.sections if name.startswith((".debug", "/"))]
    if debug:
        faults.append("not stripped: sections %s" % ", ".join(debug))

    try:
        dlls = image.imported_dlls()
        if not dlls:
            faults.append("imports: no DLL at all, the import table cannot be read")
        for dll in dlls:
            if not is_system_dll(dll):
                faults.append("imports: %s is not a system DLL of the allowed list" % dll)
    except (ValueError, struct.error) as error:
        faults.append("imports: cannot be read: %s" % error)

    try:
        embedded = image.resource_data(RT_MANIFEST, 1)
        if embedded is None:
            faults.append("manifest: no resource 1 of type 24")
        elif embedded != manifest:
            faults.append("manifest: resource 1 differs from the manifest file")
        block = image.resource_data(RT_VERSION, 1)
        if block is None:
            faults.append("version: no version resource")
        else:
            file_version, product_version = fixed_file_version(block)
            if file_version != version or product_version != version:
                faults.append("version: file %s, product %s, expected %s"
                              % (file_version, product_version, version))
    except (ValueError, struct.error) as error:
        faults.append("resources: cannot be read: %s" % error)

    if len(data) > max_bytes:
        faults.append("size: %d bytes, more than %d" % (len(data), max_bytes))
    return faults


def damaged_copies(data, manifest):
    """(what was damaged, the word its fault must contain, damaged bytes)."""
    image = Image(data)
    pe = image.u32(0x3C)
    opt = pe + 24
    copies = []

    def patched(at, new):
        copy = bytearray(data)
        copy[at:at + len(new)] = new
        return bytes(copy)

    for bit, what in sorted(HARDENING.items()):
        cleared = image.dll_characteristics & ~bit
        copies.append(("cleared " + what, "hardening", patched(opt + 70, struct.pack("<H", cleared))))
    copies.append(("marked relocations stripped", "relocations",
                   patched(pe + 22, struct.pack("<H", image.characteristics | RELOCS_STRIPPED))))
    copies.append(("console subsystem", "subsystem", patched(opt + 68, struct.pack("<H", 3))))
    copies.append(("a symbol table", "stripped", patched(pe + 12, struct.pack("<II", 4096, 7))))

    dll = image.imported_dlls()[0]
    rva, _ = image.directory(DIR_IMPORT)
    name_rva = image.u32(image.offset(rva) + 12)
    planted = ("x" + dll[1:]).encode("latin-1")  # same length, not a system DLL
    copies.append(("import renamed to " + planted.decode(), "imports",
                   patched(image.offset(name_rva), planted)))

    at = data.find(manifest)
    if at >= 0:
        flipped = bytes([manifest[-3] ^ 0x20])
        copies.append(("one manifest byte changed", "manifest", patched(at + len(manifest) - 3, flipped)))
    else:
        copies.append(("(manifest bytes not found)", "manifest", data))

    block = image.resource_data(RT_VERSION, 1)
    at = data.find(block) if block else -1
    if at >= 0:
        key_end = (6 + len("VS_VERSION_INFO\0".encode("utf-16-le")) + 3) & ~3
        ms = struct.unpack_from("<I", data, at + key_end + 8)[0]
        copies.append(("file version's major number raised", "version",
                       patched(at + key_end + 8, struct.pack("<I", ms + 0x10000))))
    else:
        copies.append(("(version resource not found)", "version", data))
    return copies


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--max-bytes", type=int, required=True)
    parser.add_argument("exe")
    args = parser.parse_args()
    with open(args.exe, "rb") as f:
        data = f.read()
    with open(args.manifest, "rb") as f:
        manifest = f.read()

    faults = check(data, manifest, args.version, args.max_bytes)
    image = Image(data) if not faults else None
    for fault in faults:
        print("FAIL %s: %s" % (args.exe, fault))
    if faults:
        return 1
    print("%s: %d bytes (at most %d), x64 GUI, hardened, stripped, version %s, imports %s"
          % (args.exe, len(data), args.max_bytes, args.version, ", ".join(image.imported_dlls())))

    # Each check must catch the fault it is there for.
    missed = 0
    for what, word, copy in damaged_copies(data, manifest):
        caught = [f for f in check(copy, manifest, args.version, args.max_bytes) if word in f]
        if not caught:
            print("FAIL: a copy with %s passes the check (no fault naming '%s')" % (what, word))
            missed += 1
    padded = data + bytes(args.max_bytes + 1 - len(data))
    if not any("size" in f for f in check(padded, manifest, args.version, args.max_bytes)):
        print("FAIL: a copy of %d bytes passes the size check" % len(padded))
        missed += 1
    if missed:
        return 1
    print("each damaged copy was caught by its check")
    return 0


if __name__ == "__main__":
    sys.exit(main())
