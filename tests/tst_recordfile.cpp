// Reading, framing, storing and writing record files.

#include "Cp932.h"
#include "RecordFile.h"
#include "RecordFixtures.h"
#include "RecordLayout.h"
#include "RecordStore.h"
#include "RecordWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

using fixture::bytes;
using fixture::cp932Lines;
using fixture::recordLine;
using fixture::recordLines;
using fixture::u8;
using fixture::utf16Bytes;
using fixture::Utf8Mark;

namespace {

// The reading of a file by the pure steps: decode, split, accept.
ReadResult readByPureSteps(const QByteArray &input, QStringList *lines)
{
    // The result starts with an empty error; only the decoding step can fill it, and only then is
    // the status set to Failed.
    ReadResult result;
    QString text;
    // A decoding failure returns at once, so the caller's lines stay as they were and no
    // acceptance is computed.
    if (!DecodeRecordText(input, &text, &result.error)) {
        result.status = ReadResult::Failed;
        return result;
    }
    *lines = SplitRecordLines(text);
    // Acceptance is judged on the split lines alone; the status below only maps its accepted flag
    // onto Accepted or NotAccepted.
    result.acceptance = AcceptRecordLines(*lines);
    result.status = result.acceptance.accepted ? ReadResult::Accepted : ReadResult::NotAccepted;
    return result;
}

// Builds a store cut by the layout's field lengths and appends each line as one row, so a
// single-line list gives a one-row store.
RecordStore storeOf(const RecordLayout &layout, const QStringList &lines)
{
    // The store takes the lengths, so every appended line is cut into fields of these widths.
    RecordStore store(layout.lengths);
    for (const QString &line : lines)
        store.appendRecord(line);
    return store;
}

// Writes the loaded records as the editor's save does.
bool writeLoaded(const QString &path, const LoadedRecords &records, QString *error)
{
    // Header, trailer and end are each wrapped in a one-row store of their own layout, while the
    // data store is passed as loaded.
    return WriteRecordFile(path, storeOf(headerLayout(), {records.header}), records.data,
                           storeOf(trailerLayout(), {records.trailer}), storeOf(endLayout(), {records.end}),
                           error);
}

// How the store holds a row: "compact" (single bytes), "wide" (UTF-16 slot) or "strings".
QString rowKind(const RecordStore &store, int row)
{
    // The compact check comes first; a row that is neither compact nor wide is reported as
    // strings.
    if (store.isCompactRow(row))
        return QStringLiteral("compact");
    return store.isWideRow(row) ? QStringLiteral("wide") : QStringLiteral("strings");
}

// A data record whose payer name is in full-width katakana, as typed in a spreadsheet.
QString wideNameLine(int variant = 0)
{
    // The variant's parity picks one of two full-width names; each is seven characters, including
    // an ideographic space.
    const QString name = QString::fromUtf8(variant % 2 ? "スズキ　ハナコ" : "ヤマダ　タロウ");
    // Characters 0 to 49 and 80 onward come from the plain record, and the name padded with spaces
    // fills the 30 characters between. The line therefore keeps the 120-character length, for
    // example 50 + 7 + 23 + 40.
    return recordLine(u'2', variant).left(50) + name + QString(30 - name.size(), QLatin1Char(' ')) +
           recordLine(u'2', variant).mid(80);
}

// Collects each row's text in row order, giving one string per row for comparing whole stores
// against lists of lines.
QStringList dataTexts(const RecordStore &store)
{
    QStringList texts;
    for (int row = 0; row < store.rowCount(); ++row)
        texts.append(store.recordText(row));
    return texts;
}

// Mounts a small tmpfs on dir; false when this machine does not allow it.
bool mountTmpfs(const QString &dir, const QString &options)
{
    // The program's standard streams are not read; only its exit status and exit code decide the
    // result.
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          options, QStringLiteral("tmpfs"), dir});
    // Waits at most 10 seconds. A timeout, a crash or a nonzero exit code all give false, and the
    // caller then skips the test.
    return mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
           mount.exitCode() == 0;
}

// Prefixes the options with "remount," and treats an exit code of 0 as success.
bool remount(const QString &dir, const QString &options)
{
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-o"), QStringLiteral("remount,") + options, dir}) == 0;
}

// The result is ignored, so a failed unmount does not fail the test that calls it.
void unmount(const QString &dir)
{
    QProcess::execute(QStringLiteral("umount"), {dir});
}

} // namespace

