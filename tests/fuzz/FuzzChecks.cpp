/*
 * Checks the record reader and the field rules against reference steps, and returns the first
 * disagreement as text or an empty string when everything agrees. checkRecordBytes decodes, splits
 * and accepts the input once by the pure steps. It then reads the same bytes with ParseRecordBytes
 * at several piece sizes, comparing status, acceptance counts and the kept records with that one
 * outcome. Kept records are also rebuilt into bytes by BuildRecordBytes and compared with the
 * encoded lines. checkFieldRules takes a field length and a UTF-16 text from the input, then holds
 * HiraganaToKatakana, ConvertFieldText and ConvertFieldNumber to per-unit, step-by-step and
 * stability expectations.
 */
#include "FuzzChecks.h"

#include "../TextRuleSteps.h"
#include "Cp932.h"
#include "FieldNumber.h"
#include "RecordFile.h"
#include "RecordWriter.h"
#include "RecordLayout.h"
#include "RecordStore.h"
#include "U_CharConverter.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

using namespace velmora;

namespace fuzzchecks {

namespace {

// The outcome of the pure steps over the whole input.
struct PureRead
{
    // When decoded is false only error is set; text, lines and acceptance keep their defaults.
    bool decoded = false;
    QString error;
    QString text;
    QStringList lines;
    Acceptance acceptance;
};

PureRead readByPureSteps(QByteArrayView input)
{
    PureRead pure;
    // Splitting and acceptance run only on decoded text, so a decoding failure leaves lines empty.
    pure.decoded = DecodeRecordText(input, &pure.text, &pure.error);
    if (pure.decoded) {
        pure.lines = SplitRecordLines(pure.text);
        pure.acceptance = AcceptRecordLines(pure.lines);
    }
    return pure;
}

// Wraps one stored record line in a store cut by its layout's lengths, so that BuildRecordBytes
// can take the header, trailer and end record like the data.
RecordStore storeOf(const RecordLayout &layout, const QString &line)
{
    RecordStore store(layout.lengths);
    store.appendRecord(line);
    return store;
}

QString describe(const ReadResult &read)
{
    // The status is printed as its integer value, which is also how the expected status is named
    // in the failure messages.
    return QStringLiteral("status %1, error \"%2\", lines %3, bad line %4 of length %5")
        .arg(int(read.status))
        .arg(read.error)
        .arg(read.acceptance.lineCount)
        .arg(read.acceptance.badLine)
        .arg(read.acceptance.badLength);
}

// One piecewise read against the pure steps. records is non-null when the read kept the records.
QString compareRead(const QString &how, const ReadResult &read, const LoadedRecords *records,
                    const PureRead &pure)
{
    const auto failure = [&] { return how + QStringLiteral(": ") + describe(read) + QStringLiteral(": "); };
    // Set as the header before each keeping read; it still being there shows the read never wrote
    // the header.
    const QString untouched = QStringLiteral("untouched");
    // When the pure decoder fails, its error must be the encoding error, and the piecewise read
    // must fail with the same text.
    if (!pure.decoded) {
        if (pure.error != EncodingErrorText())
            return failure() + QStringLiteral("the pure decoder failed with \"%1\"").arg(pure.error);
        if (read.status != ReadResult::Failed || read.error != EncodingErrorText())
            return failure() + QStringLiteral("the pure decoder reports malformed UTF-8");
    } else {
        const Acceptance &expected = pure.acceptance;
        const Acceptance &got = read.acceptance;
        // The read must reach the status the pure acceptance implies, and after successful
        // decoding it must carry no error text.
        const ReadResult::Status status = expected.accepted ? ReadResult::Accepted : ReadResult::NotAccepted;
        if (read.status != status || !read.error.isEmpty())
            return failure() + QStringLiteral("the pure steps give status %1").arg(int(status));
        if (got.accepted != expected.accepted || got.badLine != expected.badLine ||
            got.badLength != expected.badLength)
            return failure() + QStringLiteral("the pure steps give bad line %1 of length %2")
                                   .arg(expected.badLine)
                                   .arg(expected.badLength);
        // After a wrong line the readers count only until a fourth line has been seen.
        const int lineCount = expected.badLine < 0 ? expected.lineCount : std::max(expected.badLine + 1, 4);
        // For example, a bad line at index 1 expects max(2, 4) = 4 counted lines, and one at index
        // 6 expects 7.
        if (got.lineCount != lineCount)
            return failure() + QStringLiteral("expected %1 lines").arg(lineCount);
    }
    // A check-only read keeps nothing, so only its status and counts are compared.
    if (!records)
        return QString();
    // A read that was not accepted must leave the marker header in place and add no data rows.
    if (read.status != ReadResult::Accepted) {
        if (records->header != untouched || records->data.rowCount() != 0)
            return failure() + QStringLiteral("a file that was not accepted changed the records");
        return QString();
    }

    // Lines go by position: first the header, last the end record, the one before the trailer.
    const QStringList &lines = pure.lines;
    const qsizetype n = lines.size();
    if (records->header != lines.first() || records->trailer != lines.at(n - 2) ||
        records->end != lines.last())
        return failure() + QStringLiteral("header, trailer or end record differ from their lines");
    // Data rows are the lines between the header and the trailer; for example, 5 lines give 2 data
    // rows.
    if (records->data.rowCount() != n - 3)
        return failure() + QStringLiteral("%1 data rows for %2 lines").arg(records->data.rowCount()).arg(n);
    for (int row = 0; row < records->data.rowCount(); ++row) {
        const QString &line = lines.at(row + 1);
        if (records->data.recordText(row) != line)
            return failure() + QStringLiteral("data row %1 differs from its line").arg(row);
        if (records->data.cells(row) != CutRecordLine(line, dataLayout().lengths))
            return failure() + QStringLiteral("data row %1 is cut differently").arg(row);
        // Every cell has its field's length, so the row lies in one of the pools.
        if (!records->data.isCompactRow(row) && !records->data.isWideRow(row))
            return failure() + QStringLiteral("data row %1 is kept as strings").arg(row);
    }
    // The single records are kept as whole strings; cutting each by its layout and joining again
    // must lose or add nothing.
    const QList<QPair<const RecordLayout *, QString>> singleRecords{{&headerLayout(), records->header},
                                                                    {&trailerLayout(), records->trailer},
                                                                    {&endLayout(), records->end}};
    for (const auto &[layout, line] : singleRecords) {
        if (CutRecordLine(line, layout->lengths).join(QString()) != line)
            return failure() + QStringLiteral("the cells of a record do not make up its line");
    }

    // The writer gives back the lines in code page 932 with CR LF between them.
    const QByteArray built =
        BuildRecordBytes(storeOf(headerLayout(), records->header), records->data,
                         storeOf(trailerLayout(), records->trailer), storeOf(endLayout(), records->end));
    // The lines are joined with CR LF between them and none after the last, matching what the
    // writer is expected to build.
    if (built != cp932::encode(lines.join(QStringLiteral("\r\n"))))
        return failure() + QStringLiteral("the built bytes differ from the encoded lines");
    return QString();
}

QString codes(const QString &text)
{
    // Each UTF-16 unit becomes four hex digits, for example "A" gives 0041, so that control and
    // unprintable units show in failure messages.
    QStringList units;
    for (const QChar c : text)
        units.append(QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')));
    return units.join(QLatin1Char(' '));
}

} // namespace

QString checkRecordBytes(QByteArrayView input)
{
    // One pure outcome serves as the reference for every piece size below.
    const PureRead pure = readByPureSteps(input);
    // After a UTF-8 mark, Qt's own strict UTF-8 decoder is the reference for what is malformed.
    if (input.startsWith("\xEF\xBB\xBF")) {
        // The mark is sliced off before decoding; ConvertInitialBom makes a second mark after it
        // come out as a character instead of being dropped.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = utf8.decode(input.sliced(3));
        // Equality here means disagreement: Qt finds an error while DecodeRecordText succeeded, or
        // the other way round.
        if (utf8.hasError() == pure.decoded)
            return QStringLiteral("Qt's UTF-8 decoder says %1, DecodeRecordText says %2")
                .arg(utf8.hasError() ? QStringLiteral("malformed") : QStringLiteral("valid"),
                     pure.decoded ? QStringLiteral("valid") : QStringLiteral("malformed"));
        if (pure.decoded && text != pure.text)
            return QStringLiteral("Qt's UTF-8 decoder gives a different text");
    }
    // Whole, then in pieces that split marks, characters, line breaks and records.
    for (const qsizetype piece : {ReadPieceSize, qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5),
                                  qsizetype(119), qsizetype(121), qsizetype(241)}) {
        const QString how = QStringLiteral("pieces of %1 bytes").arg(piece);
        LoadedRecords records;
        // The marker lets compareRead tell whether a read that was not accepted touched the
        // records.
        records.header = QStringLiteral("untouched");
        const ReadResult kept = ParseRecordBytes(input, &records, piece);
        if (const QString failure = compareRead(how, kept, &records, pure); !failure.isEmpty())
            return failure;
        // The check-only read, which passes no records, runs only for the full piece size and for
        // single bytes.
        if (piece == ReadPieceSize || piece == 1) {
            const ReadResult checked = ParseRecordBytes(input, nullptr, piece);
            if (const QString failure =
                    compareRead(how + QStringLiteral(", check only"), checked, nullptr, pure);
                !failure.isEmpty())
                return failure;
        }
    }
    return QString();
}

QString checkFieldRules(QByteArrayView input)
{
    // Fewer than two bytes give no length, and so nothing to check.
    if (input.size() < 2)
        return QString();
    const auto *p = reinterpret_cast<const uchar *>(input.data());
    // The first byte and the low bit of the second give the length; for example, bytes 0x2C 0x01
    // give 44 + 256 = 300.
    const int length = p[0] | ((p[1] & 1) << 8);
    QString text;
    // Code units are read in byte pairs, low byte first; an odd last byte is left out.
    for (qsizetype i = 2; i + 1 < input.size(); i += 2)
        text.append(QChar(char16_t(p[i] | (p[i + 1] << 8))));
    const auto about = [&] { return QStringLiteral("length %1, text [%2]: ").arg(length).arg(codes(text)); };

    // Hiragana U+3041..U+3093 become the katakana 0x60 higher; nothing else changes.
    const QString katakana = HiraganaToKatakana(text);
    if (katakana.size() != text.size())
        return about() + QStringLiteral("HiraganaToKatakana changed the length");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // For example, U+3042 is expected as U+30A2.
        const char16_t expected = c >= 0x3041 && c <= 0x3093 ? char16_t(c + 0x60) : c;
        if (katakana.at(i).unicode() != expected)
            return about() + QStringLiteral("HiraganaToKatakana mapped unit %1").arg(i);
    }

