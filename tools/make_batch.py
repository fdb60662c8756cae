#!/usr/bin/env python3
"""Writes a direct-debit record file of N data records for benchmarks: code page 932, CR LF
between records and none after the last, realistic half-width katakana names and banks, written
as banks take them (large kana, "-" for the long vowel), so the pre-send check finds nothing.

usage: make_batch.py [--utf8-bom] [--wide-names] [--warned] N OUT

--utf8-bom    writes UTF-8 behind a UTF-8 byte-order mark instead of code page 932
--wide-names  writes the payer names (預金者名) in full-width katakana with an ideographic space,
              as typed in a spreadsheet: still 120 characters a record, but more than 120 bytes
--warned      gives every data record new code 3, one warning of the pre-send check each
The records are the same with and without the first two options, apart from the names' width.
"""
import argparse
import os
import random
import unicodedata

SURNAMES = ["ﾔﾏﾀﾞ", "ｽｽﾞｷ", "ﾀﾅｶ", "ｻﾄｳ", "ﾜﾀﾅﾍﾞ", "ｲﾄｳ", "ﾅｶﾑﾗ", "ｺﾊﾞﾔｼ", "ｶﾄｳ", "ﾖｼﾀﾞ",
            "ﾔﾏﾓﾄ", "ｻｻｷ", "ﾔﾏｸﾞﾁ", "ﾏﾂﾓﾄ", "ｲﾉｳｴ", "ｷﾑﾗ", "ﾊﾔｼ", "ｼﾐｽﾞ", "ﾔﾏｻﾞｷ", "ﾓﾘ",
            "ｲｹﾀﾞ", "ﾊｼﾓﾄ", "ｱﾍﾞ", "ｲｼｶﾜ", "ｵｶﾞﾜ", "ｺﾞﾄｳ", "ｵｶﾀﾞ", "ﾊｾｶﾞﾜ", "ﾌｼﾞﾀ", "ﾏｴﾀﾞ"]
GIVEN = ["ﾀﾛｳ", "ﾊﾅｺ", "ｲﾁﾛｳ", "ﾐﾕｷ", "ｹﾝｼﾞ", "ﾕｳｺ", "ｼﾝﾀﾛｳ", "ｱｷﾗ", "ﾐﾎ", "ﾀﾞｲｽｹ",
         "ｻﾁｺ", "ﾋﾛｼ", "ﾏﾕﾐ", "ﾘﾖｳﾀ", "ｴﾘｶ", "ｼﾖｳﾍｲ", "ﾅｵｺ", "ﾕｳｷ", "ｶｽﾞﾔ", "ﾁﾋﾛ"]
# Banks and branches as the embedded bank directory has them, so that every code is known and
# every name is the directory's half-width name.
BANK_CODES = ["0001", "0005", "0009", "0010", "0138", "0149", "0310"]
BANK_NAME_CHARS = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -") | {chr(c) for c in range(0xFF71, 0xFFA0)}


def directory_pairs():
    names = {}
    pairs = []
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "bank", "zengin.tsv")
    with open(path, encoding="utf-8") as tsv:
        for row in tsv:
            if row.startswith("#"):
                continue
            code, _, kana = row.rstrip("\n").split("\t")
            kana = "".join(c for c in kana if c in BANK_NAME_CHARS)[:15]
            if len(code) == 4:
                names[code] = kana
            elif code[:4] in BANK_CODES and sum(p[0] == code[:4] for p in pairs) < 5:
                pairs.append((code[:4], names[code[:4]], code[4:], kana))
    return pairs


def text(value, length):
    return (value + " " * length)[:length]


def number(value, length):
    return str(value).rjust(length, "0")[-length:]


def wide(name):
    """The full-width form of a half-width katakana name: sound marks joined, spaces ideographic."""
    return unicodedata.normalize("NFKC", name).replace(" ", "\u3000")


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--utf8-bom", action="store_true")
    parser.add_argument("--wide-names", action="store_true")
    parser.add_argument("--warned", action="store_true")
    parser.add_argument("count", type=int)
    parser.add_argument("out")
    args = parser.parse_args()
    count = args.count
    encoding = "utf-8" if args.utf8_bom else "cp932"
    new_code = "3" if args.warned else "0"
    rng = random.Random(20261215)
    pairs = directory_pairs()
    total = 0
    with open(args.out, "wb") as out:
        if args.utf8_bom:
            out.write(b"\xef\xbb\xbf")
        header = ("1" + "91" + "0" + number(4102003001, 10) + text("ﾍﾞﾙﾓ-ﾗ ｼﾖｳｼﾞ(ｶ", 40) + "1227"
                  + "0001" + text("ﾐｽﾞﾎ", 15) + "001" + text("ﾄｳｷﾖｳ", 15) + "1" + "1234567" + " " * 17)
        lines = [header]
        for i in range(1, count + 1):
            bank, bank_name, branch, branch_name = rng.choice(pairs)
            name = rng.choice(SURNAMES) + " " + rng.choice(GIVEN)
            if args.wide_names:
                name = wide(name)
            amount = rng.randrange(100, 500000)
            total += amount
            lines.append("2" + bank + text(bank_name, 15) + branch + text(branch_name, 15) + " " * 4 + "1"
                         + number(rng.randrange(10 ** 7), 7) + text(name, 30) + number(amount, 10) + new_code
                         + text(str(i).rjust(12, "0"), 20) + "0" + " " * 8)
            assert len(lines[-1]) == 120, lines[-1]
            if len(lines) >= 65536:
                out.write(("\r\n".join(lines) + "\r\n").encode(encoding))
                lines = []
        lines.append("8" + number(count, 6) + number(total, 12) + "0" * 36 + " " * 65)
        lines.append("9" + " " * 119)
        assert len(header) == 120 and all(len(line) == 120 for line in lines[-2:])
        out.write("\r\n".join(lines).encode(encoding))


if __name__ == "__main__":
    main()
