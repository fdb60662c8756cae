// The code page 932 codec against a reference made by glibc's iconv (tests/data/cp932-reference.txt),
// byte by byte, code by code and character by character.

#include "Cp932.h"
#include "RecordFixtures.h"

#include <QFile>
#include <QHash>
#include <QTest>

using namespace velmora;

using fixture::bytes;

namespace {

// Holds the reference parsed once: the characters for single bytes and double-byte codes, and the
// chosen code for characters that several codes decode to.
struct Reference
{
    QHash<int, char16_t> singles; // byte -> character
    QHash<int, char16_t> doubles; // lead << 8 | trail -> character
    // The int is a whole code: below 0x100 it is one byte, otherwise the lead byte in the high
    // eight bits and the trail byte in the low eight.
    QHash<char16_t, int> written; // character with several codes -> the code written
};

// Reads the reference file on first use and hands every later caller the same tables. An
// unreadable file ends the test run through qFatal.
const Reference &reference()
{
    // A function-local static, so the file is parsed once, on the first call, however many tests
    // ask for it.
    static const Reference ref = [] {
        Reference r;
        QFile file(QStringLiteral(VELMORA_TEST_DATA "/cp932-reference.txt"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the code page 932 reference");
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> parts = line.split(' ');
            // A line starting with W holds a character and the code written for it. Otherwise a
            // first field of exactly two characters is a byte and any other length is a
            // double-byte code. All numbers are parsed as hexadecimal, and a repeated key keeps
            // the last line's value.
            if (parts.at(0) == "W")
                r.written.insert(char16_t(parts.at(1).toInt(nullptr, 16)), parts.at(2).toInt(nullptr, 16));
            else if (parts.at(0).size() == 2)
                r.singles.insert(parts.at(0).toInt(nullptr, 16), char16_t(parts.at(1).toInt(nullptr, 16)));
            else
                r.doubles.insert(parts.at(0).toInt(nullptr, 16), char16_t(parts.at(1).toInt(nullptr, 16)));
        }
        return r;
    }();
    return ref;
}

// The trail range leaves out 0x7F and everything below 0x40 and above 0xFC. So 0x82 followed by
// 0x7F is not a pair: the lead becomes a substitute and 0x7F is read alone.
bool isTrail(int b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Builds a string from raw UTF-16 units, so rows can hold a NUL, a lone surrogate or a code point
// written as a number.
QString units(std::initializer_list<char16_t> values)
{
    QString result;
    for (const char16_t v : values)
        result.append(QChar(v));
    return result;
}

// Writes each unit as four lowercase hex digits separated by spaces, so 'A' followed by U+4E9C
// becomes "0041 4e9c". Failure messages then show exact units rather than glyphs that may not
// print.
QString hex(QStringView text)
{
    QStringList parts;
    for (const QChar c : text)
        parts.append(QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestCp932 : public QObject
{
    Q_OBJECT

  private slots:
    // There are 60 lead bytes: 0x81–0x9F gives 31 and 0xE0–0xFC gives 29. That leaves 256 - 60 =
    // 196 bytes that stand alone.
    void referenceIsComplete()
    {
        // 196 single bytes (every byte that is not a lead byte) and the 9,604 double-byte codes.
        QCOMPARE(reference().singles.size(), 256 - 60);
        QCOMPARE(reference().doubles.size(), 9604);
    }

    void leadBytes()
    {
        for (int b = 0; b < 256; ++b)
            QCOMPARE(cp932::isLeadByte(uchar(b)), (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
    }

    // Each byte is decoded on its own, so a lead byte has no trail and must come out as the
    // substitute; decodeSingle has to agree with decode for all 256 bytes, including the lead
    // bytes.
    void everySingleByte()
    {
        for (int b = 0; b < 256; ++b) {
            const QString text = cp932::decode(bytes({b}));
            const char16_t expected =
                cp932::isLeadByte(uchar(b)) ? cp932::Substitute : reference().singles.value(b);
            QVERIFY2(text == QString(QChar(expected)), qPrintable(QStringLiteral("byte %1").arg(b, 2, 16)));
            QCOMPARE(cp932::decodeSingle(uchar(b)), expected);
        }
    }

    // Decodes all 60 × 256 = 15,360 pairs of a lead byte and any second byte. Each pair must give
    // a character from the reference, a single substitute, or a substitute followed by the second
    // byte read alone.
    void everyDoubleByteCode()
    {
        int assigned = 0;
        // Bytes 0xA0–0xDF fall inside this loop but are not lead bytes, so they are skipped.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!cp932::isLeadByte(uchar(lead)))
                continue;
            for (int trail = 0; trail < 256; ++trail) {
                const QString text = cp932::decode(bytes({lead, trail}));
                const int code = (lead << 8) | trail;
                QString expected;
                if (!isTrail(trail)) // the lead byte stands alone, the next byte is read on its own
                    expected = QString(QChar(cp932::Substitute)) + QChar(reference().singles.value(trail));
                else if (reference().doubles.contains(code))
                    expected = QChar(reference().doubles.value(code)), ++assigned;
                else
                    expected = QChar(cp932::Substitute);
                QVERIFY2(text == expected, qPrintable(QStringLiteral("code %1: %2, expected %3")
                                                          .arg(code, 4, 16)
                                                          .arg(hex(text), hex(expected))));
            }
        }
        // Only pairs with a valid trail and a reference entry are counted. Reaching 9,604 proves
        // that each reference code lies inside the trail range and is reached by the loop.
        QCOMPARE(assigned, 9604);
    }

    void everyBmpUnit()
    {
        // What each UTF-16 unit is written as: its only code, the reference's choice among several,
        // or "?" when no code has it.
        QHash<char16_t, int> codeOf;
        // Single-byte codes go in first, and the double-byte loop below only fills characters that
        // are still missing. A character with both kinds of code therefore keeps its single byte.
        for (auto it = reference().singles.cbegin(); it != reference().singles.cend(); ++it)
            codeOf.insert(it.value(), it.key());
        for (auto it = reference().doubles.cbegin(); it != reference().doubles.cend(); ++it) {
            if (!codeOf.contains(it.value()))
                codeOf.insert(it.value(), it.key());
        }
        // QHash iteration order is unspecified, so which double-byte code was picked for a shared
        // character is arbitrary. The reference's explicit choices replace that pick here.
        for (auto it = reference().written.cbegin(); it != reference().written.cend(); ++it)
            codeOf.insert(it.key(), it.value());

        int encodable = 0;
        // Covers every unit from 0 to 0xFFFF, surrogates included. Since no code maps to a
        // surrogate, each one must come out as the unencodable byte.
        for (int u = 0; u <= 0xFFFF; ++u) {
            const QString text{QChar(char16_t(u))};
            const QByteArray written = cp932::encode(text);
            const auto found = codeOf.constFind(char16_t(u));
            QByteArray expected;
            if (found == codeOf.cend())
                expected = QByteArray(1, cp932::Unencodable);
            else if (*found < 0x100)
                expected = QByteArray(1, char(*found));
            else
                expected = bytes({*found >> 8, *found & 0xFF});
            QVERIFY2(written == expected, qPrintable(QStringLiteral("U+%1: %2, expected %3")
                                                         .arg(u, 4, 16, QLatin1Char('0'))
                                                         .arg(QString::fromLatin1(written.toHex()),
                                                              QString::fromLatin1(expected.toHex()))));
            // encodeSingle gives the byte for a character written as one byte, and -1 both for
            // double-byte characters and for characters with no code.
            QCOMPARE(cp932::encodeSingle(char16_t(u)),
                     found != codeOf.cend() && *found < 0x100 ? *found : -1);
            // Only encodable units are decoded back, and the bytes must return exactly the unit
            // that was written.
            if (found != codeOf.cend()) {
                ++encodable;
                QCOMPARE(cp932::decode(written), text);
            }
        }
        // 196 + 9,604 = 9,800 codes, and 398 of them decode to a character that is written with
        // another code, which leaves 9,402 encodable units.
        QCOMPARE(encodable, 196 + 9604 - 398); // codes that are only read write another code
    }

    void decodeSequences_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << QString();
        // Backslash, tilde, 0x1A and 0x7F are passed through as the same ASCII units.
        QTest::newRow("ascii, backslash and tilde unchanged")
            << QByteArray("a\\~\x1a\x7f") << QStringLiteral("a\\~\x1a\x7f");
        QTest::newRow("half-width katakana") << bytes({0xB1, 0xDF}) << units({0xFF71, 0xFF9F});
        QTest::newRow("kanji between ascii") << bytes({'A', 0x88, 0x9F, 'B'}) << units({'A', 0x4E9C, 'B'});
        // A lead byte at the end of the input becomes the substitute, which these rows expect as
        // U+30FB.
        QTest::newRow("lone lead at end") << bytes({'A', 0x82}) << units({'A', 0x30FB});
        // CR, LF and NUL are outside the trail range, so the lead byte before them becomes one
        // substitute and the byte after it is kept.
        QTest::newRow("lead before CR keeps the CR")
            << bytes({0x82, '\r', '\n'}) << units({0x30FB, '\r', '\n'});
        QTest::newRow("lead before LF keeps the LF") << bytes({0x82, '\n'}) << units({0x30FB, '\n'});
        QTest::newRow("lead before NUL keeps the NUL")
            << bytes({0x82, 0x00, 'A'}) << units({0x30FB, 0x0000, 'A'});
        QTest::newRow("lead before a byte above the trail range")
            << bytes({0x82, 0xFD}) << units({0x30FB, 0xF8F1});
        // 0x81 is both a lead byte and a valid trail, so the first two bytes form one pair and the
        // final 0x40 is read alone as '@'.
        QTest::newRow("lead takes a lead as trail") << bytes({0x81, 0x81, 0x40}) << units({0xFF1D, '@'});
        // A pair inside the trail range that has no character is consumed whole, so one substitute
        // replaces both bytes and 'A' follows.
        QTest::newRow("unassigned pair is one substitute")
            << bytes({0x85, 0x40, 'A'}) << units({0x30FB, 'A'});
        QTest::newRow("user-defined area") << bytes({0xF0, 0x40}) << units({0xE000});
        // Bytes 0x80, 0xA0 and 0xFD–0xFF decode to the units listed, not to substitutes.
        QTest::newRow("windows single bytes")
            << bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}) << units({0x0080, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3});
    }

    // Compares hex renderings so a mismatch prints the units of both strings.
    void decodeSequences()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(hex(cp932::decode(input)), hex(expected));
    }

    void encodeTexts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("bank characters")
            << QString::fromUtf8("ｱｲｳ 09AZ") << bytes({0xB1, 0xB2, 0xB3, ' ', '0', '9', 'A', 'Z'});
        QTest::newRow("kanji") << QString::fromUtf8("亜") << bytes({0x88, 0x9F});
        // For a character that several codes decode to, the row fixes which code the encoder
        // writes.
        QTest::newRow("NEC row 13 over IBM extension") << QString::fromUtf8("∵") << bytes({0x81, 0xE6});
        QTest::newRow("IBM extension over NEC-selected") << QString::fromUtf8("纊") << bytes({0xFA, 0x5C});
        QTest::newRow("yen sign has no code") << QString::fromUtf8("¥") << QByteArray("?");
        // A lone high surrogate is written as the unencodable byte, and the 'A' after it is kept.
        QTest::newRow("lone high surrogate") << units({0xD800, 'A'}) << QByteArray("?A");
        // The emoji is a surrogate pair, and each of its two units becomes its own "?". Encoding
        // goes unit by unit, so two question marks appear.
        QTest::newRow("each half of a pair") << QString::fromUtf8("a😀b") << QByteArray("a??b");
        QTest::newRow("NUL") << units({0x0000}) << QByteArray(1, '\0');
    }

    // encodeAppend must add the same bytes after what the array already holds, so the leading "x"
    // survives.
    void encodeTexts()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(cp932::encode(input).toHex(' '), expected.toHex(' '));
        QByteArray appended("x");
        cp932::encodeAppend(input, appended);
        QCOMPARE(appended, QByteArray("x") + expected);
    }
};

QTEST_APPLESS_MAIN(TestCp932)
#include "tst_cp932.moc"