    // The text rule: exactly length characters of the bank set, as the steps define them.
    const QString result = ConvertFieldText(text, length);
    // Whatever the text, the result must be padded or cut to exactly length characters.
    if (result.size() != length)
        return about() + QStringLiteral("text rule gave %1 characters").arg(result.size());
    for (const QChar c : result) {
        if (!isBankChar(c))
            return about() + QStringLiteral("text rule kept U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    // The single-pass ConvertFieldText must match the reference that maps, trims, filters and fits
    // in separate steps.
    const QString bySteps = textRuleByStep(text, length);
    if (result != bySteps)
        return about() +
               QStringLiteral("text rule gave [%1], the steps give [%2]").arg(codes(result), codes(bySteps));
    // Fitting cuts after filtering: a shorter field gets the start of the longer one's value.
    const int shorter = length / 2;
    // For example, a length of 7 gives shorter 3, whose result must be the first 3 characters of
    // the length-7 result.
    if (ConvertFieldText(text, shorter) != result.left(shorter))
        return about() +
               QStringLiteral("text rule for length %1 is not the start of the result").arg(shorter);
    // Committing the result again takes only its leading spaces away; after that it stays.
    qsizetype leading = 0;
    // Leading spaces can remain where filtering removed the characters before them; for example, a
    // result [ AB ] has one, so again is [AB  ].
    while (leading < result.size() && result.at(leading) == QLatin1Char(' '))
        ++leading;
    const QString again = result.mid(leading) + QString(leading, QLatin1Char(' '));
    if (ConvertFieldText(result, length) != again)
        return about() + QStringLiteral("text rule on its own result gave more than the leading spaces away");
    if (ConvertFieldText(again, length) != again)
        return about() + QStringLiteral("text rule changed a value without leading spaces");

    // The numeric rule: no spaces, zeros on the left up to length, nothing cut, stable.
    const QString number = ConvertFieldNumber(text, length);
    QString withoutSpaces = text;
    // The numeric rule is expected to drop every space and keep all other units, so the spaceless
    // text is what the result must end with.
    withoutSpaces.remove(QLatin1Char(' '));
    if (number.contains(QLatin1Char(' ')))
        return about() + QStringLiteral("numeric rule left a space");
    // The result is never shorter than the spaceless text, so nothing is cut; for example, text "1
    // 2" with length 5 is expected as 00012.
    if (number.size() != std::max<qsizetype>(length, withoutSpaces.size()) || !number.endsWith(withoutSpaces))
        return about() + QStringLiteral("numeric rule gave [%1]").arg(codes(number));
    // Every unit before the kept text must be a zero.
    for (qsizetype i = 0; i < number.size() - withoutSpaces.size(); ++i) {
        if (number.at(i) != QLatin1Char('0'))
            return about() +
                   QStringLiteral("numeric rule filled with U+%1").arg(number.at(i).unicode(), 4, 16);
    }
    // Applying the numeric rule to its own result must give the same result back.
    if (ConvertFieldNumber(number, length) != number)
        return about() + QStringLiteral("numeric rule changed its own result");
    return QString();
}

} // namespace fuzzchecks
