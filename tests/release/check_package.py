#!/usr/bin/env python3
"""Makes the administrator's package afresh in scratch folders and checks it.

  check_package.py --executable EXE --sample SAMPLE --version V --name NAME
                   --compiler CXX --scratch DIR -- PACKAGE COMMAND...

PACKAGE COMMAND is the package maker's command line without --out-dir. Fails
(exit status 1, one line per fault) unless:
  - the ZIP holds exactly the executable (the one built), its bill of
    materials, the sample configuration (the committed text with CR LF line
    ends) and the notes (this version, nothing left unreplaced), at its top,
    in sorted order, with fixed permissions and one time for every entry;
  - that time is SOURCE_DATE_EPOCH when given, else the last commit's, else
    1980-01-01 for a source tree without history (also when it lies inside
    someone else's repository);
  - two runs with another umask, time zone and locale give the same bytes;
  - SHA256SUMS holds the ZIP's line, and `sha256sum -c` accepts it;
  - the bill of materials is an SPDX 2.3 document that describes the
    executable by its checksum and links it statically to the C++ runtime,
    the GCC support library, the threads library and the C runtime, each
    with the version of the Debian package that owns the file the compiler
    links (asked here of the compiler and dpkg, not of the package maker);
  - neither the executable nor the bill of materials names the source or
    build folder.
"""

import argparse
import functools
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

SIGN_VARIABLES = ("TORVANE_SIGN_CERT", "TORVANE_SIGN_KEY",
                  "TORVANE_SIGN_KEY_PASSWORD_FILE", "TORVANE_SIGN_TIMESTAMP_URL")
FALLBACK_EPOCH = 315532800  # 1980-01-01T00:00:00Z

# What the executable must be linked with: (SPDX name, a file of it the
# compiler finds with -print-file-name).
RUNTIMES = [("libstdc++", "libstdc++.a"), ("libgcc", "libgcc.a"),
            ("winpthreads", "libwinpthread.a"), ("mingw-w64-crt", "libmingwex.a")]

faults = []


def fail(text):
    faults.append(text)
    print("FAIL " + text)


def option(command, name, value):
    """`command` with the value after `name` replaced."""
    at = command.index(name)
    return command[:at + 1] + [value] + command[at + 2:]


def make(command, out_dir, umask, **env):
    environ = {k: v for k, v in os.environ.items()
               if k not in SIGN_VARIABLES and k != "SOURCE_DATE_EPOCH"}
    environ.update(env)
    shutil.rmtree(out_dir, ignore_errors=True)
    old = os.umask(umask)
    try:
        run = subprocess.run(command + ["--out-dir", out_dir], env=environ,
                             capture_output=True, text=True)
    finally:
        os.umask(old)
    if run.returncode != 0:
        fail("the package maker failed (%d):\n%s%s" % (run.returncode, run.stdout, run.stderr))
    return run.returncode == 0


