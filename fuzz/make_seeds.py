#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets under fuzz/corpus/<target>/.

Run from anywhere after a change to the enumeration fixtures; the seeds are
committed, what the fuzzers find beyond them is not.
"""
import pathlib
import shutil

root = pathlib.Path(__file__).resolve().parent
fixtures = root.parent / "tests" / "fixtures" / "enum"
corpus = root / "corpus"

enumerations = {p.stem: p.read_bytes() for p in sorted(fixtures.glob("*.txt"))}

# Small configuration files: the program's own sections, and the corners of
# the reader (quotes, blanks, case, comments, repeats, other encodings).
ini = {
    "names": b"[uninstall_driver_inf]\r\n1=vqlink.inf\r\n2=VQSerial.inf\r\n3=vqmodem.inf\r\n",
    "names_gap": b"[uninstall_driver_inf]\r\n1=vqdiag.inf\r\n2=\r\n3=vqlink.inf\r\n",
    "delete": (b"[uninstall_driver_inf]\r\n1=vqfilter.inf\r\n"
               b"[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
               b"[uninstall_delete_file_path]\r\n1=C:\\Tools\\Link\r\n"
               b"2=\"C:\\Data\\\xc3\x9cbersicht.txt\"\r\n4=C:\\never.txt\r\n"),
    "isdelete_forms": (b"[After_Uninstall_Delete_File]\n  isdelete = 0x10 ; hex\n"
                       b"[uninstall_delete_file_path]\n1='/opt/link tool/'\n"),
    "negative": b"[after_uninstall_delete_file]\r\nIsDelete=-2147483649\r\n",
    "comments_and_repeats": (b"; leading comment\r\nstray=1\r\n[ uninstall_driver_inf ]\r\n"
                             b";1=commented.inf\r\nno equals sign\r\n1 = first.inf \r\n"
                             b"1=second.inf\r\n[uninstall_driver_inf]\r\n2=hidden.inf\r\n"),
    "unclosed_header": b"[uninstall_driver_inf\r1=\"vqlink.inf'\n\n",
    "utf16": b"\xff\xfe" + "[uninstall_driver_inf]\r\n1=vqlink.inf\r\n"
                          "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
                          "[uninstall_delete_file_path]\r\n1=C:\\Ω\\x\r\n".encode("utf-16-le"),
    "utf8_bom": b"\xef\xbb\xbf[uninstall_driver_inf]\r\n1=vqlink.inf\r\n",
    "long_value": b"[uninstall_driver_inf]\r\n1=" + b"v" * 260 + b".inf\r\n",
}


def write(target, name, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


shutil.rmtree(corpus, ignore_errors=True)

# fuzz_split: control byte (delimiter length - 1, bit 2 = code page 936),
# the delimiter, the text.
for stem, text in enumerations.items():
    if text:
        write("split", f"records_{stem}", b"\x03\r\n\r\n" + text)
write("split", "records_cp936", b"\x07\r\n\r\n" + enumerations["chinese_cp936"])
record = b"Published Name:     oem7.infOriginal Name:      vqserial.inf"
write("split", "dot_record", b"\x00." + record)
write("split", "dot_blanks", b"\x00.  a b  .d.   ")
write("split", "oem_number", b"\x02oemPublished Name:     oem7")
write("split", "oem_broken", b"\x02oemooem12 Name: oe7")
write("split", "breaks", b"\x03\r\n\r\na\r\n\r\r\n\r\nb\r\n\r\n\r\n\r\nc\r\n")
write("split", "cp936_trail_blank", b"\x04.\x81 \x81\x40 .\xd6\xd0 ")

# fuzz_profile: section, '\n', key, '\n', file.
for name, data in ini.items():
    write("profile", f"{name}_inf", b"uninstall_driver_inf\n1\n" + data)
    write("profile", f"{name}_isdelete", b"AFTER_UNINSTALL_DELETE_FILE\nisdelete\n" + data)
write("profile", "path_2", b"uninstall_delete_file_path\n2\n" + ini["delete"])

# fuzz_plan: enumeration, zero byte, configuration (none without the zero).
for stem, text in enumerations.items():
    write("plan", f"{stem}_builtin", text)
for (stem, text), (name, data) in zip(enumerations.items(), ini.items()):
    write("plan", f"{stem}_{name}", text + b"\0" + data)
