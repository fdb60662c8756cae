#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/fuzz/corpus/<target>/.

recordbytes: small record files in every encoding and framing the reader knows.
fieldrules: two bytes of field length (0..511, little-endian, bit 0 of the second byte) followed by
the text in UTF-16LE.
Inputs of faults found by fuzzing are added to the same folders by hand and kept."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PATTERN = "ABCDEFGHIJ0123456789ｱｲｳｴｵｶﾞﾊﾟ "


def record(kind, variant=0, length=120):
    line = kind
    while len(line) < length:
        line += PATTERN[(len(line) + variant) % len(PATTERN)]
    return line


def file_lines(data_records=1):
    return [record("1")] + [record("2", i) for i in range(data_records)] + [record("8"), record("9")]


def cp932(lines, brk="\r\n", tail=b""):
    return brk.join(lines).encode("cp932") + tail


def utf16(text, little):
    return text.encode("utf-16-le" if little else "utf-16-be")


def record_seeds():
    lines = file_lines()
    kana = [l[:116] + "ｱｱｱｱ" for l in lines]
    # Data records with a full-width payer name, between records of single bytes.
    wide_name = "ヤマダ\u3000タロウ".ljust(30)
    named = file_lines(3)
    named[1] = named[1][:50] + wide_name + named[1][80:]
    named[3] = named[3][:50] + wide_name + named[3][80:]
    seeds = {
        "cp932-crlf": cp932(lines),
        "cp932-lf-final-break": cp932(file_lines(2), "\n", b"\n"),
        "cp932-cr": cp932(lines, "\r", b"\r"),
        "cp932-kanji": cp932([lines[0], lines[1][:110] + "亜唖娃阿哀愛挨姶逢葵", lines[2], lines[3]]),
        "cp932-full-width-names": cp932(named),
        "cp932-nul-tail": cp932(lines, "\r\n", b"\r\n\0\0junk"),
        "cp932-eof-mark": cp932(lines, "\r\n", b"\r\n\x1a"),
        "cp932-lone-lead-byte": cp932(lines[:3] + [lines[3][:119]], "\r\n", b"\x82"),
        "cp932-wrong-lengths": cp932([lines[0], lines[1][:119], lines[2] + "X", lines[3]]),
        "cp932-empty-lines": b"\r\n" * 20,
        "utf8-mark": b"\xef\xbb\xbf" + "\n".join(kana).encode("utf-8"),
        "utf8-outside-bmp": b"\xef\xbb\xbf" + "\r\n".join([lines[0], lines[1][:118] + "😀"] + lines[2:]).encode("utf-8"),
        "utf8-full-width-names": b"\xef\xbb\xbf" + "\r\n".join(named).encode("utf-8"),
        "utf8-malformed": b"\xef\xbb\xbf" + "\r\n".join(lines).encode("utf-8") + b"\xc0\x80",
        "utf8-encoded-surrogate": b"\xef\xbb\xbf" + "\r\n".join(lines).encode("utf-8") + b"\xed\xa0\x80",
        "utf16le": b"\xff\xfe" + utf16("\r\n".join(kana), True),
        "utf16be-odd-byte": b"\xfe\xff" + utf16("\n".join(lines), False) + b"A",
        "utf16le-lone-surrogate": b"\xff\xfe" + utf16("\r\n".join(lines), True)[:-2] + b"\x00\xdc",
    }
    return seeds


def field(length, text):
    units = text.encode("utf-16-le", "surrogatepass")
    return struct.pack("<H", length) + units


def field_seeds():
    return {
        "text-inner-space": field(10, "ﾔﾏﾀﾞ ﾀﾛｳ"),
        "text-voiced-cut": field(5, "がんばる"),
        "text-voiced-one": field(1, "ダ"),
        "text-full-width": field(6, "ＡＢＣ１２３"),
        "text-kanji-then-space": field(6, "山田\u3000タロウ"),
        "text-punctuation": field(6, "（ｶ）ﾔﾏﾀﾞ"),
        "text-marks": field(10, "ー。「」、・\u309b\u3099\u309c\u309a"),
        "text-no-half-width": field(4, "ゔヶヴヰ"),
        "text-nul-inside": field(5, "AB\0CD"),
        "text-lone-surrogates": field(3, "\ud800A\udc00"),
        "text-long": field(119, ("ｶﾞﾝﾊﾞﾙ がんばる ＡＢＣ abc 1-2 " * 6)),
        "number-spaces": field(4, " 1 2"),
        "number-longer": field(4, "12345"),
        "number-empty": field(8, ""),
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, content in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    write("recordbytes", record_seeds())
    write("fieldrules", field_seeds())
