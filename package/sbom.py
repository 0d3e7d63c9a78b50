"""The software bill of materials of the release: an SPDX 2.3 JSON document.

It describes the executable and what the link put into it from the toolchain,
found in the linker's map file: the archives that gave it members and the
start-up objects it loaded. Each file is traced to the Debian package that
owns it (dpkg-query), whose version the document gives; the files are grouped
into the runtime libraries they belong to. The compiler and the linker that
built the executable are named as its build tools.

The document holds no time, path or number of the machine that built it other
than the toolchain's own files: its creation time is the release's time
(SOURCE_DATE_EPOCH) and its namespace is derived from its content.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse
import uuid

# What each toolchain file belongs to, by the file's name; the licence is the
# one the library's authors declare (Debian's copyright files list them).
GCC_RUNTIME_LICENCE = "GPL-3.0-or-later WITH GCC-exception-3.1"
LIBRARIES = [
    # (id, name, what it is, file names, licence)
    ("libstdcxx", "libstdc++", "the GNU C++ runtime library",
     ("libstdc++.a", "libsupc++.a"), GCC_RUNTIME_LICENCE),
    ("libgcc", "libgcc", "the GCC support library (arithmetic helpers, unwinding, start-up objects)",
     ("libgcc.a", "libgcc_eh.a", "crtbegin.o", "crtend.o"), GCC_RUNTIME_LICENCE),
    ("winpthreads", "winpthreads", "the POSIX threads library of MinGW-w64",
     # libpthread.a is the same library under its POSIX name.
     ("libwinpthread.a", "libpthread.a"), "MIT AND BSD-3-Clause"),
]
# Every other file of MinGW-w64's own packages: the C run-time start-up code,
# its extensions to the system's C library and the import libraries of the
# Windows DLLs. Mostly ZPL-2.1, some files public domain or under other
# permissive licences (listed per file in the package's copyright file).
CRT = ("mingw-w64-crt", "mingw-w64-crt",
       "the Windows C run-time of MinGW-w64 (start-up code, C library extensions, import libraries)",
       "ZPL-2.1")
TOOL_LICENCE = "GPL-3.0-or-later"

ARCHIVE_MEMBER = re.compile(r"^(/[^()\s]+\.a)\(([^()]+)\)\s*$")
LOADED_OBJECT = re.compile(r"^LOAD (/\S+\.o)\s*$")


class Failure(Exception):
    pass


def linked_files(map_text, skip_dirs):
    """Absolute paths of the toolchain files that the link took something from:
    archives that gave members, objects it loaded. Files under `skip_dirs`
    (the program's own) are left out."""
    found = set()
    for line in map_text.splitlines():
        match = ARCHIVE_MEMBER.match(line) or LOADED_OBJECT.match(line)
        if match:
            found.add(os.path.normpath(match.group(1)))
    skip = [os.path.join(os.path.realpath(d), "") for d in skip_dirs]
    return sorted(p for p in found if not os.path.realpath(p).startswith(tuple(skip)))


def owners(paths):
    """{path: Debian package} for the paths dpkg knows; tries each path as
    given, then with its links resolved."""
    result = {}
    for attempt in (lambda p: p, os.path.realpath):
        asked = {attempt(p): p for p in paths if p not in result}
        if not asked:
            break
        # One query for all: dpkg-query is slow to start. Paths it does not
        # know make it end with status 1 and go unanswered.
        run = subprocess.run(["dpkg-query", "-S"] + sorted(asked), capture_output=True, text=True)
        for line in run.stdout.splitlines():
            # "package[:arch][, package...]: path"; diversions have another form.
            package, sep, path = line.partition(": ")
            if sep and path in asked and not line.startswith("diversion "):
                result[asked[path]] = package.split(",")[0].strip()
    return result


def package_facts(packages):
    """{package: (version, architecture)} from dpkg-query."""
    wanted = sorted(set(packages))
    if not wanted:
        return {}
    run = subprocess.run(["dpkg-query", "-W", "-f", "${binary:Package}\t${Version}\t${Architecture}\n"]
                         + wanted, capture_output=True, text=True)
    facts = {}
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 3:
            facts[fields[0]] = (fields[1], fields[2])
            facts.setdefault(fields[0].split(":")[0], (fields[1], fields[2]))
    missing = [p for p in wanted if p not in facts]
    if missing:
        raise Failure("dpkg-query knows no version of %s: %s" % (", ".join(missing), run.stderr.strip()))
    return facts


def purl(package, version, architecture):
    return "pkg:deb/debian/%s@%s?arch=%s" % (
        package.split(":")[0], urllib.parse.quote(version, safe=""), architecture)


def classify(path, package):
    name = os.path.basename(path)
    for ident, spdx_name, what, files, licence in LIBRARIES:
        if name in files:
            return ident, spdx_name, what, licence
    if package and package.startswith("mingw-w64-"):
        return CRT
    # Unknown to this table: listed on its own, its licence not asserted.
    return ("file-" + re.sub(r"[^A-Za-z0-9.-]", "-", name), name, "a toolchain file", "NOASSERTION")


def spdx_package(ident, name, what, licence, debs, facts, files, purpose):
    versions = list(dict.fromkeys(facts[d][0] for d in debs))
    entry = {
        "SPDXID": "SPDXRef-Package-" + ident,
        "name": name,
    }
    if versions:
        entry["versionInfo"] = " / ".join(versions)
    entry.update({
        "supplier": "Organization: Debian" if debs else "NOASSERTION",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": licence,
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": purpose,
        "description": what,
        "sourceInfo": "; ".join(
            ["Debian package %s %s (%s)" % (d, facts[d][0], facts[d][1]) for d in debs]
            + ["file %s" % f for f in files]
            + ([] if debs else ["owned by no Debian package"])),
    })
    if debs:
        entry["externalRefs"] = [{
            "referenceCategory": "PACKAGE-MANAGER",
            "referenceType": "purl",
            "referenceLocator": purl(d, *facts[d]),
        } for d in debs]
    return entry


def document(name, version, exe_bytes, exe_name, signed, epoch, map_text, skip_dirs, tools):
    """The SPDX document (a dict). `tools`: paths of the compiler and linker."""
    files = linked_files(map_text, skip_dirs)
    if not files:
        raise Failure("the link map names no toolchain file: was the executable linked with -Map?")
    tool_paths = [shutil.which(t) or t for t in tools]
    owner = owners(files + tool_paths)
    for path in files:
        if path not in owner:
            print("sbom: %s belongs to no Debian package; listed without a version" % path,
                  file=sys.stderr)
    facts = package_facts(owner.values())

    groups = {}
    for path in files:
        key = classify(path, owner.get(path))
        debs, members = groups.setdefault(key, ([], []))
        if path in owner and owner[path] not in debs:
            debs.append(owner[path])
        members.append(path)

    app_id = "SPDXRef-Package-Torvane-Uninstall"
    app = {
        "SPDXID": app_id,
        "name": name,
        "versionInfo": version,
        "packageFileName": exe_name,
        "supplier": "NOASSERTION",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [
            {"algorithm": "SHA256", "checksumValue": hashlib.sha256(exe_bytes).hexdigest()},
            {"algorithm": "SHA1", "checksumValue": hashlib.sha1(exe_bytes).hexdigest()},
        ],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "APPLICATION",
        "description": "the 64-bit Windows executable, every library linked in statically",
    }
    if signed:
        app["comment"] = "Signed with Authenticode; the checksums are those of the signed file."
    packages = [app]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": app_id}]
    for (ident, spdx_name, what, licence), (debs, members) in sorted(groups.items()):
        entry = spdx_package(ident, spdx_name, what, licence, debs, facts, members, "LIBRARY")
        packages.append(entry)
        relationships.append({"spdxElementId": app_id, "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": entry["SPDXID"]})
    for tool, path in zip(tools, tool_paths):
        debs = [owner[path]] if path in owner else []
        ident = "tool-" + re.sub(r"[^A-Za-z0-9.-]", "-", os.path.basename(tool))
        entry = spdx_package(ident, os.path.basename(tool), "a build tool of the executable",
                             TOOL_LICENCE if debs else "NOASSERTION", debs, facts, [path],
                             "APPLICATION")
        packages.append(entry)
        relationships.append({"spdxElementId": entry["SPDXID"], "relationshipType": "BUILD_TOOL_OF",
                              "relatedSpdxElement": app_id})

    doc = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": "%s-%s-win-x64" % (name, version),
        "documentNamespace": "",
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "creators": ["Tool: %s-package-%s" % (name, version)],
        },
        "packages": packages,
        "relationships": relationships,
    }
    # The same content gives the same namespace; another build, another one.
    digest = hashlib.sha256(render(doc)).hexdigest()
    doc["documentNamespace"] = "https://spdx.org/spdxdocs/%s-%s-win-x64-%s" % (
        name, version, uuid.uuid5(uuid.NAMESPACE_URL, digest))
    return doc


def render(doc):
    return (json.dumps(doc, indent=2, ensure_ascii=True) + "\n").encode("ascii")
