#!/usr/bin/env python3
"""Writes examples/sample.txt: a small direct-debit record file (header, five data records, trailer, end).

Records are built field by field from the fixed layouts, checked for their 120-character length and for
the bank character set, joined with CR LF (none after the last record) and encoded as code page 932.
The trailer's count and total are computed from the data records so the file is internally consistent.
Usage: tools/make_sample.py [OUTPUT]   (default: examples/sample.txt beside this script's parent)
"""

import sys
from pathlib import Path

RECORD_LENGTH = 120
# Half-width katakana with their punctuation and sound marks, capital letters, digits and the space.
BANK_CHARS = set(chr(c) for c in range(0xFF61, 0xFFA0)) | set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")


def num(value, length):
    """A numeric field: digits, zero-filled on the left."""
    text = str(value)
    if not text.isdigit() or not text.isascii() or len(text) > length:
        raise ValueError(f"{text!r} does not fit a numeric field of {length}")
    return text.rjust(length, "0")


def txt(value, length):
    """A text field: bank characters, space-filled on the right."""
    bad = [c for c in value if c not in BANK_CHARS]
    if bad or len(value) > length:
        raise ValueError(f"{value!r} does not fit a text field of {length} (bad: {bad!r})")
    return value.ljust(length, " ")


def record(*fields):
    line = "".join(fields)
    if len(line) != RECORD_LENGTH:
        raise ValueError(f"record is {len(line)} characters, not {RECORD_LENGTH}: {line!r}")
    return line


def header():
    return record(
        num(1, 1),  # data category
        num(91, 2),  # type code: direct debit
        num(0, 1),  # code category: JIS
        num(4102003001, 10),  # consignor code
        txt("ﾐﾄﾞﾘｶﾞｵｶ ｽﾎﾟｰﾂｸﾗﾌﾞ", 40),  # consignor name
        num(527, 4),  # debit date, MMDD
        num(901, 4),  # consignor's bank
        txt("ｶｽﾐｷﾞﾝｺｳ", 15),
        num(101, 3),  # consignor's branch
        txt("ﾎﾝﾃﾝ", 15),
        num(1, 1),  # deposit type: ordinary
        num(1234567, 7),  # consignor's account
        txt("", 17),  # filler
    )


# bank no, bank, branch no, branch, deposit type, account, depositor, amount, new code, customer no
DEBITS = [
    (901, "ｶｽﾐｷﾞﾝｺｳ", 101, "ﾎﾝﾃﾝ", 1, 12345, "ﾔﾏﾀﾞ ﾀﾛｳ", 5500, 0, "1000000001"),
    (902, "ﾐﾅﾄｼﾝﾖｳｷﾝｺ", 12, "ｴｷﾏｴ", 1, 456789, "ｽｽﾞｷ ﾊﾅｺ", 8800, 1, "1000000002"),
    (903, "ﾂﾊﾞｷｷﾞﾝｺｳ", 205, "ｷﾀﾏﾁ", 2, 1100220, "ﾀﾅｶ ｲﾁﾛｳ", 12000, 0, "1000000003"),
    (901, "ｶｽﾐｷﾞﾝｺｳ", 330, "ﾐﾅﾐｸﾞﾁ", 1, 2203344, "ｻﾄｳ ﾐﾕｷ", 5500, 0, "1000000004"),
    (902, "ﾐﾅﾄｼﾝﾖｳｷﾝｺ", 12, "ｴｷﾏｴ", 1, 987654, "ﾜﾀﾅﾍﾞ ｹﾝｼﾞ", 30000, 0, "1000000005"),
]


def data(bank_no, bank, branch_no, branch, deposit_type, account, name, amount, new_code, customer):
    return record(
        num(2, 1),
        num(bank_no, 4),
        txt(bank, 15),
        num(branch_no, 3),
        txt(branch, 15),
        txt("", 4),  # filler
        num(deposit_type, 1),
        num(account, 7),
        txt(name, 30),
        num(amount, 10),
        num(new_code, 1),
        txt(customer, 20),
        num(0, 1),  # transfer result: not yet debited
        txt("", 8),  # filler
    )


def trailer(count, total):
    return record(
        num(8, 1),
        num(count, 6),  # total number
        num(total, 12),  # total amount
        num(0, 6),  # number debited
        num(0, 12),  # amount debited
        num(0, 6),  # number failed
        num(0, 12),  # amount failed
        txt("", 65),
    )


def end():
    return record(num(9, 1), txt("", 119))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "examples" / "sample.txt"
    records = [header()]
    records += [data(*d) for d in DEBITS]
    records.append(trailer(len(DEBITS), sum(d[7] for d in DEBITS)))
    records.append(end())
    encoded = "\r\n".join(records).encode("cp932")
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(encoded)

    # Read it back the way the editor does: decode, split at CR LF, every line 120 characters.
    lines = out.read_bytes().decode("cp932").split("\r\n")
    if lines != records or any(len(line) != RECORD_LENGTH for line in lines):
        raise SystemExit(f"{out}: read-back check failed")
    print(f"{out}: {len(lines)} records of {RECORD_LENGTH} characters, {len(encoded)} bytes")


if __name__ == "__main__":
    main()
