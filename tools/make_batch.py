#!/usr/bin/env python3
"""Writes a direct-debit record file of N data records for benchmarks: code page 932, CR LF
between records and none after the last, realistic half-width katakana names and banks, written
as banks take them (large kana, "-" for the long vowel), so the pre-send check finds nothing.

usage: make_batch.py N OUT
"""
import random
import sys

SURNAMES = ["ﾔﾏﾀﾞ", "ｽｽﾞｷ", "ﾀﾅｶ", "ｻﾄｳ", "ﾜﾀﾅﾍﾞ", "ｲﾄｳ", "ﾅｶﾑﾗ", "ｺﾊﾞﾔｼ", "ｶﾄｳ", "ﾖｼﾀﾞ",
            "ﾔﾏﾓﾄ", "ｻｻｷ", "ﾔﾏｸﾞﾁ", "ﾏﾂﾓﾄ", "ｲﾉｳｴ", "ｷﾑﾗ", "ﾊﾔｼ", "ｼﾐｽﾞ", "ﾔﾏｻﾞｷ", "ﾓﾘ",
            "ｲｹﾀﾞ", "ﾊｼﾓﾄ", "ｱﾍﾞ", "ｲｼｶﾜ", "ｵｶﾞﾜ", "ｺﾞﾄｳ", "ｵｶﾀﾞ", "ﾊｾｶﾞﾜ", "ﾌｼﾞﾀ", "ﾏｴﾀﾞ"]
GIVEN = ["ﾀﾛｳ", "ﾊﾅｺ", "ｲﾁﾛｳ", "ﾐﾕｷ", "ｹﾝｼﾞ", "ﾕｳｺ", "ｼﾝﾀﾛｳ", "ｱｷﾗ", "ﾐﾎ", "ﾀﾞｲｽｹ",
         "ｻﾁｺ", "ﾋﾛｼ", "ﾏﾕﾐ", "ﾘﾖｳﾀ", "ｴﾘｶ", "ｼﾖｳﾍｲ", "ﾅｵｺ", "ﾕｳｷ", "ｶｽﾞﾔ", "ﾁﾋﾛ"]
BANKS = [("0001", "ﾐﾂﾞﾎ"), ("0005", "ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ"), ("0009", "ﾐﾂｲｽﾐﾄﾓ"), ("0010", "ﾘｿﾅ"),
         ("0138", "ﾖｺﾊﾏ"), ("0149", "ｼｽﾞｵｶ"), ("0310", "ｼﾞｴｲﾄﾗｽﾄ")]
BRANCHES = [("001", "ﾎﾝﾃﾝ"), ("012", "ｴｷﾏｴ"), ("101", "ｼﾝｼﾞﾕｸ"), ("205", "ｷﾀﾏﾁ"), ("330", "ﾐﾅﾐｸﾞﾁ")]


def text(value, length):
    return (value + " " * length)[:length]


def number(value, length):
    return str(value).rjust(length, "0")[-length:]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    count = int(sys.argv[1])
    rng = random.Random(20261215)
    total = 0
    with open(sys.argv[2], "wb") as out:
        header = ("1" + "91" + "0" + number(4102003001, 10) + text("ﾍﾞﾙﾓ-ﾗ ｼﾖｳｼﾞ(ｶ", 40) + "1227"
                  + "0001" + text("ﾐﾂﾞﾎ", 15) + "001" + text("ﾎﾝﾃﾝ", 15) + "1" + "1234567" + " " * 17)
        lines = [header]
        for i in range(1, count + 1):
            bank, bank_name = rng.choice(BANKS)
            branch, branch_name = rng.choice(BRANCHES)
            name = rng.choice(SURNAMES) + " " + rng.choice(GIVEN)
            amount = rng.randrange(100, 500000)
            total += amount
            lines.append("2" + bank + text(bank_name, 15) + branch + text(branch_name, 15) + " " * 4 + "1"
                         + number(rng.randrange(10 ** 7), 7) + text(name, 30) + number(amount, 10) + "0"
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
