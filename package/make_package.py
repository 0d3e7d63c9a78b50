#!/usr/bin/env python3
"""Makes the administrator's package: NAME.zip and SHA256SUMS in OUT.

  make_package.py --name NAME --version V --source-dir SRC --build-dir BUILD
                  --link-map MAP --tool COMPILER --tool LINKER --out-dir OUT
                  EXE FILE...

The ZIP holds EXE, each FILE and EXE's software bill of materials
(NAME_OF_EXE.spdx.json, SPDX 2.3), at its top, no folder around them.
SHA256SUMS beside it holds the ZIP's line in the form `sha256sum -c` reads.

Signing: when TORVANE_SIGN_CERT (a PEM certificate chain) and TORVANE_SIGN_KEY
(its PEM private key) are set, EXE is signed with Authenticode (SHA-256,
osslsigncode) before anything else is made of it; TORVANE_SIGN_KEY_PASSWORD_FILE
names a file holding the key's password, TORVANE_SIGN_TIMESTAMP_URL an RFC 3161
time-stamp server. One of the first two without the other is an error.

Reproducible: every entry carries one time, SOURCE_DATE_EPOCH when it is set,
else the time of SRC's last commit, else 1980-01-01 (a source tree without
its history); entries are sorted by name and carry fixed permissions. The
same sources and toolchain give the same bytes, whoever builds them, where,
when and with which umask, time zone or locale. A signed package differs only
by its signature.

Nothing is left behind when a step fails: no ZIP, no SHA256SUMS.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sbom  # noqa: E402

# The earliest time a ZIP entry can hold, for sources without a commit.
FALLBACK_EPOCH = 315532800  # 1980-01-01T00:00:00Z
LATEST_EPOCH = 4354819199   # 2107-12-31T23:59:59Z, the latest one


class Failure(Exception):
    pass


def release_epoch(source_dir, environ):
    """(seconds since 1970, where they come from)."""
    given = environ.get("SOURCE_DATE_EPOCH", "").strip()
    if given:
        if not given.isdigit():
            raise Failure("SOURCE_DATE_EPOCH is not a number of seconds: %r" % given)
        return min(max(int(given), FALLBACK_EPOCH), LATEST_EPOCH), "SOURCE_DATE_EPOCH"
    # Only the source tree's own history counts, not that of a repository
    # around it (a source archive unpacked inside another checkout).
    git = ["git", "-c", "safe.directory=*", "-C", source_dir]
    try:
        top = subprocess.run(git + ["rev-parse", "--show-toplevel"], capture_output=True, text=True)
        if top.returncode == 0 and os.path.realpath(top.stdout.strip()) == os.path.realpath(source_dir):
            log = subprocess.run(git + ["log", "-1", "--format=%ct"], capture_output=True, text=True)
            if log.returncode == 0 and log.stdout.strip().isdigit():
                seconds = int(log.stdout.strip())
                return min(max(seconds, FALLBACK_EPOCH), LATEST_EPOCH), "the last commit"
    except OSError:
        pass  # no git at all
    return FALLBACK_EPOCH, "no commit found, the fixed fallback"


def sign(exe, signed, environ):
    """Signs `exe` into `signed` when a certificate is given; returns whether."""
    cert = environ.get("TORVANE_SIGN_CERT", "")
    key = environ.get("TORVANE_SIGN_KEY", "")
    if not cert and not key:
        return False
    if not cert or not key:
        raise Failure("TORVANE_SIGN_CERT and TORVANE_SIGN_KEY go together: "
                      "set both to sign, neither for an unsigned package")
    for path in (cert, key):
        if not os.path.isfile(path):
            raise Failure("no such file: %s" % path)
    command = ["osslsigncode", "sign", "-h", "sha256", "-certs", cert, "-key", key,
               "-n", os.path.splitext(os.path.basename(exe))[0]]
    password = environ.get("TORVANE_SIGN_KEY_PASSWORD_FILE", "")
    if password:
        command += ["-readpass", password]
    url = environ.get("TORVANE_SIGN_TIMESTAMP_URL", "")
    if url:
        command += ["-ts", url]
    command += ["-in", exe, "-out", signed]
    try:
        run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    except OSError as error:
        raise Failure("cannot run osslsigncode (Debian package osslsigncode): %s" % error)
    if run.returncode != 0 or not os.path.isfile(signed):
        raise Failure("osslsigncode could not sign %s:\n%s%s" % (exe, run.stdout, run.stderr))
    return True


def write_zip(path, entries, epoch):
    """entries: (name, bytes, permission bits). Sorted, one time, no extras."""
    when = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, mode in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = 3  # permissions in the Unix form below
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make(args, environ):
    zip_name = args.name + ".zip"
    zip_path = os.path.join(args.out_dir, zip_name)
    sums_path = os.path.join(args.out_dir, "SHA256SUMS")
    os.makedirs(args.out_dir, exist_ok=True)
    for stale in (zip_path, sums_path):
        if os.path.exists(stale):
            os.remove(stale)

    epoch, origin = release_epoch(args.source_dir, environ)
    exe_name = os.path.basename(args.exe)
    with tempfile.TemporaryDirectory(dir=args.out_dir, prefix=".package-") as scratch:
        staged = os.path.join(scratch, exe_name)
        signed = sign(args.exe, staged, environ)
        exe_bytes = read(staged if signed else args.exe)

        doc = sbom.document(args.product, args.version, exe_bytes, exe_name, signed, epoch,
                            read(args.link_map).decode("utf-8", "replace"),
                            [args.source_dir, args.build_dir], args.tool)
        entries = [(exe_name, exe_bytes, 0o755),
                   (os.path.splitext(exe_name)[0] + ".spdx.json", sbom.render(doc), 0o644)]
        entries += [(os.path.basename(f), read(f), 0o644) for f in args.files]
        names = [e[0] for e in entries]
        if len(set(names)) != len(names):
            raise Failure("two files of the package have the same name: %s" % sorted(names))

        partial = os.path.join(scratch, zip_name)
        write_zip(partial, entries, epoch)
        digest = hashlib.sha256(read(partial)).hexdigest()
        os.replace(partial, zip_path)
    with open(sums_path, "w", encoding="ascii", newline="\n") as f:
        f.write("%s  %s\n" % (digest, zip_name))

    print("%s: %d bytes, %s, entries dated %s (%s); SHA256 %s" % (
        zip_path, os.path.getsize(zip_path), "executable signed" if signed else "unsigned",
        time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(epoch)), origin, digest))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--name", required=True, help="the package's name, without .zip")
    parser.add_argument("--product", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--link-map", required=True)
    parser.add_argument("--tool", action="append", default=[])
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("exe")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    try:
        make(args, os.environ)
    except (Failure, sbom.Failure, OSError) as error:
        print("make_package: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