def dos_time(epoch):
    """The time a ZIP entry keeps of `epoch` (two-second steps, UTC)."""
    t = time.gmtime(epoch)
    return t[:5] + (t[5] // 2 * 2,)


def commit_epoch(source_dir):
    git = ["git", "-c", "safe.directory=*", "-C", source_dir]
    try:
        top = subprocess.run(git + ["rev-parse", "--show-toplevel"], capture_output=True, text=True)
        if top.returncode or os.path.realpath(top.stdout.strip()) != os.path.realpath(source_dir):
            return None
        return int(subprocess.run(git + ["log", "-1", "--format=%ct"], capture_output=True,
                                  text=True, check=True).stdout)
    except (OSError, ValueError, subprocess.CalledProcessError):
        return None


def check_contents(zip_path, args, expected_time):
    with zipfile.ZipFile(zip_path) as archive:
        infos = archive.infolist()
        names = [i.filename for i in infos]
        exe_name = os.path.basename(args.executable)
        expected = sorted(["ADMIN.md", exe_name, os.path.splitext(exe_name)[0] + ".spdx.json",
                           "uninstall_driver.ini.sample"])
        if names != expected:
            fail("the package holds %s, expected %s in this order" % (names, expected))
            return None
        for info in infos:
            mode = info.external_attr >> 16
            want = 0o100755 if info.filename == exe_name else 0o100644
            if info.date_time != expected_time or mode != want or info.extra:
                fail("%s: time %s, mode %o, extra %r; expected %s, %o, none" % (
                    info.filename, info.date_time, mode, info.extra, expected_time, want))
        files = {n: archive.read(n) for n in names}

    with open(args.executable, "rb") as f:
        if files[exe_name] != f.read():
            fail("the packaged executable is not the one built")
    with open(args.sample, "rb") as f:
        committed = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    if files["uninstall_driver.ini.sample"] != committed:
        fail("the packaged sample is not the committed one with CR LF line ends")
    notes = files["ADMIN.md"].decode("utf-8")
    unreplaced = re.search(r"@[A-Za-z_]+@", notes)
    if "# Torvane_Uninstall %s:" % args.version not in notes or unreplaced:
        fail("ADMIN.md does not show version %s (or keeps %s)" % (
            args.version, unreplaced and unreplaced.group(0)))
    if b"\r\n" not in files["ADMIN.md"] or re.search(rb"[^\r]\n", files["ADMIN.md"]):
        fail("ADMIN.md does not have Windows line ends throughout")
    return files


@functools.lru_cache(maxsize=None)
def debian_version(compiler, library):
    path = subprocess.run([compiler, "-print-file-name=" + library], capture_output=True,
                          text=True).stdout.strip()
    for candidate in (os.path.normpath(path), os.path.realpath(path)):
        owner = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if owner.returncode == 0:
            package = owner.stdout.split(":", 1)[0]
            return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                                  capture_output=True, text=True).stdout.strip()
    return None


