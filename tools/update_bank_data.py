#!/usr/bin/env python3
"""Writes Velmora's bank and branch directory from the npm package zengin-code.

    tools/update_bank_data.py            fetches the pinned version and rewrites resources/bank/
    tools/update_bank_data.py --tarball zengin-code-X.tgz
                                         reads a tarball fetched before (still checked against the pin)

To move to a newer release, set VERSION and INTEGRITY below to the values that
`npm view zengin-code@NEW version dist.integrity` prints, run the script, build, run the tests and
commit resources/bank/ together with this file.

What it writes (all UTF-8):
  resources/bank/zengin.tsv          one line per bank ("0001") and per branch ("0001001"), sorted by
                                     code: code, name in kanji, name as banks write it in the record
                                     file (half-width katakana, ASCII letters, digits, space - ( ) .)
  resources/bank/VERSION             the package version and the date of its data
  resources/bank/LICENSE.zengin-code the package's licence text

The half-width form: each katakana becomes its half-width letter (the character among U+FF61..U+FF9F
whose narrow decomposition it is), a voiced or semi-voiced one becomes its base letter followed by
ﾞ or ﾟ, the ideographic space becomes a space and full-width ASCII (Ａ, －, ．...) becomes ASCII. Any
other character, and any name longer than the record file's 15-character field, stops the script:
the data would need a decision before it goes into the program.
"""

import argparse
import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unicodedata

PACKAGE = "zengin-code"
VERSION = "1.0.0-p20260824"
INTEGRITY = ("sha512-3XfsYaI3gEw1h9OEKmaeYh0rNJCPDKfRxGZJqlpaTNhriiOJC0CCsvjMgpGXRH4YI1r3iBUc8SG4fXzlhZHiAw==")
FIELD_LENGTH = 15

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "resources", "bank")

# Full-width katakana (and the combining sound marks) -> their half-width forms.
NARROW = {}
for cp in range(0xFF61, 0xFFA0):
    fields = unicodedata.decomposition(chr(cp)).split()
    if len(fields) == 2 and fields[0] == "<narrow>":
        NARROW[chr(int(fields[1], 16))] = chr(cp)

BANK_CHARS = set(" -().0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") | {chr(cp) for cp in range(0xFF61, 0xFFA0)}


def half_width(kana):
    out = []
    for ch in kana:
        if ch in NARROW:
            out.append(NARROW[ch])
        elif ch == "\u3000":
            out.append(" ")
        elif "\uff01" <= ch <= "\uff5e":
            out.append(chr(ord(ch) - 0xFEE0))
        else:
            decomposed = unicodedata.normalize("NFD", ch)
            if len(decomposed) == 2 and decomposed[0] in NARROW and decomposed[1] in NARROW:
                out.append(NARROW[decomposed[0]] + NARROW[decomposed[1]])
            else:
                out.append(ch)
    text = "".join(out)
    wrong = sorted({ch for ch in text if ch not in BANK_CHARS})
    if wrong:
        raise ValueError("characters without a bank form: " + " ".join("U+%04X" % ord(c) for c in wrong))
    return text


def fetch(workdir):
    subprocess.run(["npm", "pack", "--silent", "%s@%s" % (PACKAGE, VERSION)], cwd=workdir, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(workdir, "%s-%s.tgz" % (PACKAGE, VERSION))


def check_integrity(tarball):
    algorithm, expected = INTEGRITY.split("-", 1)
    digest = hashlib.new(algorithm)
    with open(tarball, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    actual = base64.b64encode(digest.digest()).decode("ascii")
    if actual != expected:
        sys.exit("%s: integrity %s-%s, pinned %s" % (tarball, algorithm, actual, INTEGRITY))


def read_member(archive, name):
    member = archive.getmember("package/" + name)
    if not member.isfile():
        sys.exit("package/%s is not a file" % name)
    return archive.extractfile(member).read().decode("utf-8")


def read_package(tarball):
    with tarfile.open(tarball, "r:gz") as archive:
        manifest = json.loads(read_member(archive, "package.json"))
        data = read_member(archive, "lib/zengin-data.js")
        licence = read_member(archive, "LICENSE.txt")
    if manifest.get("version") != VERSION or manifest.get("license") != "MIT":
        sys.exit("package.json: version %r, licence %r" % (manifest.get("version"), manifest.get("license")))
    # The data module is one object literal in JSON syntax: "module.exports = {...};".
    match = re.fullmatch(r"\s*module\.exports\s*=\s*(\{.*\})\s*;?\s*", data, re.S)
    if not match:
        sys.exit("lib/zengin-data.js: not the expected module.exports = {...}")
    return json.loads(match.group(1)), licence


def data_date():
    match = re.fullmatch(r".*-p(\d{4})(\d{2})(\d{2})", VERSION)
    if not match:
        sys.exit("version %s carries no date" % VERSION)
    return "-".join(match.groups())


def directory_lines(banks):
    lines = []
    problems = []

    def entry(code, item, where):
        name = item.get("name", "")
        kana = item.get("kana", "")
        if not name or any(c in name for c in "\t\r\n"):
            problems.append("%s: name %r" % (where, name))
            return
        try:
            form = half_width(kana)
        except ValueError as error:
            problems.append("%s %s: %s" % (where, kana, error))
            return
        if len(form) > FIELD_LENGTH:
            problems.append("%s: %s has %d characters, the field %d" % (where, form, len(form), FIELD_LENGTH))
            return
        lines.append("%s\t%s\t%s" % (code, name, form))

    for bank_code in sorted(banks):
        bank = banks[bank_code]
        if not re.fullmatch(r"\d{4}", bank_code) or bank.get("code") != bank_code:
            problems.append("bank key %r, code %r" % (bank_code, bank.get("code")))
            continue
        entry(bank_code, bank, "bank " + bank_code)
        branches = bank.get("branches", {})
        for branch_code in sorted(branches):
            branch = branches[branch_code]
            if not re.fullmatch(r"\d{3}", branch_code) or branch.get("code") != branch_code:
                problems.append("bank %s: branch key %r, code %r" % (bank_code, branch_code, branch.get("code")))
                continue
            entry(bank_code + branch_code, branch, "branch %s-%s" % (bank_code, branch_code))
    if problems:
        sys.exit("\n".join(problems))
    return lines


def write_text(name, text):
    with open(os.path.join(OUT_DIR, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarball", help="a tarball of %s %s fetched before" % (PACKAGE, VERSION))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as workdir:
        tarball = args.tarball or fetch(workdir)
        check_integrity(tarball)
        banks, licence = read_package(tarball)
    lines = directory_lines(banks)
    bank_count = sum(1 for line in lines if len(line.split("\t", 1)[0]) == 4)
    os.makedirs(OUT_DIR, exist_ok=True)
    header = "#%s\t%s\t%s\n" % (PACKAGE, VERSION, data_date())
    write_text("zengin.tsv", header + "\n".join(lines) + "\n")
    write_text("VERSION", "%s %s %s\n" % (PACKAGE, VERSION, data_date()))
    write_text("LICENSE.zengin-code", licence)
    print("%s %s: %d banks, %d branches" % (PACKAGE, VERSION, bank_count, len(lines) - bank_count))


if __name__ == "__main__":
    main()