// Each slot is one Qt Test function; a slot named with "_data" supplies the table rows that the
// slot of the same name reads with QFETCH.
class TestRecordFile : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        // The piece tests build and read megabyte inputs hundreds of times: keep freed memory in
        // the process instead of returning it to the system and faulting it in again.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        // 64 << 20 is 64 MiB and 256 << 20 is 256 MiB: blocks below the first size come from the
        // heap, and the heap is trimmed only when more than the second size lies free at its top.
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }

    // --- Framing: decoding, lines, acceptance ----------------------------------------------

    void framing_data()
    {
        // The table's status column holds the ReadResult values as int, so rows can be written
        // with the short names below.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("badLine");
        QTest::addColumn<qint64>("badLength");

        const int ok = ReadResult::Accepted;
        const int no = ReadResult::NotAccepted;
        const int fail = ReadResult::Failed;
        // recordLines(1) gives four lines: header, one data record, trailer and end, taken apart
        // as h, d, t and e.
        const QStringList four = recordLines(1);
        const QString h = four.at(0), d = four.at(1), t = four.at(2), e = four.at(3);
        const QString kanji = u8("亜");

        // Four 120-character lines joined by CR LF with no final break: accepted, and -1 stands
        // for no bad line.
        QTest::newRow("four lines, CR LF") << cp932Lines(four) << ok << 4 << -1 << qint64(0);
        // With fewer than four lines there is no header, data and trailer to check, so the row
        // gives no bad line, only a rejection.
        QTest::newRow("three lines") << cp932Lines({h, t, e}) << no << 3 << -1 << qint64(0);
        QTest::newRow("final CR LF") << cp932Lines(four, "\r\n", "\r\n") << ok << 4 << -1 << qint64(0);
        // A second final CR LF makes a fifth, empty line; index 4 is reported with length 0.
        QTest::newRow("final CR LF CR LF")
            << cp932Lines(four, "\r\n", "\r\n\r\n") << no << 5 << 4 << qint64(0);
        QTest::newRow("LF breaks") << cp932Lines(four, "\n", "\n") << ok << 4 << -1 << qint64(0);
        QTest::newRow("CR breaks") << cp932Lines(four, "\r") << ok << 4 << -1 << qint64(0);
        QTest::newRow("CR breaks, final CR") << cp932Lines(four, "\r", "\r") << ok << 4 << -1 << qint64(0);
        QTest::newRow("mixed breaks")
            << cp932::encode(h + u8("\r\n") + d + u8("\n") + t + u8("\r") + e) << ok << 4 << -1 << qint64(0);
        QTest::newRow("many data records") << cp932Lines({h, d, d, d, d, t, e}) << ok << 7 << -1 << qint64(0);
        // An empty separator joins the four records into one 480-character line, counted as a
        // single line.
        QTest::newRow("no breaks, 480 characters") << cp932Lines(four, "") << no << 1 << -1 << qint64(0);
        QTest::newRow("LF CR gives an empty line")
            << cp932::encode(h + u8("\n\r") + d + u8("\n") + t + u8("\n") + e) << no << 5 << 1 << qint64(0);
        QTest::newRow("CR CR gives an empty line")
            << cp932::encode(h + u8("\r\r") + d + u8("\r") + t + u8("\r") + e) << no << 5 << 1 << qint64(0);
        // CR CR LF counts as one CR and one CR LF, so exactly one empty line appears after the
        // header.
        QTest::newRow("CR CR LF gives one empty line")
            << cp932::encode(h + u8("\r\r\n") + d + u8("\r\n") + t + u8("\r\n") + e) << no << 5 << 1
            << qint64(0);
        // The 0x1A byte after the final break forms a fifth line of length 1.
        QTest::newRow("0x1A after the final break")
            << cp932Lines(four, "\r\n", "\r\n\x1a") << no << 5 << 4 << qint64(1);
        QTest::newRow("0x1A right behind the end record")
            << cp932Lines(four, "\r\n", "\x1a") << no << 4 << 3 << qint64(121);
        // The text ends at the first NUL, so the trailing NULs add no line and the file is
        // accepted.
        QTest::newRow("NULs after the final break")
            << cp932Lines(four, "\r\n", QByteArray("\r\n\0\0\0", 5)) << ok << 4 << -1 << qint64(0);
        // A NUL right behind the end record cuts off everything after it, including the later
        // break and "junk".
        QTest::newRow("NUL ends the text behind the end record")
            << cp932Lines(four, "\r\n", QByteArray("\0\r\njunk", 7)) << ok << 4 << -1 << qint64(0);
        // A second copy of the records follows a NUL; it is never read, so the count stays at 4.
        QTest::newRow("NUL at the start of a line adds no line")
            << cp932Lines(four, "\r\n", QByteArray("\r\n\0", 3) + cp932Lines(four)) << ok << 4 << -1
            << qint64(0);
        // The NUL cuts the text inside the trailer, leaving h, d and half of t: three lines, so
        // the file is rejected.
        QTest::newRow("NUL inside the trailer")
            << cp932Lines({h, d, t.left(50) + QChar(0) + t.mid(51), e}) << no << 3 << -1 << qint64(0);
        QTest::newRow("NUL inside a data record of five lines")
            << cp932Lines({h, d, d.left(50) + QChar(0) + d.mid(51), t, e}) << no << 3 << -1 << qint64(0);
        // Lengths count characters, not bytes: 118 ASCII characters plus one kanji is 119
        // characters in 120 bytes, which is too short.
        QTest::newRow("120 bytes with a double-byte character")
            << cp932Lines({h, d.left(118) + kanji, t, e}) << no << 4 << 1 << qint64(119);
        // 119 characters plus one kanji make 120 characters in 121 bytes, which is the required
        // length.
        QTest::newRow("120 characters in 121 bytes")
            << cp932Lines({h, d.left(119) + kanji, t, e}) << ok << 4 << -1 << qint64(0);
        QTest::newRow("120 kanji in 240 bytes")
            << cp932Lines({h, QString(120, kanji.at(0)), t, e}) << ok << 4 << -1 << qint64(0);
        // Four data-kind lines are accepted, so acceptance checks line positions and lengths only,
        // not the kind character at the start.
        QTest::newRow("wrong kinds are accepted by position")
            << cp932Lines({recordLine(u'2'), recordLine(u'2'), recordLine(u'2'), recordLine(u'2')}) << ok << 4
            << -1 << qint64(0);
        QTest::newRow("119-character data record")
            << cp932Lines({h, d.left(119), t, e}) << no << 4 << 1 << qint64(119);
        QTest::newRow("121-character end record")
            << cp932Lines({h, d, t, e + u8("X")}) << no << 4 << 3 << qint64(121);
        QTest::newRow("first line wrong")
            << cp932Lines({h.left(10), d, d, t, e}) << no << 5 << 0 << qint64(10);
        // Only two lines, so no bad line is reported even though the first is short.
        QTest::newRow("two lines, first wrong") << cp932Lines({h.left(10), e}) << no << 2 << -1 << qint64(0);
        QTest::newRow("empty file") << QByteArray() << no << 0 << -1 << qint64(0);
        QTest::newRow("one break") << QByteArray("\r\n") << no << 1 << -1 << qint64(0);
        // A bare byte order mark decodes to empty text and gives zero lines.
        QTest::newRow("UTF-8 mark only") << Utf8Mark << no << 0 << -1 << qint64(0);
        QTest::newRow("UTF-16LE mark only") << bytes({0xFF, 0xFE}) << no << 0 << -1 << qint64(0);
        QTest::newRow("UTF-16BE mark only") << bytes({0xFE, 0xFF}) << no << 0 << -1 << qint64(0);
        // Two of the three mark bytes are no mark, so they are read as code page text and form one
        // line.
        QTest::newRow("half a UTF-8 mark") << bytes({0xEF, 0xBB}) << no << 1 << -1 << qint64(0);
        // A two-byte pair 85 40 is appended to a 119-character record and must decode to one
        // character, making 120.
        QTest::newRow("unassigned code page pair becomes one character")
            << cp932Lines({h, d.left(119), t, e})
                   .replace(cp932::encode(d.left(119)), cp932::encode(d.left(119)) + bytes({0x85, 0x40}))
            << ok << 4 << -1 << qint64(0);
        // A lead byte with no trail byte still counts as one character, and the CR LF after it
        // still breaks the line.
        QTest::newRow("lone lead byte before CR LF")
            << cp932Lines({h, d.left(119), t, e})
                   .replace(cp932::encode(d.left(119)), cp932::encode(d.left(119)) + bytes({0x82}))
            << ok << 4 << -1 << qint64(0);

        // Four U+FF71 characters replace the last four of header and data, giving lines that
        // differ between UTF-8 and code page readings.
        const QString kana = QString(4, QChar(0xFF71));
        const QStringList kanaLines = {h.left(116) + kana, d.left(116) + kana, t, e};
        QTest::newRow("UTF-8 with mark, kana lines")
            << Utf8Mark + kanaLines.join(u8("\r\n")).toUtf8() << ok << 4 << -1 << qint64(0);
        // Without a mark the UTF-8 bytes are decoded as code page 932, so the header's length
        // becomes the size of that decoding rather than 120.
        QTest::newRow("UTF-8 without mark read as code page")
            << kanaLines.join(u8("\r\n")).toUtf8() << no << 4 << 0
            << qint64(cp932::decode((h.left(116) + kana).toUtf8()).size());
        // The emoji takes two UTF-16 units, so 118 plus 2 makes the 120 that the length check
        // wants.
        QTest::newRow("UTF-8 outside the BMP counts as two")
            << Utf8Mark + QStringList{h, d.left(118) + u8("😀"), t, e}.join(u8("\n")).toUtf8() << ok << 4 << -1
            << qint64(0);
        const QByteArray utf8File = Utf8Mark + four.join(u8("\r\n")).toUtf8();
        const QByteArray middle = d.toUtf8();
        // Inserts the junk bytes 60 bytes into the data record's UTF-8 text, leaving the rest of
        // the file valid.
        auto broken = [&](const QByteArray &junk) {
            return QByteArray(utf8File).replace(middle, middle.left(60) + junk + middle.mid(60));
        };
        QTest::newRow("UTF-8 stray continuation byte")
            << broken(bytes({0x80})) << fail << 0 << -1 << qint64(0);
        QTest::newRow("UTF-8 overlong NUL") << broken(bytes({0xC0, 0x80})) << fail << 0 << -1 << qint64(0);
        QTest::newRow("UTF-8 overlong three bytes")
            << broken(bytes({0xE0, 0x80, 0xAF})) << fail << 0 << -1 << qint64(0);
        QTest::newRow("UTF-8 encoded surrogate")
            << broken(bytes({0xED, 0xA0, 0x80})) << fail << 0 << -1 << qint64(0);
        QTest::newRow("UTF-8 above U+10FFFF")
            << broken(bytes({0xF4, 0x90, 0x80, 0x80})) << fail << 0 << -1 << qint64(0);
        QTest::newRow("UTF-8 byte 0xFF") << broken(bytes({0xFF})) << fail << 0 << -1 << qint64(0);
        QTest::newRow("UTF-8 sequence cut by ASCII")
            << broken(bytes({0xE3, 0x81})) << fail << 0 << -1 << qint64(0);
        // A sequence cut off by the end of input is a decoding failure like any malformed sequence
        // within the text.
        QTest::newRow("UTF-8 truncated at the end")
            << utf8File + bytes({0xE3, 0x81}) << fail << 0 << -1 << qint64(0);
        // Malformed bytes behind a NUL still fail, so validation covers the whole input and not
        // only the text before the NUL.
        QTest::newRow("UTF-8 malformed behind a NUL")
            << utf8File + QByteArray("\r\n\0", 3) + bytes({0x80}) << fail << 0 << -1 << qint64(0);
        // The file also has a wrong line, but the decoding failure takes precedence over
        // rejection.
        QTest::newRow("UTF-8 malformed behind a wrong line")
            << Utf8Mark + QStringList{h.left(3), d, t, e, e}.join(u8("\n")).toUtf8() + bytes({0xC1, 0xBF})
            << fail << 0 << -1 << qint64(0);
        // U+FFFF is a noncharacter but well-formed UTF-8, so it decodes and fills the 120th place.
        QTest::newRow("UTF-8 noncharacter U+FFFF is valid")
            << Utf8Mark + QStringList{h, d.left(119) + QChar(0xFFFF), t, e}.join(u8("\n")).toUtf8() << ok << 4
            << -1 << qint64(0);

        QTest::newRow("UTF-16LE") << bytes({0xFF, 0xFE}) + utf16Bytes(kanaLines.join(u8("\r\n")), true) << ok
                                  << 4 << -1 << qint64(0);
        QTest::newRow("UTF-16BE") << bytes({0xFE, 0xFF}) + utf16Bytes(kanaLines.join(u8("\n")), false) << ok
                                  << 4 << -1 << qint64(0);
        // An odd trailing byte that cannot form a UTF-16 unit is dropped without error.
        QTest::newRow("UTF-16 odd last byte ignored")
            << bytes({0xFF, 0xFE}) + utf16Bytes(four.join(u8("\r\n")), true) + bytes({0x41}) << ok << 4 << -1
            << qint64(0);
        // A lone low surrogate is kept as one unit and counts toward the 120.
        QTest::newRow("UTF-16 lone surrogates taken as they are")
            << bytes({0xFF, 0xFE}) +
                   utf16Bytes(QStringList{h, d.left(119) + QChar(0xDC00), t, e}.join(u8("\r")), true)
            << ok << 4 << -1 << qint64(0);
        // As in code page text, a UTF-16 NUL ends the text, so the break and the "X" after it are
        // ignored.
        QTest::newRow("UTF-16 NUL ends the text")
            << bytes({0xFF, 0xFE}) + utf16Bytes(four.join(u8("\r\n")) + QChar(0) + u8("\r\nX"), true) << ok
            << 4 << -1 << qint64(0);
    }

    void framing()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(int, lineCount);
        QFETCH(int, badLine);
        QFETCH(qint64, badLength);

        // The pure steps give the outcome of the table ...
        QStringList lines;
        // The pure path over the whole input is the reference; the piecewise readers below must
        // agree with it.
        const ReadResult pure = readByPureSteps(input, &lines);
        QCOMPARE(int(pure.status), status);
        // For failed inputs only the error text is fixed; acceptance fields are not checked then.
        if (status == ReadResult::Failed) {
            QCOMPARE(pure.error, EncodingErrorText());
        } else {
            QCOMPARE(pure.acceptance.lineCount, lineCount);
            QCOMPARE(pure.acceptance.badLine, badLine);
            QCOMPARE(pure.acceptance.badLength, badLength);
        }

        // ... and so do the piecewise readers, over bytes and over a file.
        QTemporaryDir dir;
        // The same bytes are written to a file so that the file reader can be compared with the
        // byte reader.
        const QString path = dir.filePath(QStringLiteral("input.txt"));
        QVERIFY(fixture::write(path, input));
        for (const bool fromFile : {false, true}) {
            LoadedRecords records;
            // A marker value shows whether a rejected or failed read leaves the output records as
            // they were.
            records.header = QStringLiteral("untouched");
            const ReadResult read =
                fromFile ? ReadRecordFile(path, &records) : ParseRecordBytes(input, &records);
            QCOMPARE(int(read.status), status);
            QCOMPARE(read.error, pure.error);
            QCOMPARE(read.acceptance.accepted, pure.acceptance.accepted);
            QCOMPARE(read.acceptance.badLine, badLine);
            QCOMPARE(read.acceptance.badLength, badLength);
            // Line counts are compared only for short inputs and accepted files; for rejected
            // files of four or more lines the table's count is not required of these readers.
            if (lineCount < 4 || status == ReadResult::Accepted)
                QCOMPARE(read.acceptance.lineCount, lineCount);
            if (status != ReadResult::Accepted) {
                QCOMPARE(records.header, QStringLiteral("untouched"));
                QCOMPARE(records.data.rowCount(), 0);
                continue;
            }
            // Lines are taken by position, unchanged.
            QCOMPARE(records.header, lines.first());
            // By position, the trailer is the second-to-last line and the end record is the last;
            // everything between them and the header is data.
            QCOMPARE(records.trailer, lines.at(lines.size() - 2));
            QCOMPARE(records.end, lines.last());
            QCOMPARE(dataTexts(records.data), lines.mid(1, lines.size() - 3));
            for (int row = 0; row < records.data.rowCount(); ++row)
                QCOMPARE(records.data.cells(row), CutRecordLine(lines.at(row + 1), dataLayout().lengths));
        }
        // A null output pointer makes the read only check the file; its status must still match
        // the table.
        const ReadResult checked = ReadRecordFile(path, nullptr);
        QCOMPARE(int(checked.status), status);
    }

    // Lines, characters and breaks split over the pieces the readers work in agree with the
    // pure steps wherever the split falls.
    void pieceBoundaries_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("code page, CR LF") << QStringLiteral("cp932") << u8("\r\n");
        QTest::newRow("code page, CR") << QStringLiteral("cp932") << u8("\r");
        QTest::newRow("UTF-8, CR LF") << QStringLiteral("utf8") << u8("\r\n");
        QTest::newRow("UTF-16LE, CR LF") << QStringLiteral("utf16") << u8("\r\n");
    }

    void pieceBoundaries()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, lineBreak);
        // Data records mixing one- and two-byte characters (in UTF-8 also three and four bytes).
        QString data = recordLine(u'2').left(100) + u8("亜唖娃阿哀愛挨姶逢葵茜穐悪握渥旭葦芦鯵梓");
        // The last five kanji are swapped for é, an emoji taking two units, and two half-width
        // kana, keeping 120 units while adding two-, three- and four-byte UTF-8 sequences.
        if (encoding != QLatin1String("cp932"))
            data = data.left(115) + u8("é😀ｱｲ");
        // 100 ASCII characters plus 20 kanji make the record length, which confirms RecordLength
        // is 120.
        QCOMPARE(data.size(), RecordLength);
        auto encoded = [&](const QString &text) {
            if (encoding == QLatin1String("cp932"))
                return cp932::encode(text);
            if (encoding == QLatin1String("utf8"))
                return text.toUtf8();
            return utf16Bytes(text, true);
        };
        const QByteArray mark = encoding == QLatin1String("utf8")    ? Utf8Mark
                                : encoding == QLatin1String("utf16") ? bytes({0xFF, 0xFE})
                                                                     : QByteArray();
        // The other break is one unit longer or shorter: LF against CR LF, or CR LF against CR.
        const QString otherBreak = lineBreak.size() == 2 ? u8("\n") : u8("\r\n");
        const QByteArray plain = encoded(recordLine(u'2'));
        // (1 << 20) / 120 is 8738 data records, enough to carry the input past the 1 MiB offset.
        const int records = (1 << 20) / 120;
        for (int shift = 0; shift < 145; ++shift) {
            // The first shift breaks differ in length from the others by one unit, so the end of
            // the first piece falls one unit further into the records with each run. Records
            // near it hold the mixed characters; every fifth run has a wrong record there.
            QByteArray input = mark + encoded(recordLine(u'1'));
            for (int i = 0; i < records; ++i) {
                input += encoded(i < shift ? otherBreak : lineBreak);
                // Distance in bytes between the input built so far and the 1 MiB offset, where the
                // mixed records are placed.
                const qsizetype distance = qAbs(input.size() - (1 << 20));
                // Records more than 600 bytes from that offset are plain, which keeps the mixed
                // ones close to it.
                if (distance > 600)
                    input += plain;
                else if (shift % 5 == 4 && distance < 200)
                    input += encoded(data.left(90));
                else
                    input += encoded(data);
            }
            // The trailer and end records follow, each followed by a break, so the input ends with
            // a final break.
            input += encoded(lineBreak + recordLine(u'8') + lineBreak + recordLine(u'9') + lineBreak);

            QStringList lines;
            const ReadResult pure = readByPureSteps(input, &lines);
            LoadedRecords records_;
            const ReadResult read = ParseRecordBytes(input, &records_);
            QCOMPARE(int(read.status), int(pure.status));
            QCOMPARE(read.acceptance.badLine, pure.acceptance.badLine);
            QCOMPARE(read.acceptance.badLength, pure.acceptance.badLength);
            // Beyond agreeing with the pure steps, the status is pinned to the run: rejected
            // exactly when shift % 5 is 4.
            QCOMPARE(int(read.status),
                     shift % 5 == 4 ? int(ReadResult::NotAccepted) : int(ReadResult::Accepted));
            if (read.status != ReadResult::Accepted)
                continue;
            QCOMPARE(records_.header, recordLine(u'1'));
            // The data rows must be exactly the 8738 lines after the header.
            QCOMPARE(dataTexts(records_.data), lines.mid(1, records));
            QCOMPARE(records_.end, recordLine(u'9'));
        }
    }

    // A line longer than a piece is counted to its end without being kept.
    void longLines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("badLine");
        QTest::addColumn<qint64>("badLength");
        // 3 << 20 is 3 MiB, so this line is longer than any piece the readers keep.
        const QByteArray longAscii(3 << 20, 'A');
        // One 'A' followed by 0x88 bytes, so the lead bytes pair up into double-byte characters
        // after it.
        const QByteArray longKanji = QByteArray(3 << 20, char(0x88)).replace(0, 1, "A"); // 'A' then 88 88 ...
        const QByteArray four = cp932Lines(recordLines(1), "\r\n", "\r\n");
        QTest::newRow("one long line") << longAscii << 1 << -1 << qint64(0);
        // The long first line is the bad line, and its full 3 MiB length is reported even though
        // it was not kept.
        QTest::newRow("long first line, then four") << longAscii + "\r\n" + four << 4 << 0 << qint64(3 << 20);
        // The long line is 'A' plus 3145727 bytes of 0x88: 1572863 pairs and one lone lead byte,
        // giving 1 + 1572863 + 1 = 1572865 characters.
        QTest::newRow("long double-byte line") << four + longKanji + "\r\n" + four << 5 << 4
                                               << qint64(1 + ((3 << 20) - 1) / 2 + ((3 << 20) - 1) % 2);
        QTest::newRow("long UTF-8 line")
            << Utf8Mark + recordLines(1).join(u8("\r\n")).toUtf8() + "\r\n" + QByteArray(3 << 20, 'x') << 5
            << 4 << qint64(3 << 20);
        // In UTF-16 the 3M 'x' characters form a single line, so there is no bad line to report.
        QTest::newRow("long UTF-16 line")
            << bytes({0xFF, 0xFE}) + utf16Bytes(QString(3 << 20, QLatin1Char('x')), true) << 1 << -1
            << qint64(0);
    }

    void longLines()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, lineCount);
        QFETCH(int, badLine);
        QFETCH(qint64, badLength);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        QVERIFY(fixture::write(path, input));
        // Both readers run with a null output, so only the counts come back and nothing is stored.
        for (const ReadResult &read : {ParseRecordBytes(input, nullptr), ReadRecordFile(path, nullptr)}) {
            QCOMPARE(int(read.status), int(ReadResult::NotAccepted));
            QCOMPARE(read.acceptance.lineCount, lineCount);
            QCOMPARE(read.acceptance.badLine, badLine);
            QCOMPARE(read.acceptance.badLength, badLength);
        }
    }

    void detectEncoding_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("markLength");
        QTest::newRow("UTF-8 mark") << Utf8Mark + "A" << int(TextEncoding::Utf8) << 3;
        QTest::newRow("UTF-16LE mark") << bytes({0xFF, 0xFE, 0x41, 0x00}) << int(TextEncoding::Utf16LE) << 2;
        QTest::newRow("UTF-16BE mark") << bytes({0xFE, 0xFF}) << int(TextEncoding::Utf16BE) << 2;
        QTest::newRow("no mark") << QByteArray("1234") << int(TextEncoding::Cp932) << 0;
        // EF BB alone is not the full three-byte mark, so code page 932 is assumed and no mark
        // length is counted.
        QTest::newRow("half a UTF-8 mark") << bytes({0xEF, 0xBB, 0x41}) << int(TextEncoding::Cp932) << 0;
        QTest::newRow("empty") << QByteArray() << int(TextEncoding::Cp932) << 0;
    }

    void detectEncoding()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, encoding);
        QFETCH(int, markLength);
        // Starts at -1 so the test sees that DetectEncoding writes the mark length, including 0,
        // on every row.
        int mark = -1;
        QCOMPARE(int(DetectEncoding(input, &mark)), encoding);
        QCOMPARE(mark, markLength);
    }

    void cutRecordLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        // The cells are cut by widths 1, 2 and 5 with no trimming, so spaces stay at both ends.
        QTest::newRow("untrimmed") << u8("1 2  ab ") << QStringList{u8("1"), u8(" 2"), u8("  ab ")};
        // A line shorter than the widths gives short or empty trailing cells, not padded ones.
        QTest::newRow("short line") << u8("1 2") << QStringList{u8("1"), u8(" 2"), QString()};
        QTest::newRow("empty line") << QString() << QStringList{QString(), QString(), QString()};
    }

    void cutRecordLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        // The result always has one cell per width, even for an empty line.
        QCOMPARE(CutRecordLine(line, {1, 2, 5}), cells);
    }

    // --- Reading errors ---------------------------------------------------------------------

    void openErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing file")
            << QStringLiteral("missing") << u8("指定されたファイルが見つかりません");
        QTest::newRow("missing folder")
            << QStringLiteral("missing-folder") << u8("指定されたパスが見つかりません");
        QTest::newRow("folder") << QStringLiteral("folder") << u8("アクセスが拒否されました");
        QTest::newRow("FIFO, at once") << QStringLiteral("fifo") << u8("アクセスが拒否されました");
        QTest::newRow("device") << QStringLiteral("device") << u8("アクセスが拒否されました");
        QTest::newRow("dangling link")
            << QStringLiteral("dangling") << u8("指定されたファイルが見つかりません");
    }

    void openErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, description);
        QTemporaryDir dir;
        QString path = dir.filePath(kind);
        // Each kind builds a different path that cannot be opened as a record file; "missing"
        // needs no setup at all.
        if (kind == QLatin1String("missing-folder"))
            path = dir.filePath(QStringLiteral("no/such/file.txt"));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(kind));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
        LoadedRecords records;
        const ReadResult read = ReadRecordFile(path, &records);
        QCOMPARE(int(read.status), int(ReadResult::Failed));
        // The error text embeds the path as passed and the description chosen for the failure
        // kind.
        QCOMPARE(read.error, u8("ファイル %1 は開けません。 %2 ").arg(path, description));
    }

    void openErrorShowsFullPath()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The relative path below is resolved against the temporary folder as working directory.
        QVERIFY(QDir::setCurrent(dir.path()));
        const ReadResult read = ReadRecordFile(QStringLiteral("./sub/../absent.txt"), nullptr);
        // The working directory is restored before the comparison, so a failed check does not
        // leave it changed.
        QDir::setCurrent(previous);
        // The "./sub/.." part is resolved away and the folder is given in canonical form, even
        // though "sub" does not exist.
        QCOMPARE(read.error, u8("ファイル %1/absent.txt は開けません。 指定されたファイルが見つかりません ")
                                 .arg(QDir(dir.path()).canonicalPath()));
    }

    // --- The compact store --------------------------------------------------------------------

    void storeRows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("kind");
        const QString compact = QStringLiteral("compact");
        const QString wide = QStringLiteral("wide");
        const QString strings = QStringLiteral("strings");
        // Every character of a plain record has a single-byte code, so the row is compact.
        QTest::newRow("bank characters") << recordLine(u'2') << compact;
        QTest::newRow("single bytes beyond the bank set")
            << recordLine(u'2').left(117) + QChar(0x7F) + QChar(0x80) + QChar(0xF8F0) << compact;
        QTest::newRow("kanji") << recordLine(u'2').left(119) + u8("亜") << wide;
        QTest::newRow("full-width name") << wideNameLine() << wide;
        QTest::newRow("substitute character") << recordLine(u'2').left(119) + QChar(0x30FB) << wide;
        // A character without a code-page code cannot be kept as a single byte, so the row goes to
        // the wide slot.
        QTest::newRow("character without a code") << recordLine(u'2').left(119) + u8("¥") << wide;
        QTest::newRow("surrogate pair") << recordLine(u'2').left(118) + u8("😀") << wide;
        QTest::newRow("lone surrogate") << recordLine(u'2').left(119) + QChar(0xDC00) << wide;
        // A line whose length is not the record length is kept as strings, whatever its
        // characters.
        QTest::newRow("short line") << recordLine(u'2').left(100) << strings;
        QTest::newRow("short wide line") << wideNameLine().left(100) << strings;
        QTest::newRow("long line") << recordLine(u'2') + u8("X") << strings;
    }

    void storeRows()
    {
        QFETCH(QString, line);
        QFETCH(QString, kind);
        const QList<int> lengths = dataLayout().lengths;
        RecordStore store(lengths);
        // A first row is added so that the tested line sits at row 1 rather than row 0.
        store.appendRecord(recordLine(u'2', 1));
        store.appendRecord(line);
        QCOMPARE(store.rowCount(), 2);
        QCOMPARE(rowKind(store, 1), kind);
        const QStringList cells = CutRecordLine(line, lengths);
        QCOMPARE(store.cells(1), cells);
        for (int c = 0; c < store.columnCount(); ++c) {
            QCOMPARE(store.cell(1, c), cells.at(c));
            // Compared in place: equal only to the whole cell.
            QVERIFY(store.cellEquals(1, c, cells.at(c)));
            // A longer text that starts with the cell must not compare equal, so the comparison
            // checks the length too.
            QVERIFY(!store.cellEquals(1, c, cells.at(c) + u8("X")));
            if (!cells.at(c).isEmpty())
                QVERIFY(!store.cellEquals(1, c, QString(cells.at(c)).replace(0, 1, QChar(0x3042))));
        }
        // The inserted empty row compares equal only to an empty string.
        store.insertRow(2);
        QVERIFY(store.cellEquals(2, 0, QString()));
        QVERIFY(!store.cellEquals(2, 0, u8("2")));
        // A long line's record text is its first RecordLength characters; the extra "X" is
        // dropped.
        QCOMPARE(store.recordText(1), line.left(RecordLength));
        QByteArray encoded;
        store.appendEncodedRecord(1, encoded);
        // Encoding also takes only the first RecordLength characters, in code page 932.
        QCOMPARE(encoded, cp932::encode(line.left(RecordLength)));
        // setRecord over another row gives the same.
        store.setRecord(0, line);
        QCOMPARE(rowKind(store, 0), kind);
        QCOMPARE(store.cells(0), cells);
    }

    // Every UTF-16 unit is kept exactly, in the single-byte pool when code page 932 has a single
    // byte that reads back as it, else in the wide pool.
    void everyUnitIsKept()
    {
        // One-character records under a single width of 1, one row for each of the 65536 UTF-16
        // units.
        RecordStore store({1});
        for (int u = 0; u < 0x10000; ++u)
            store.appendRecord(QString(QChar(u)));
        QByteArray encoded;
        for (int u = 0; u < 0x10000; ++u) {
            const QString text = QString(QChar(u));
            const QByteArray code = cp932::encode(text);
            // A unit counts as single when its encoding is one byte that decodes back to the same
            // unit.
            const bool single = code.size() == 1 && cp932::decode(code) == text;
            // QFAIL with the code point in hex replaces QCOMPARE so that a failure names the unit.
            if (store.isCompactRow(u) != single || store.isWideRow(u) == single)
                QFAIL(qPrintable(QStringLiteral("U+%1 kept as %2").arg(u, 4, 16).arg(rowKind(store, u))));
            if (store.cell(u, 0) != text || store.recordText(u) != text)
                QFAIL(qPrintable(QStringLiteral("U+%1 reads back differently").arg(u, 4, 16)));
            encoded.resize(0);
            store.appendEncodedRecord(u, encoded);
            if (encoded != code)
                QFAIL(qPrintable(QStringLiteral("U+%1 encodes differently").arg(u, 4, 16)));
        }
    }

    // A code page 932 line with a double-byte code, or a lead byte without its trail, goes to the
    // wide pool straight from the reader: the store itself decides the same for its text.
    void doubleByteCodesAreWide()
    {
        QList<QByteArray> lines{cp932::encode(recordLine(u'1'))};
        const QByteArray start = cp932::encode(recordLine(u'2').left(119));
        // Only bytes the code page calls lead bytes are tried; other bytes in 0x81 to 0xFC are
        // skipped.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!cp932::isLeadByte(uchar(lead)))
                continue;
            // A 119-character start plus one lead byte, whose missing trail is taken to be the CR
            // of the following break.
            lines.append(start + char(lead)); // the CR behind it is no trail byte
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                // Trail bytes run from 0x40 to 0xFC with 0x7F left out, and each pair is the 120th
                // character of its own line.
                if (trail != 0x7F)
                    lines.append(start + char(lead) + char(trail));
            }
        }
        lines << cp932::encode(recordLine(u'8')) << cp932::encode(recordLine(u'9'));
        LoadedRecords records;
        // Header, data lines, trailer and end joined by CR LF must be accepted as one file.
        QCOMPARE(int(ParseRecordBytes(lines.join("\r\n"), &records).status), int(ReadResult::Accepted));
        // A second store fed the decoded texts must make the same wide choice as the reader did
        // from the bytes.
        RecordStore byText(dataLayout().lengths);
        for (int row = 0; row < records.data.rowCount(); ++row) {
            const QString text = records.data.recordText(row);
            byText.appendRecord(text);
            // The failure message gives the last two bytes of the source line in hex to identify
            // the code.
            if (!records.data.isWideRow(row) || !byText.isWideRow(row))
                QFAIL(qPrintable(QStringLiteral("line %1 (%2) is not wide")
                                     .arg(row + 1)
                                     .arg(QString::fromLatin1(lines.at(row + 1).right(2).toHex()))));
            if (text != cp932::decode(lines.at(row + 1)))
                QFAIL(qPrintable(QStringLiteral("line %1 reads back differently").arg(row + 1)));
        }
    }

    void singleByteRecords()
    {
        RecordStore store(dataLayout().lengths);
        const QByteArray bytes = cp932::encode(recordLine(u'2'));
        // Takes a pointer to the encoded bytes of a 120-character single-byte record and stores it
        // as a compact row.
        store.appendSingleByteRecord(bytes.constData());
        QVERIFY(store.isCompactRow(0));
        QCOMPARE(store.recordText(0), recordLine(u'2'));
        QByteArray encoded;
        store.appendEncodedRecord(0, encoded);
        QCOMPARE(encoded, bytes);
    }

    // A cell set in a compact or a wide row: the row moves between the pools as its characters
    // demand, and to strings only for a cell whose length is not its field's.
    void setCell_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        const QString compact = QStringLiteral("compact");
        const QString wide = QStringLiteral("wide");
        const QString strings = QStringLiteral("strings");
        const QString narrowLine = recordLine(u'2', 1);
        const QString wideLine = wideNameLine(1);
        const QString wideName = u8("タナカ　イチロウ") + QString(22, QLatin1Char(' '));
        // 30 U+FF71 characters fill field 8 at its width; they have single-byte codes, so the row
        // stays compact.
        QTest::newRow("same length, single bytes: in place")
            << narrowLine << 8 << QString(30, QChar(0xFF71)) << compact;
        // One kanji and 14 spaces fill field 2's 15 places, so the row moves to the wide slot.
        QTest::newRow("same length, kanji: wide")
            << narrowLine << 2 << u8("亜") + QString(14, QLatin1Char(' ')) << wide;
        QTest::newRow("full-width name: wide") << narrowLine << 8 << wideName << wide;
        // "12" is shorter than field 9, so the row becomes strings.
        QTest::newRow("shorter: strings") << narrowLine << 9 << u8("12") << strings;
        // Field 0 is one character wide, so "22" is longer and the row becomes strings.
        QTest::newRow("longer: strings") << narrowLine << 0 << u8("22") << strings;
        QTest::newRow("empty: strings") << narrowLine << 13 << QString() << strings;
        QTest::newRow("lower-case letters stay")
            << narrowLine << 11 << QString(20, QLatin1Char('a')) << compact;
        // Replacing the only full-width cell of a wide row with single-byte characters moves the
        // row back to compact.
        QTest::newRow("wide row, half-width name: compact")
            << wideLine << 8 << QString(30, QChar(0xFF71)) << compact;
        QTest::newRow("wide row, other full-width name") << wideLine << 8 << wideName << wide;
        QTest::newRow("wide row, amount") << wideLine << 9 << u8("0000000012") << wide;
        // The emoji's two units plus '1' fill field 3's three units, so the row stays wide.
        QTest::newRow("wide row, surrogate pair") << wideLine << 3 << u8("😀") + QLatin1Char('1') << wide;
        QTest::newRow("wide row, shorter: strings") << wideLine << 8 << u8("ヤマダ") << strings;
        QTest::newRow("wide row, longer: strings") << wideLine << 13 << QString(9, QChar(0x4E9C)) << strings;
    }

    void setCell()
    {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        RecordStore store(dataLayout().lengths);
        // Rows 0 and 2 are compact and wide neighbours around the changed row 1.
        store.appendRecord(recordLine(u'2', 0));
        store.appendRecord(line);
        store.appendRecord(wideNameLine(2));
        // The expected cells are the row's cells with only the set column replaced.
        QStringList expected = store.cells(1);
        expected[column] = text;
        store.setCell(1, column, text);
        QCOMPARE(rowKind(store, 1), kind);
        QCOMPARE(store.cells(1), expected);
        QCOMPARE(store.cell(1, column), text);
        // The record text is the cells joined with nothing between them, in field order.
        QCOMPARE(store.recordText(1), expected.join(QString()));
        QByteArray encoded;
        store.appendEncodedRecord(1, encoded);
        QCOMPARE(encoded, cp932::encode(expected.join(QString())));
        // Neighbours keep their records.
        QCOMPARE(store.recordText(0), recordLine(u'2', 0));
        QCOMPARE(store.recordText(2), wideNameLine(2));
        QCOMPARE(rowKind(store, 0), QStringLiteral("compact"));
        QCOMPARE(rowKind(store, 2), QStringLiteral("wide"));
        // Setting the old text back gives the row as it was loaded, in its pool.
        store.setCell(1, column, CutRecordLine(line, dataLayout().lengths).at(column));
        QCOMPARE(store.recordText(1), line);
        QCOMPARE(rowKind(store, 1),
                 line == recordLine(u'2', 1) ? QStringLiteral("compact") : QStringLiteral("wide"));
    }

    void explicitRowBecomesCompactAgain_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("kind");
        QTest::newRow("single bytes") << recordLine(u'2') << QStringLiteral("compact");
        QTest::newRow("full-width name") << wideNameLine() << QStringLiteral("wide");
    }

    void explicitRowBecomesCompactAgain()
    {
        QFETCH(QString, line);
        QFETCH(QString, kind);
        RecordStore store(dataLayout().lengths);
        store.appendRecord(line);
        QCOMPARE(rowKind(store, 0), kind);
        // Field 9, then field 8, are first made short so the row becomes strings, and then set
        // back.
        for (const int column : {9, 8}) {
            const QString original = store.cell(0, column);
            store.setCell(0, column, u8("12"));
            QCOMPARE(rowKind(store, 0), QStringLiteral("strings"));
            QCOMPARE(store.cell(0, column), u8("12"));
            store.setCell(0, column, original);
            // Once every cell has its field's length again, the row returns from strings to its
            // pool.
            QCOMPARE(rowKind(store, 0), kind);
            QCOMPARE(store.recordText(0), line);
        }
    }

    void growWithEmptyRows()
    {
        RecordStore store(dataLayout().lengths);
        store.appendRecord(recordLine(u'2'));
        // Growing the store adds rows 1 to 3, each empty with all cells empty.
        store.setRowCount(4);
        QCOMPARE(store.rowCount(), 4);
        QCOMPARE(store.cells(3), QStringList(dataLayout().fieldCount()));
        QCOMPARE(store.recordText(3), QString());
        QByteArray encoded;
        store.appendEncodedRecord(3, encoded);
        // An empty row adds no bytes when encoded.
        QVERIFY(encoded.isEmpty());
        // Filling an empty row cell by cell with its blank record makes it compact.
        const QStringList blank = dataLayout().blankRecord();
        for (int c = 0; c < blank.size(); ++c) {
            // The row stays uncompact until its last cell is set, because only then do all fields
            // have their lengths.
            QVERIFY(!store.isCompactRow(2));
            store.setCell(2, c, blank.at(c));
        }
        QVERIFY(store.isCompactRow(2));
        QCOMPARE(store.cells(2), blank);
        // Shrinking drops rows from the end, leaving row 0 unchanged.
        store.setRowCount(1);
        QCOMPARE(store.rowCount(), 1);
        QCOMPARE(store.recordText(0), recordLine(u'2'));
    }

    void removeRows_data()
    {
        // Each entry is an index into the rows as they are after the removals before it.
        QTest::addColumn<QList<int>>("removals");
        QTest::newRow("first") << QList<int>{0};
        QTest::newRow("last") << QList<int>{5};
        // Removing index 2 twice takes out the rows that were at places 2 and 3.
        QTest::newRow("middle twice") << QList<int>{2, 2};
        // Six removals at index 0 empty the store completely.
        QTest::newRow("all from the top") << QList<int>{0, 0, 0, 0, 0, 0};
    }

    void removeRows()
    {
        QFETCH(QList<int>, removals);
        RecordStore store(dataLayout().lengths);
        QStringList expected;
        for (int i = 0; i < 6; ++i) {
            // Compact, wide and string rows take turns.
            const QString line = i % 3 == 0   ? recordLine(u'2', i)
                                 : i % 3 == 1 ? wideNameLine(i)
                                              : recordLine(u'2', i).left(100);
            store.appendRecord(line);
            expected.append(line);
        }
        for (const int row : removals) {
            store.removeRow(row);
            // The expected list is changed in step, so the texts must stay in the same order.
            expected.removeAt(row);
        }
        QCOMPARE(dataTexts(store), expected);
        // Freed places are used again by new rows.
        store.appendRecord(recordLine(u'2', 9));
        store.appendRecord(wideNameLine(9));
        expected << recordLine(u'2', 9) << wideNameLine(9);
        QCOMPARE(dataTexts(store), expected);
        // Squeezing may move storage but must not change any row's text or kind.
        store.squeeze();
        QCOMPARE(dataTexts(store), expected);
        QCOMPARE(rowKind(store, store.rowCount() - 1), QStringLiteral("wide"));
        QCOMPARE(rowKind(store, store.rowCount() - 2), QStringLiteral("compact"));
    }

    // Empty rows inserted between rows of every kind, then filled and removed again.
    void insertRows()
    {
        RecordStore store(dataLayout().lengths);
        const QStringList lines{recordLine(u'2', 0), wideNameLine(1), recordLine(u'2', 2).left(50)};
        for (const QString &line : lines)
            store.appendRecord(line);
        // Inserting from the highest index down keeps each index on its original row: 3 is the
        // end, then 2, 1 and 0.
        store.insertRow(3);
        store.insertRow(2);
        store.insertRow(1);
        store.insertRow(0);
        // The result has seven rows, empty rows alternating with the three originals.
        QCOMPARE(dataTexts(store), (QStringList{QString(), lines.at(0), QString(), lines.at(1), QString(),
                                                lines.at(2), QString()}));
        // Row 4 is one of the inserted rows, so all its cells are empty.
        QCOMPARE(store.cells(4), QStringList(dataLayout().fieldCount()));
        // Filled cell by cell, an inserted row joins the pool its characters need.
        const QStringList wideCells = CutRecordLine(wideNameLine(7), dataLayout().lengths);
        for (int c = 0; c < wideCells.size(); ++c)
            store.setCell(2, c, wideCells.at(c));
        QCOMPARE(rowKind(store, 2), QStringLiteral("wide"));
        QCOMPARE(store.recordText(2), wideNameLine(7));
        // Removing 3 and then 0 takes out the original wide line and the first empty row, leaving
        // five rows.
        store.removeRow(3);
        store.removeRow(0);
        QCOMPARE(dataTexts(store),
                 (QStringList{lines.at(0), wideNameLine(7), QString(), lines.at(2), QString()}));
        QByteArray encoded;
        for (int row = 0; row < store.rowCount(); ++row)
            store.appendEncodedRecord(row, encoded);
        // Empty rows encode to nothing and rows are not separated, so the bytes are just the three
        // records in order.
        QCOMPARE(encoded, cp932::encode(lines.at(0) + wideNameLine(7) + lines.at(2)));
        // Cutting the rows back releases the wide slots; new wide rows take their places.
        store.setRowCount(1);
        store.appendRecord(wideNameLine(8));
        store.squeeze();
        QCOMPARE(dataTexts(store), (QStringList{lines.at(0), wideNameLine(8)}));
        QCOMPARE(rowKind(store, 1), QStringLiteral("wide"));
    }

    void memoryIsGivenBack()
    {
        RecordStore store(dataLayout().lengths);
        const QByteArray bytes = cp932::encode(recordLine(u'2'));
        for (int i = 0; i < 100000; ++i)
            store.appendSingleByteRecord(bytes.constData());
        // A short line adds one strings row next to the compact rows.
        store.appendRecord(recordLine(u'2').left(10));
        QVERIFY(store.allocatedBytes() >= 100000 * RecordLength);

        // Replacing a large store by a small one leaves the memory with the other store.
        RecordStore small(dataLayout().lengths);
        small.appendRecord(recordLine(u'2'));
        // swap exchanges the whole contents, so the memory follows the large store's rows into
        // "small".
        store.swap(small);
        QVERIFY(store.allocatedBytes() < 4096);
        QVERIFY(small.allocatedBytes() >= 100000 * RecordLength);
        // clear both removes the rows and frees their memory, down to less than 4096 bytes.
        small.clear();
        QCOMPARE(small.rowCount(), 0);
        QVERIFY(small.allocatedBytes() < 4096);

        // Removing most rows and squeezing gives their memory back.
        for (int i = 0; i < 1000; ++i)
            small.appendSingleByteRecord(bytes.constData());
        QVERIFY(small.allocatedBytes() >= 1000 * RecordLength);
        for (int i = 0; i < 990; ++i)
            small.removeRow(0);
        small.squeeze();
        QCOMPARE(small.rowCount(), 10);
        QVERIFY(small.allocatedBytes() < 4096);
        QCOMPARE(small.recordText(9), recordLine(u'2'));
    }

    void wideMemoryIsGivenBack()
    {
        RecordStore store(dataLayout().lengths);
        for (int i = 0; i < 1000; ++i)
            store.appendRecord(wideNameLine(i));
        // Wide rows hold two bytes per unit, so 1000 rows need at least 1000 × 120 × 2 = 240000
        // bytes.
        QVERIFY(store.allocatedBytes() >= 1000 * RecordLength * 2);
        for (int i = 0; i < 990; ++i)
            store.removeRow(0);
        store.squeeze();
        QCOMPARE(store.rowCount(), 10);
        QVERIFY(store.allocatedBytes() < 4096);
        // The last 10 rows are the ones from 990 to 999, so row 9 holds wideNameLine(999).
        QCOMPARE(store.recordText(9), wideNameLine(999));
        QVERIFY(store.isWideRow(9));
    }

    // Files of records with full-width names, and UTF-8 files, load into the pools: no row is
    // kept as strings, no pool keeps more room than its rows take, and saving gives code page 932.
    void readBatchKinds_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("kind");

        QStringList narrow{recordLine(u'1')};
        QStringList wide{recordLine(u'1')};
        QStringList mixed{recordLine(u'1')};
        for (int i = 0; i < 1000; ++i) {
            narrow.append(recordLine(u'2', i));
            wide.append(wideNameLine(i));
            // i % 3 is 0 for 334 of the 1000 rows, and only those get full-width names.
            mixed.append(i % 3 ? recordLine(u'2', i) : wideNameLine(i));
        }
        for (QStringList *lines : {&narrow, &wide, &mixed})
            *lines << recordLine(u'8') << recordLine(u'9');
        const auto utf8 = [](const QStringList &lines) { return Utf8Mark + lines.join(u8("\r\n")).toUtf8(); };
        QTest::newRow("code page, full-width names") << cp932Lines(wide) << wide << QStringLiteral("wide");
        // An empty kind means the rows mix, so only the per-row check below applies.
        QTest::newRow("code page, some full-width names") << cp932Lines(mixed) << mixed << QString();
        QTest::newRow("UTF-8 with mark, half-width names")
            << utf8(narrow) << narrow << QStringLiteral("compact");
        QTest::newRow("UTF-8 with mark, full-width names") << utf8(wide) << wide << QStringLiteral("wide");
        QTest::newRow("UTF-16LE, full-width names")
            << bytes({0xFF, 0xFE}) + utf16Bytes(wide.join(u8("\n")), true) << wide << QStringLiteral("wide");
    }

    void readBatchKinds()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, lines);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("batch.txt"));
        QVERIFY(fixture::write(path, input));
        LoadedRecords records;
        QCOMPARE(int(ReadRecordFile(path, &records).status), int(ReadResult::Accepted));
        // The check-only read must accept the same file.
        QCOMPARE(int(ReadRecordFile(path, nullptr).status), int(ReadResult::Accepted));
        QCOMPARE(records.header, lines.first());
        QCOMPARE(records.trailer, lines.at(lines.size() - 2));
        QCOMPARE(records.end, lines.last());
        const RecordStore &data = records.data;
        QCOMPARE(dataTexts(data), lines.mid(1, lines.size() - 3));
        qsizetype wideRows = 0;
        for (int row = 0; row < data.rowCount(); ++row) {
            const QString &line = lines.at(row + 1);
            // A row counts as wide when its name contains the ideographic space U+3000 that both
            // full-width names carry.
            const bool wide = line.contains(QChar(0x3000));
            QCOMPARE(rowKind(data, row), wide ? QStringLiteral("wide") : QStringLiteral("compact"));
            if (!kind.isEmpty())
                QCOMPARE(rowKind(data, row), kind);
            QCOMPARE(data.cells(row), CutRecordLine(line, dataLayout().lengths));
            wideRows += wide;
        }
        const qsizetype rows = data.rowCount();
        // Expected room: 120 bytes per compact row, 240 per wide row and 4 per row. For 1000 wide
        // rows that is 244000, so the bound is 244000 + 30500 + 4096.
        const qsizetype held = (rows - wideRows) * RecordLength + wideRows * RecordLength * 2 + rows * 4;
        QVERIFY2(data.allocatedBytes() < held + held / 8 + 4096,
                 qPrintable(QStringLiteral("%1 bytes held for %2").arg(data.allocatedBytes()).arg(held)));
        // Building the bytes from the loaded parts gives code page 932 joined by CR LF, whatever
        // encoding was read.
        QCOMPARE(BuildRecordBytes(storeOf(headerLayout(), {records.header}), data,
                                  storeOf(trailerLayout(), {records.trailer}),
                                  storeOf(endLayout(), {records.end})),
                 cp932Lines(lines));
    }

    // --- Writing ---------------------------------------------------------------------------

    void oneDataRecordIs486Bytes()
    {
        // Each part is a single row of its layout's blank record.
        const RecordStore header = storeOf(headerLayout(), {headerLayout().blankRecord().join(QString())});
        const RecordStore data = storeOf(dataLayout(), {dataLayout().blankRecord().join(QString())});
        const RecordStore trailer = storeOf(trailerLayout(), {trailerLayout().blankRecord().join(QString())});
        const RecordStore end = storeOf(endLayout(), {endLayout().blankRecord().join(QString())});
        const QByteArray built = BuildRecordBytes(header, data, trailer, end);
        // Four 120-byte records and three CR LF breaks: 480 + 6 = 486, with no final break.
        QCOMPARE(built.size(), 486);
        QCOMPARE(built, cp932Lines({header.recordText(0), data.recordText(0), trailer.recordText(0),
                                    end.recordText(0)}));
        // The last byte is the end record's trailing space, which shows that no break follows it.
        QCOMPARE(built.back(), ' ');

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("blank.txt"));
        QString error;
        // The written file must hold exactly the built bytes.
        QVERIFY(WriteRecordFile(path, header, data, trailer, end, &error));
        QCOMPARE(fixture::read(path), built);
    }

    void saveAfterLoad_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("saved");
        const QStringList lines{recordLine(u'1'), recordLine(u'2', 1), recordLine(u'2', 2), recordLine(u'8'),
                                recordLine(u'9')};
        // Every input form below must be saved as these bytes: CR LF between lines and no final
        // break.
        const QByteArray expected = cp932Lines(lines);
        QTest::newRow("CR LF with final break") << cp932Lines(lines, "\r\n", "\r\n") << expected;
        QTest::newRow("CR LF") << expected << expected;
        QTest::newRow("LF") << cp932Lines(lines, "\n") << expected;
        QTest::newRow("CR") << cp932Lines(lines, "\r", "\r") << expected;
        QTest::newRow("UTF-8 with mark") << Utf8Mark + lines.join(u8("\n")).toUtf8() << expected;
        QTest::newRow("UTF-16LE") << bytes({0xFF, 0xFE}) + utf16Bytes(lines.join(u8("\r\n")), true)
                                  << expected;
        QTest::newRow("UTF-16BE") << bytes({0xFE, 0xFF}) + utf16Bytes(lines.join(u8("\r\n")), false)
                                  << expected;
        // The data record ends in a kanji and ¥, and the end record ends in an emoji taking two
        // units.
        const QStringList odd{recordLine(u'1'), recordLine(u'2').left(118) + u8("亜¥"), recordLine(u'8'),
                              recordLine(u'9').left(118) + u8("😀")};
        QTest::newRow("kanji takes two bytes, a missing character one ?")
            << Utf8Mark + odd.join(u8("\r\n")).toUtf8()
            << cp932Lines({recordLine(u'1'), recordLine(u'2').left(118), recordLine(u'8'),
                           recordLine(u'9').left(118)})
                   .replace(cp932::encode(recordLine(u'2').left(118)),
                            cp932::encode(recordLine(u'2').left(118)) + bytes({0x88, 0x9F, '?'}))
                   .append("??");
    }

    void saveAfterLoad()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        QVERIFY(fixture::write(in, input));
        LoadedRecords records;
        QCOMPARE(int(ReadRecordFile(in, &records).status), int(ReadResult::Accepted));
        QString error;
        // On failure the error text is shown as the check's message.
        QVERIFY2(writeLoaded(out, records, &error), qPrintable(error));
        QCOMPARE(fixture::read(out), saved);

        // Loading the saved file gives the same records again.
        LoadedRecords again;
        QCOMPARE(int(ReadRecordFile(out, &again).status), int(ReadResult::Accepted));
        // The headers are compared by their code page bytes, the form in which they are saved.
        QCOMPARE(cp932::encode(again.header), cp932::encode(records.header));
        QCOMPARE(dataTexts(again.data).size(), records.data.rowCount());
        // Rebuilding from the reloaded parts must give the saved bytes again, so a second save
        // changes nothing.
        QCOMPARE(BuildRecordBytes(storeOf(headerLayout(), {again.header}), again.data,
                                  storeOf(trailerLayout(), {again.trailer}),
                                  storeOf(endLayout(), {again.end})),
                 saved);
    }

    void saveKeepsPermissionsAndLinks()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.txt"));
        const QString link = dir.filePath(QStringLiteral("link.txt"));
        QVERIFY(fixture::write(target, "old"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        // The save goes through a symbolic link to a file with mode 0640.
        QVERIFY(QFile::link(target, link));
        LoadedRecords records;
        QCOMPARE(int(ParseRecordBytes(cp932Lines(recordLines(1)), &records).status),
                 int(ReadResult::Accepted));
        QString error;
        QVERIFY2(writeLoaded(link, records, &error), qPrintable(error));
        // The link is still a link after the save, so the target was written and the link was not
        // replaced.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fixture::read(target), cp932Lines(recordLines(1)));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        // Only the permission bits are compared, and the original 0640 is kept.
        QCOMPARE(int(st.st_mode & 07777), 0640);
        // Exactly the target and the link remain, so the save leaves no other file in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }

    void saveErrorTexts_data()
    {
        QTest::addColumn<int>("errnoValue");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOENT") << ENOENT << u8("指定されたファイルが見つかりません");
        QTest::newRow("EMFILE") << EMFILE << u8("開かれたファイルが多すぎます。");
        QTest::newRow("ENFILE") << ENFILE << u8("開かれたファイルが多すぎます。");
        QTest::newRow("EACCES") << EACCES << u8("ファイルへのアクセスが拒否されました");
        QTest::newRow("EPERM") << EPERM << u8("ファイルへのアクセスが拒否されました");
        // Read-only file systems and both permission errors share one text.
        QTest::newRow("EROFS") << EROFS << u8("ファイルへのアクセスが拒否されました");
        QTest::newRow("ENOTDIR") << ENOTDIR << u8("ファイル名が無効です");
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << u8("ファイル名が無効です");
        // ENOSPC and EDQUOT give the same text.
        QTest::newRow("ENOSPC") << ENOSPC << u8("I/O エラー 112");
        QTest::newRow("EDQUOT") << EDQUOT << u8("I/O エラー 112");
        QTest::newRow("EBUSY") << EBUSY << u8("I/O エラー 32");
        // EIO has no text of its own, so its own number follows the prefix.
        QTest::newRow("EIO") << EIO << u8("I/O エラー %1").arg(EIO);
    }

    void saveErrorTexts()
    {
        QFETCH(int, errnoValue);
        QFETCH(QString, text);
        QCOMPARE(SaveErrorText(errnoValue), text);
    }

    // A save that fails leaves the old file byte for byte and no stray file behind.
    void failedSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("read-only target")
            << QStringLiteral("read-only") << u8("ファイルへのアクセスが拒否されました");
        QTest::newRow("target is a folder")
            << QStringLiteral("folder") << u8("ファイルへのアクセスが拒否されました");
        QTest::newRow("target is a FIFO")
            << QStringLiteral("fifo") << u8("ファイルへのアクセスが拒否されました");
        QTest::newRow("missing folder") << QStringLiteral("missing-folder") << u8("ファイル名が無効です");
        QTest::newRow("disk full") << QStringLiteral("disk-full") << u8("I/O エラー 112");
        QTest::newRow("read-only file system")
            << QStringLiteral("read-only-fs") << u8("ファイルへのアクセスが拒否されました");
    }

    void failedSave()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString folder = dir.path();
        // Only these two kinds need a tmpfs of their own: one to fill and one to remount
        // read-only.
        const bool mounted = kind == QLatin1String("disk-full") || kind == QLatin1String("read-only-fs");
        if (mounted) {
            folder = dir.filePath(QStringLiteral("mnt"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("mnt")));
            // If the mount is refused the test skips; no guard exists yet and nothing is mounted
            // to undo.
            if (!mountTmpfs(folder, QStringLiteral("size=64k")))
                QSKIP("mounting a small tmpfs is not permitted here");
        }
        // The guard unmounts on every exit after this point, including the skip below and failed
        // checks.
        auto cleanup = qScopeGuard([&] {
            if (mounted)
                unmount(folder);
        });
        QString target = folder + QStringLiteral("/old.txt");
        const QByteArray old = cp932Lines(recordLines(1));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(folder).mkdir(QStringLiteral("old.txt")));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        } else if (kind == QLatin1String("missing-folder")) {
            // The target's folder does not exist, so the save cannot create its file.
            target = folder + QStringLiteral("/gone/old.txt");
        } else {
            QVERIFY(fixture::write(target, old));
        }
        // Mode 0444 removes write permission from the old file.
        if (kind == QLatin1String("read-only"))
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        if (kind == QLatin1String("read-only-fs") && !remount(folder, QStringLiteral("ro")))
            QSKIP("remounting read-only is not permitted here");
        // The listing before the save is compared afterwards, to show that nothing was added or
        // removed.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        // 1000 data records do not fit into 64 KiB.
        RecordStore data(dataLayout().lengths);
        // The disk-full case uses 1000 records, about 122000 bytes, more than the 64 KiB tmpfs
        // holds; every other case uses one.
        for (int i = 0; i < (kind == QLatin1String("disk-full") ? 1000 : 1); ++i)
            data.appendRecord(recordLine(u'2', i));
        QString message;
        QVERIFY(!WriteRecordFile(target, storeOf(headerLayout(), {recordLine(u'1')}), data,
                                 storeOf(trailerLayout(), {recordLine(u'8')}),
                                 storeOf(endLayout(), {recordLine(u'9')}), &message));
        // The message is the text chosen for the failure kind, as in saveErrorTexts.
        QCOMPARE(message, error);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        // Only a regular-file target is read back; it must still hold the old records.
        if (QFileInfo(target).isFile())
            QCOMPARE(fixture::read(target), old);
    }
};

// QTEST_APPLESS_MAIN runs the slots without making a QApplication, since none of them needs one.
QTEST_APPLESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