def check_sbom(text, exe, args, epoch, folders):
    try:
        doc = json.loads(text)
    except ValueError as error:
        fail("the bill of materials is not JSON: %s" % error)
        return None
    for key, want in (("spdxVersion", "SPDX-2.3"), ("dataLicense", "CC0-1.0"),
                      ("SPDXID", "SPDXRef-DOCUMENT")):
        if doc.get(key) != want:
            fail("bill of materials: %s is %r, not %r" % (key, doc.get(key), want))
    namespace = doc.get("documentNamespace", "")
    if not re.match(r"^https?://[^#\s]+$", namespace):
        fail("bill of materials: namespace %r is no URI without '#'" % namespace)
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    info = doc.get("creationInfo", {})
    if info.get("created") != created or not info.get("creators"):
        fail("bill of materials: created %r (expected %s), creators %r" % (
            info.get("created"), created, info.get("creators")))

    packages = {p.get("SPDXID"): p for p in doc.get("packages", [])}
    if len(packages) != len(doc.get("packages", [])):
        fail("bill of materials: two packages share an SPDXID")
    for ident, package in packages.items():
        missing = [k for k in ("name", "downloadLocation", "licenseDeclared", "copyrightText")
                   if not package.get(k)]
        if not re.match(r"^SPDXRef-[A-Za-z0-9.-]+$", ident or "") or missing:
            fail("bill of materials: package %r is malformed (missing %s)" % (ident, missing))
    relations = [(r.get("spdxElementId"), r.get("relationshipType"), r.get("relatedSpdxElement"))
                 for r in doc.get("relationships", [])]
    for a, _, b in relations:
        if a not in packages and a != "SPDXRef-DOCUMENT" or b not in packages:
            fail("bill of materials: a relationship names %s or %s, which it does not hold" % (a, b))

    described = [b for a, kind, b in relations if a == "SPDXRef-DOCUMENT" and kind == "DESCRIBES"]
    if len(described) != 1:
        fail("bill of materials: describes %s, not exactly one package" % described)
        return doc
    app = packages[described[0]]
    sums = {c.get("algorithm"): c.get("checksumValue") for c in app.get("checksums", [])}
    if sums.get("SHA256") != hashlib.sha256(exe).hexdigest() or app.get("versionInfo") != args.version:
        fail("bill of materials: the executable's SHA256 %s or version %s is not the packaged one's"
             % (sums.get("SHA256"), app.get("versionInfo")))
    linked = {packages[b]["name"]: packages[b] for a, kind, b in relations
              if a == described[0] and kind == "STATIC_LINK"}
    for name, library in RUNTIMES:
        want = debian_version(args.compiler, library)
        got = linked.get(name, {}).get("versionInfo")
        if name not in linked or not want or got != want:
            fail("bill of materials: %s is %s, expected statically linked at version %s (%s)" % (
                name, "linked at %s" % got if name in linked else "not linked", want, library))
        elif linked[name].get("licenseDeclared") in (None, "", "NOASSERTION"):
            fail("bill of materials: %s has no licence" % name)
    for folder in folders:
        if folder in text:
            fail("bill of materials: names the folder %s" % folder)
    return doc


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--executable", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    source_dir = command[command.index("--source-dir") + 1]
    build_dir = command[command.index("--build-dir") + 1]

    if args.name != "Torvane_Uninstall-%s-win-x64" % args.version:
        fail("package name %s does not show version %s" % (args.name, args.version))
    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)
    zip_name = args.name + ".zip"

    # Where the entries' time comes from, one case each.
    no_history = os.path.join(args.scratch, "source-without-history")
    os.makedirs(no_history)
    cases = [("SOURCE_DATE_EPOCH given", {"SOURCE_DATE_EPOCH": "1700000001"}, source_dir, 1700000001),
             ("source tree without history", {}, no_history, FALLBACK_EPOCH)]
    committed = commit_epoch(source_dir)
    if committed is not None:
        cases.append(("the last commit", {}, source_dir, committed))
    else:
        print("(the source folder is no git checkout: the last commit's time is not checked)")
    namespaces = {}
    for what, env, source, epoch in cases:
        out = os.path.join(args.scratch, re.sub(r"\W+", "-", what))
        if not make(option(command, "--source-dir", source), out, 0o022, **env):
            continue
        files = check_contents(os.path.join(out, zip_name), args, dos_time(epoch))
        if files is None:
            continue
        exe_name = os.path.basename(args.executable)
        sbom_text = files[os.path.splitext(exe_name)[0] + ".spdx.json"].decode("ascii", "replace")
        doc = check_sbom(sbom_text, files[exe_name], args, epoch, [source_dir, build_dir])
        if doc:
            namespaces.setdefault(doc.get("documentNamespace"), []).append(what)

        with open(os.path.join(out, zip_name), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(os.path.join(out, "SHA256SUMS"), "rb") as f:
            sums = f.read()
        if sums != ("%s  %s\n" % (digest, zip_name)).encode():
            fail("%s: SHA256SUMS holds %r, not the ZIP's one line" % (what, sums))
        check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=out, capture_output=True, text=True)
        if check.returncode != 0:
            fail("%s: sha256sum -c SHA256SUMS fails: %s%s" % (what, check.stdout, check.stderr))
    if any(len(cases) > 1 for cases in namespaces.values()):
        fail("bills of materials of different content share a namespace: %s" % namespaces)

    # The same sources again, by someone else: other umask, time zone, locale.
    first = os.path.join(args.scratch, "the-last-commit" if committed is not None
                         else "source-tree-without-history")
    again = os.path.join(args.scratch, "again")
    env = {"TZ": "Asia/Kathmandu", "LC_ALL": "de_DE.UTF-8", "LANG": "de_DE.UTF-8"}
    remade = make(option(command, "--source-dir", source_dir if committed is not None else no_history),
                  again, 0o077, **env)
    for name in (zip_name, "SHA256SUMS") if remade else ():
        with open(os.path.join(first, name), "rb") as a, open(os.path.join(again, name), "rb") as b:
            if a.read() != b.read():
                fail("%s differs when made again with umask 077, TZ and locale %s" % (name, env))

    with open(args.executable, "rb") as f:
        exe = f.read()
    for folder in (source_dir, build_dir):
        if folder.encode() in exe:
            fail("the executable names the folder %s" % folder)

    if faults:
        return 1
    print("%s: %s; reproducible; SHA256SUMS verified; SPDX 2.3 bill of materials checked"
          % (zip_name, ", ".join(sorted(files))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
