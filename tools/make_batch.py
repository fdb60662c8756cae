#!/usr/bin/env python3
"""Writes a direct-debit record file of N data records for benchmarks: code page 932, CR LF
between records and none after the last, realistic half-width katakana names and banks, written
as banks take them (large kana, "-" for the long vowel), so the pre-send check finds nothing.

With --warned every data record has new code 3, one warning of the pre-send check each.

usage: make_batch.py N OUT [--warned]
"""
import os
import random
import sys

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


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--warned"):
        sys.exit(__doc__)
    new_code = "3" if len(sys.argv) == 4 else "0"
    count = int(sys.argv[1])
    rng = random.Random(20261215)
    pairs = directory_pairs()
    total = 0
    with open(sys.argv[2], "wb") as out:
        header = ("1" + "91" + "0" + number(4102003001, 10) + text("ﾍﾞﾙﾓ-ﾗ ｼﾖｳｼﾞ(ｶ", 40) + "1227"
                  + "0001" + text("ﾐｽﾞﾎ", 15) + "001" + text("ﾄｳｷﾖｳ", 15) + "1" + "1234567" + " " * 17)
        lines = [header]
        for i in range(1, count + 1):
            bank, bank_name, branch, branch_name = rng.choice(pairs)
            name = rng.choice(SURNAMES) + " " + rng.choice(GIVEN)
            amount = rng.randrange(100, 500000)
            total += amount
            lines.append("2" + bank + text(bank_name, 15) + branch + text(branch_name, 15) + " " * 4 + "1"
                         + number(rng.randrange(10 ** 7), 7) + text(name, 30) + number(amount, 10) + new_code
                         + text(str(i).rjust(12, "0"), 20) + "0" + " " * 8)
            assert len(lines[-1]) == 120, lines[-1]
            if len(lines) >= 65536:
                out.write(("\r\n".join(lines) + "\r\n").encode("cp932"))
                lines = []
        lines.append("8" + number(count, 6) + number(total, 12) + "0" * 36 + " " * 65)
        lines.append("9" + " " * 119)
        assert len(header) == 120 and all(len(line) == 120 for line in lines[-2:])
        out.write("\r\n".join(lines).encode("cp932"))


if __name__ == "__main__":
    main()
