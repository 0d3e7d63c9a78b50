#!/usr/bin/env python3
"""Signs a package with a throwaway certificate authority and checks it.

  check_signing.py --executable EXE --manifest FILE --version A.B.C.D
                   --max-bytes N --scratch DIR -- PACKAGE COMMAND...

PACKAGE COMMAND is the package maker's command line without --out-dir. In
DIR, openssl makes a certificate authority, a code-signing certificate issued
by it (its key encrypted, the password in a file) and a second, unrelated
authority; nothing of it outlives the test's scratch folder. Fails unless:
  - with TORVANE_SIGN_CERT, TORVANE_SIGN_KEY and TORVANE_SIGN_KEY_PASSWORD_FILE
    set, the package's executable carries an Authenticode signature with a
    SHA-256 digest that osslsigncode verifies against the authority, and
    fails to verify against the other one;
  - the signed executable still passes check_executable.py, and with its
    signature removed is the executable built, byte for byte;
  - SHA256SUMS and the bill of materials describe the signed files;
  - a certificate without its key, or a wrong password, fails the package
    and leaves neither a ZIP nor SHA256SUMS behind.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import zipfile

SIGN_VARIABLES = ("TORVANE_SIGN_CERT", "TORVANE_SIGN_KEY",
                  "TORVANE_SIGN_KEY_PASSWORD_FILE", "TORVANE_SIGN_TIMESTAMP_URL")

faults = []


def fail(text):
    faults.append(text)
    print("FAIL " + text)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def openssl(*arguments, cwd):
    done = run(["openssl"] + list(arguments), cwd=cwd)
    if done.returncode != 0:
        raise SystemExit("openssl %s failed: %s" % (" ".join(arguments), done.stderr))


def make_certificates(folder):
    """ca.pem, other-ca.pem, signer.pem (the chain) and signer.key (encrypted
    with the password in password.txt)."""
    os.makedirs(folder)
    with open(os.path.join(folder, "password.txt"), "w") as f:
        f.write("throwaway password\n")
    for ca, name in (("ca", "Throwaway Test Authority"), ("other-ca", "Unrelated Test Authority")):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key",
                "-out", ca + ".pem", "-days", "2", "-subj", "/CN=" + name,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-aes-256-cbc",
            "-pass", "file:password.txt", "-out", "signer.key", cwd=folder)
    openssl("req", "-new", "-key", "signer.key", "-passin", "file:password.txt",
            "-subj", "/CN=Throwaway Code Signer", "-out", "signer.csr", cwd=folder)
    with open(os.path.join(folder, "signer.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "signer.ext", "-out", "signer-only.pem",
            cwd=folder)
    with open(os.path.join(folder, "signer.pem"), "w") as chain:
        for part in ("signer-only.pem", "ca.pem"):
            with open(os.path.join(folder, part)) as f:
                chain.write(f.read())


def make(command, out_dir, **sign):
    environ = {k: v for k, v in os.environ.items() if k not in SIGN_VARIABLES}
    environ.update(sign)
    return run(command + ["--out-dir", out_dir], env=environ)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--executable", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--max-bytes", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    name = command[command.index("--name") + 1] + ".zip"
    exe_name = os.path.basename(args.executable)

    shutil.rmtree(args.scratch, ignore_errors=True)
    keys = os.path.join(args.scratch, "certificates")
    make_certificates(keys)
    key = lambda f: os.path.join(keys, f)  # noqa: E731
    sign = {"TORVANE_SIGN_CERT": key("signer.pem"), "TORVANE_SIGN_KEY": key("signer.key"),
            "TORVANE_SIGN_KEY_PASSWORD_FILE": key("password.txt")}

    # Failures leave nothing that could be shipped by mistake.
    with open(key("wrong-password.txt"), "w") as f:
        f.write("not the password\n")
    refused = [
        ("a certificate without its key", {"TORVANE_SIGN_CERT": key("signer.pem")}),
        ("a key without its certificate", {"TORVANE_SIGN_KEY": key("signer.key"),
                                            "TORVANE_SIGN_KEY_PASSWORD_FILE": key("password.txt")}),
        ("a wrong password", dict(sign, TORVANE_SIGN_KEY_PASSWORD_FILE=key("wrong-password.txt"))),
    ]
    for what, env in refused:
        out = os.path.join(args.scratch, "refused")
        os.makedirs(out, exist_ok=True)
        for stale in (name, "SHA256SUMS"):  # an earlier package must not survive either
            with open(os.path.join(out, stale), "w") as f:
                f.write("stale\n")
        done = make(command, out, **env)
        left = [f for f in (name, "SHA256SUMS") if os.path.exists(os.path.join(out, f))]
        if done.returncode == 0 or left:
            fail("%s: the package maker ended with %d and left %s" % (what, done.returncode, left))

    out = os.path.join(args.scratch, "signed")
    done = make(command, out, **sign)
    if done.returncode != 0:
        fail("signing failed: %s%s" % (done.stdout, done.stderr))
        return 1
    unpacked = os.path.join(out, "unpacked")
    with zipfile.ZipFile(os.path.join(out, name)) as archive:
        archive.extractall(unpacked)
    signed = os.path.join(unpacked, exe_name)

    verify = run(["osslsigncode", "verify", "-CAfile", key("ca.pem"), "-in", signed])
    if verify.returncode != 0 or "Signature verification: ok" not in verify.stdout:
        fail("the signature does not verify against its authority:\n%s%s" % (verify.stdout, verify.stderr))
    digests = [line.split(":", 1)[1].strip() for line in verify.stdout.splitlines()
               if line.startswith("Message digest algorithm")]
    if not digests or any(d != "SHA256" for d in digests):
        fail("the signature's digests are %s, not SHA256" % digests)
    other = run(["osslsigncode", "verify", "-CAfile", key("other-ca.pem"), "-in", signed])
    if other.returncode == 0:
        fail("the signature verifies against an unrelated authority")

    checked = run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                "check_executable.py"),
                   "--manifest", args.manifest, "--version", args.version,
                   "--max-bytes", args.max_bytes, signed])
    if checked.returncode != 0:
        fail("the signed executable fails its checks:\n%s%s" % (checked.stdout, checked.stderr))

    stripped = os.path.join(out, "signature-removed.exe")
    removed = run(["osslsigncode", "remove-signature", "-in", signed, "-out", stripped])
    with open(args.executable, "rb") as a, open(signed, "rb") as s:
        built, signed_bytes = a.read(), s.read()
    if removed.returncode != 0 or open(stripped, "rb").read() != built:
        fail("the signed executable without its signature is not the one built")
    if signed_bytes == built:
        fail("the packaged executable is the unsigned one")

    sums = run(["sha256sum", "-c", "SHA256SUMS"], cwd=out)
    if sums.returncode != 0:
        fail("SHA256SUMS does not describe the signed package: %s%s" % (sums.stdout, sums.stderr))
    sbom = os.path.join(unpacked, os.path.splitext(exe_name)[0] + ".spdx.json")
    with open(sbom) as f:
        doc = json.load(f)
    sha256 = hashlib.sha256(signed_bytes).hexdigest()
    if not any(c.get("checksumValue") == sha256 for p in doc["packages"] for c in p.get("checksums", [])):
        fail("the bill of materials does not give the signed executable's SHA256")

    if faults:
        return 1
    print("signed with a throwaway authority: verified (SHA256), refused by another authority, "
          "executable checks passed, signature removed gives the built executable; "
          "missing key, missing certificate and wrong password refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
