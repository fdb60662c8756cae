// Exchange with spreadsheets: CSV reading and the import mapping, the CSV and .xlsx writers, and
// velmora-cli export / import, with round trips checked byte for byte and the workbook read back
// by an independent reader (python3-openpyxl).

#include "Cp932.h"
#include "CsvImport.h"
#include "CsvReader.h"
#include "CsvWriter.h"
#include "RecordFile.h"
#include "RecordFixtures.h"
#include "RecordLayout.h"
#include "RecordWriter.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using fixture::u8;

namespace {

// Data records with what spreadsheets lose or bank names hold: leading zeros, a customer number
// of digits, ｶ) and -, a leading space, trailing spaces.
QStringList sampleLines()
{
    // One header, three data records, a trailer whose field 1 says 3 to match the three data
    // records, and an end record. The second data record sets only a few fields and the third is
    // the fixture's stock record 3.
    const RecordLayout &d = dataLayout();
    QStringList lines{fixture::line(headerLayout(), {{4, u8("ｶ)ﾍﾞﾙﾓｰﾗ")}, {5, QStringLiteral("0105")}})};
    lines << fixture::line(d, {{1, QStringLiteral("0005")},
                               {2, u8("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ")},
                               {3, QStringLiteral("001")},
                               {7, QStringLiteral("0012345")},
                               {8, u8("ｶ)ﾔﾏﾀﾞ ｼﾖｳｼﾞ")},
                               {9, QStringLiteral("1200")},
                               {11, QStringLiteral("00000000000000000012")}})
          << fixture::line(d, {{2, u8("ﾕｳﾁﾖ")}, {8, u8(" ﾀﾛｳ.(ﾔﾏﾀﾞ)")}, {9, QStringLiteral("9999999999")}})
          << fixture::dataLine(3);
    lines << fixture::line(trailerLayout(), {{1, QStringLiteral("3")}}) << fixture::line(endLayout());
    return lines;
}

// Encodes the lines as CP932 and parses them into header, data, trailer and end. Q_ASSERT is
// compiled out in release builds, so there a refused parse is not stopped here.
LoadedRecords parse(const QStringList &lines)
{
    LoadedRecords records;
    const ReadResult result = ParseRecordBytes(fixture::cp932Lines(lines), &records);
    Q_ASSERT(result.status == ReadResult::Accepted);
    return records;
}

// Wraps one record in a store of its own layout, because the workbook writer takes one store per
// sheet.
RecordStore single(const RecordLayout &layout, const QString &line)
{
    RecordStore store(layout.lengths);
    store.appendRecord(line);
    return store;
}

// Each row's whole record text, so one comparison covers every field of every record.
QStringList recordTexts(const RecordStore &store)
{
    QStringList texts;
    for (int row = 0; row < store.rowCount(); ++row)
        texts.append(store.recordText(row));
    return texts;
}

// A CSV in UTF-8: the lines joined by CR LF.
QByteArray csv(const QStringList &lines)
{
    // A final CR LF follows the last line, and no byte-order mark is added.
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// The field titles of the data layout, comma-separated and unquoted, as the title row of a CSV.
QString titleRow()
{
    return dataLayout().titles().join(QLatin1Char(','));
}

// A data row for the positional form: the 14 cells of a record line, comma-separated.
QString positional(const QString &line)
{
    // The cells are not quoted, so this only suits lines whose fields hold no separator or quote.
    return CutRecordLine(line, dataLayout().lengths).join(QLatin1Char(','));
}

// Collects all that one import produced: the status, the parsed result and every change reported
// through the callback, in order.
struct Imported
{
    ExchangeStatus status;
    CsvImport csv;
    QList<ImportChange> changes;
};

// Without an explicit encoding the bytes are first run through DetectCsvEncoding. Passing one lets
// a test force the wrong encoding.
Imported import(const QByteArray &bytes, std::optional<CsvEncoding> encoding = {})
{
    Imported result;
    result.status = ImportCsv(bytes, encoding.value_or(DetectCsvEncoding(bytes)), &result.csv,
                              [&](const ImportChange &change) { result.changes.append(change); });
    return result;
}

// exitCode stays -1 when the process does not end normally, so a comparison with 0 or any expected
// code fails.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    // Waits up to 120 seconds. On a timeout or a crash the outputs stay empty as well.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Run cli(const QStringList &arguments)
{
    return run(QStringLiteral(VELMORA_CLI), arguments);
}

// Every sheet of a workbook as openpyxl reads it: {sheet: {"freeze": ..., "widths": [...],
// "rows": [[{"type": data_type, "value": value}, ...], ...]}}.
QJsonObject readWorkbook(const QString &path)
{
    // Opens the workbook with openpyxl and prints JSON keyed by sheet title. Each sheet gets its
    // frozen cell, the column widths, every row's cell type and value, and the number format of
    // cell A2, the first cell under the titles.
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
book = openpyxl.load_workbook(sys.argv[1])
out = {}
for sheet in book.worksheets:
    rows = [[{"type": c.data_type, "value": c.value} for c in row] for row in sheet.iter_rows()]
    widths = [sheet.column_dimensions[get_column_letter(i + 1)].width for i in range(sheet.max_column)]
    out[sheet.title] = {"freeze": sheet.freeze_panes, "widths": widths, "rows": rows,
                        "format": sheet.cell(row=2, column=1).number_format}
json.dump(out, sys.stdout, ensure_ascii=False)
)");
    // The script path is passed after -c, so the script sees it as sys.argv[1]. If Python fails,
    // its error output is printed and the unparsable output gives an empty object.
    const Run r = run(QStringLiteral(VELMORA_PYTHON3), {QStringLiteral("-c"), script, path});
    if (r.exitCode != 0)
        qWarning("%s", qPrintable(r.err));
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// Names in the folder that are not in names: a writer left them behind.
QStringList leftovers(const QString &folder, const QStringList &names)
{
    // Hidden files are listed too, so a temporary file starting with a dot is also caught.
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        found.removeAll(name);
    return found;
}

} // namespace

class TestExchange : public QObject
{
    Q_OBJECT

  private slots:
    // A record file's data records through a CSV and back are the same records, with or without
    // trimming, in either encoding; nothing is reported as changed.
    void csvRoundTrip_data()
    {
        QTest::addColumn<CsvEncoding>("encoding");
        QTest::addColumn<bool>("trim");
        QTest::newRow("UTF-8") << CsvEncoding::Utf8 << false;
        QTest::newRow("UTF-8, trimmed") << CsvEncoding::Utf8 << true;
        QTest::newRow("Shift_JIS") << CsvEncoding::ShiftJis << false;
        QTest::newRow("Shift_JIS, trimmed") << CsvEncoding::ShiftJis << true;
    }
    void csvRoundTrip()
    {
        // Four rows cover both encodings, each written with and without trimming.
        QFETCH(CsvEncoding, encoding);
        QFETCH(bool, trim);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.csv"));
        const LoadedRecords records = parse(sampleLines());
        QString error;
        // Only the data records are written. Header, trailer and end records do not go into the
        // CSV.
        QCOMPARE(WriteCsvFile(path, records.data, encoding, trim, &error), ExchangeStatus::Done);
        QVERIFY(error.isEmpty());

        const QByteArray bytes = fixture::read(path);
        // The UTF-8 file begins with the byte-order mark and the Shift_JIS file does not.
        QCOMPARE(bytes.startsWith(fixture::Utf8Mark), encoding == CsvEncoding::Utf8);
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(DetectCsvEncoding(bytes), encoding);
        // Read back with detection rather than the known encoding, so detection is tested on the
        // writer's own output.
        const Imported back = import(bytes);
        QCOMPARE(back.status, ExchangeStatus::Done);
        QVERIFY(back.csv.titled);
        // The texts match even after trimming, so the import pads trimmed values back to their
        // field lengths.
        QCOMPARE(recordTexts(back.csv.records), recordTexts(records.data));
        QCOMPARE(back.csv.changeCount, 0);
        QVERIFY(back.changes.isEmpty());
    }

    // What the CSV holds: titles first, every value quoted, CR LF; values exactly as held, a quote
    // doubled, also in a cell that is not of its field's length.
    void csvContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.csv"));
        // One stock record, then a blank row inserted at index 1 and filled cell by cell.
        RecordStore data(dataLayout().lengths);
        data.appendRecord(fixture::dataLine(1));
        data.insertRow(1);
        QStringList cells = dataLayout().blankRecord();
        // Cell 8 is 預金者名 in the title row below. The value holds a quote and a comma and is
        // shorter than its field.
        cells[8] = u8("山田\"ﾀﾛｳ\", 1");
        for (int c = 0; c < cells.size(); ++c)
            data.setCell(1, c, cells.at(c));
        QString error;
        QCOMPARE(WriteCsvFile(path, data, CsvEncoding::Utf8, false, &error), ExchangeStatus::Done);
        // mid(3) skips the three-byte UTF-8 mark. Because the file ends in CR LF, splitting leaves
        // an empty fourth entry after the title row and the two records.
        const QStringList lines = QString::fromUtf8(fixture::read(path).mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0),
                 u8("\"ﾃﾞｰﾀ区分\",\"引落銀行番号\",\"引落銀行名\",\"引落支店番号\",\"引落支店名\","
                    "\"ダミー\",\"預金種目\",\"口座番号\",\"預金者名\",\"引落金額\",\"新規ｺｰﾄﾞ\","
                    "\"顧客番号\",\"振替結果ｺｰﾄﾞ\",\"ダミー\""));
        // The stock record's cells appear exactly as held, padding included, each one quoted.
        QCOMPARE(lines.at(1),
                 QLatin1Char('"') + data.cells(0).join(QStringLiteral("\",\"")) + QLatin1Char('"'));
        // The inner quotes are doubled and the comma stays inside the quoted value.
        QVERIFY(lines.at(2).contains(u8(",\"山田\"\"ﾀﾛｳ\"\", 1\",")));
        QCOMPARE(lines.at(3), QString());

        // Trimmed: trailing spaces go, leading ones stay.
        QCOMPARE(WriteCsvFile(path, data, CsvEncoding::ShiftJis, true, &error), ExchangeStatus::Done);
        const QString sjis = cp932::decode(fixture::read(path));
        // After ﾐｽﾞﾎ, the all-blank fields are written as "" and the kind field "1" follows.
        // Either branch number is accepted.
        QVERIFY(sjis.contains(u8(",\"ﾐｽﾞﾎ\",\"001\",\"\",\"\",\"1\",")) ||
                sjis.contains(u8(",\"ﾐｽﾞﾎ\",\"000\",\"\",\"\",\"1\",")));
        // The space between the name and the reading is kept, and only the trailing padding is
        // gone.
        QVERIFY(sjis.contains(u8("\"ﾔﾏﾀﾞ ﾀﾛｳ1\"")));
    }

    // The workbook read back by openpyxl: the four sheets, titles first, every cell a string equal
    // to its field, the title row frozen, columns as wide as their fields, text format.
    void xlsxReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        const QStringList lines = sampleLines();
        const LoadedRecords records = parse(lines);
        QString error;
        QCOMPARE(WriteXlsxFile(path, single(headerLayout(), records.header), records.data,
                               single(trailerLayout(), records.trailer), single(endLayout(), records.end),
                               false, &error),
                 ExchangeStatus::Done);
        // Nothing but the workbook is left in the folder, so any temporary file used while writing
        // was removed.
        QCOMPARE(leftovers(dir.path(), {QStringLiteral("book.xlsx")}), QStringList());
        const QJsonObject book = readWorkbook(path);
        QCOMPARE(book.keys().size(), 4);

        struct Sheet
        {
            QString name;
            const RecordLayout &layout;
            QStringList records;
        };
        // The first line is the header and the last two are the trailer and end record. mid(1,
        // size - 3) takes the three data lines in between.
        const QList<Sheet> sheets{{u8("ヘッダ"), headerLayout(), {lines.first()}},
                                  {u8("データ"), dataLayout(), lines.mid(1, lines.size() - 3)},
                                  {u8("トレーラ"), trailerLayout(), {lines.at(lines.size() - 2)}},
                                  {u8("エンド"), endLayout(), {lines.last()}}};
        for (const Sheet &sheet : sheets) {
            const QJsonObject read = book.value(sheet.name).toObject();
            QVERIFY2(!read.isEmpty(), qPrintable(sheet.name));
            // Freezing at A2 keeps the title row in view when scrolling.
            QCOMPARE(read.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
            // "@" is the text number format, read here from the first cell under the titles.
            QCOMPARE(read.value(QStringLiteral("format")).toString(), QStringLiteral("@"));
            const QJsonArray rows = read.value(QStringLiteral("rows")).toArray();
            // One row of titles followed by one row per record.
            QCOMPARE(rows.size(), sheet.records.size() + 1);
            QStringList expected = sheet.layout.titles();
            for (qsizetype r = 0; r < rows.size(); ++r) {
                // Row 0 is checked against the titles. Each later row is checked against its
                // record cut into fields.
                if (r > 0)
                    expected = CutRecordLine(sheet.records.at(r - 1), sheet.layout.lengths);
                const QJsonArray cells = rows.at(r).toArray();
                QCOMPARE(cells.size(), expected.size());
                for (qsizetype c = 0; c < cells.size(); ++c) {
                    const QJsonObject cell = cells.at(c).toObject();
                    // Type "s" means every cell was stored as a string, so values like "0005" keep
                    // their leading zeros.
                    QCOMPARE(cell.value(QStringLiteral("type")).toString(), QStringLiteral("s"));
                    QCOMPARE(cell.value(QStringLiteral("value")).toString(), expected.at(c));
                }
            }
            const QJsonArray widths = read.value(QStringLiteral("widths")).toArray();
            // Each column is at least as wide as its field's length in characters.
            for (qsizetype c = 0; c < widths.size(); ++c)
                QVERIFY(widths.at(c).toDouble() >= sheet.layout.lengths.at(c));
        }
    }

    // Columns by title (in any order, spaces around titles, ﾃﾞｰﾀ区分 left out) or by position
    // (14 or 13 columns); comma or tab; quotes with doubled quotes and line breaks.
    void forms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<bool>("kindColumn");
        QTest::addColumn<QChar>("separator");

        // All forms carry record 7, so the single expected record is the same for every row.
        const QString line = fixture::dataLine(7);
        const QStringList cells = CutRecordLine(line, dataLayout().lengths);
        QTest::newRow("titles") << csv({titleRow(), positional(line)}) << true << true << QChar(u',');
        QStringList titles = dataLayout().titles();
        QStringList values = cells;
        // ﾃﾞｰﾀ区分 is removed from both titles and values. Then the eighth remaining column, 預金者名,
        // is moved to the front of both.
        titles.removeFirst();
        values.removeFirst();
        titles.move(7, 0);
        values.move(7, 0);
        // Two leading spaces and one trailing space around every title must not stop the titles
        // from matching.
        for (QString &title : titles)
            title = QStringLiteral("  ") + title + QLatin1Char(' ');
        QTest::newRow("titles reordered, no ﾃﾞｰﾀ区分")
            << csv({titles.join(QLatin1Char(',')), values.join(QLatin1Char(','))}) << true << false
            << QChar(u',');
        QTest::newRow("by position") << csv({positional(line)}) << false << true << QChar(u',');
        // Without a title row, 13 columns are read as the data record minus its ﾃﾞｰﾀ区分.
        QTest::newRow("by position, 13 columns")
            << csv({cells.mid(1).join(QLatin1Char(','))}) << false << false << QChar(u',');
        QTest::newRow("tabs") << csv({dataLayout().titles().join(QLatin1Char('\t')),
                                      cells.join(QLatin1Char('\t'))})
                              << true << true << QChar(u'\t');
        QStringList quoted;
        for (const QString &cell : cells)
            quoted.append(QLatin1Char('"') + cell + QLatin1Char('"'));
        // Lines end in LF only, there is no final line break and no mark, and every value is
        // quoted.
        QTest::newRow("quoted, no mark, LF")
            << (titleRow() + QLatin1Char('\n') + quoted.join(QLatin1Char(','))).toUtf8() << true << true
            << QChar(u',');
        QTest::newRow("Shift_JIS") << cp932::encode(titleRow() + QStringLiteral("\r\n") + positional(line))
                                   << true << true << QChar(u',');
    }
    // Every form must give back exactly record 7. In the forms without a ﾃﾞｰﾀ区分 column, that field
    // comes back as the original line's value.
    void forms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, titled);
        QFETCH(bool, kindColumn);
        QFETCH(QChar, separator);
        const Imported result = import(bytes);
        QCOMPARE(result.status, ExchangeStatus::Done);
        QCOMPARE(result.csv.titled, titled);
        QCOMPARE(result.csv.kindColumn, kindColumn);
        QCOMPARE(result.csv.separator, separator);
        QCOMPARE(recordTexts(result.csv.records), QStringList{fixture::dataLine(7)});
        QCOMPARE(result.csv.changeCount, 0);
    }

    // A value the field may hold is kept, padded; any other goes through the field's rule and is
    // reported with its line and why.
    void values_data()
    {
        // The column is a field index of the data record, and kinds is the set of ImportChange
        // flags expected, with 0 meaning kept unreported.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<unsigned>("kinds");
        const unsigned kept = 0;
        // A number shorter than its field is zero-padded on the left: "12" becomes ten digits.
        QTest::newRow("amount 12") << 9 << QStringLiteral("12") << QStringLiteral("0000000012") << kept;
        QTest::newRow("amount empty") << 9 << QString() << QStringLiteral("0000000000") << kept;
        QTest::newRow("amount with separators")
            << 9 << QStringLiteral("1,234") << QStringLiteral("0000001234")
            << unsigned(ImportChange::NonDigits);
        // Zeros beyond the field's ten digits are removed without a report: twelve digits
        // "000000000012" are stored as "0000000012".
        QTest::newRow("amount, zeros beyond the field")
            << 9 << QStringLiteral("000000000012") << QStringLiteral("0000000012") << kept;
        QTest::newRow("account with spaces")
            << 7 << QStringLiteral(" 12 3") << QStringLiteral("0000123") << unsigned(ImportChange::NonDigits);
        // The customer number is left-aligned and padded with spaces to 20 characters, not
        // zero-filled.
        QTest::newRow("customer number 0012")
            << 11 << QStringLiteral("0012") << QStringLiteral("0012                ") << kept;
        // The 13-character bank name keeps its hyphen and is padded with two spaces to 15.
        QTest::newRow("bank name with -") << 2 << u8("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ") << u8("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ  ") << kept;
        QTest::newRow("name with ｶ)") << 8 << u8("ｶ)ﾔﾏﾀﾞ") << u8("ｶ)ﾔﾏﾀﾞ") + QString(24, u' ') << kept;
        QTest::newRow("name with a leading space")
            << 8 << u8(" ﾀﾛｳ") << u8(" ﾀﾛｳ") + QString(26, u' ') << kept;
        // In a bank name the ")" is removed, and ｶﾔﾏﾀﾞ is padded from 5 to 15.
        QTest::newRow("bank name with ) is not a bank name")
            << 2 << u8("ｶ)ﾔﾏﾀﾞ") << u8("ｶﾔﾏﾀﾞ") + QString(10, u' ') << unsigned(ImportChange::Dropped);
        // The hiragana become half-width katakana and the ideographic space a plain space. That
        // gives 8 characters padded to 30.
        QTest::newRow("hiragana and ideographic space")
            << 8 << u8("やまだ　たろう") << u8("ﾔﾏﾀﾞ ﾀﾛｳ") + QString(22, u' ')
            << unsigned(ImportChange::Converted);
        // The letters are upper-cased and the hyphen is removed, and this row expects only Dropped
        // as the reported kind.
        QTest::newRow("lower case customer number")
            << 11 << QStringLiteral("ab-12") << QStringLiteral("AB12                ")
            << unsigned(ImportChange::Dropped);
        // The two kanji are removed, leaving ﾀﾛｳ padded from 3 to 30.
        QTest::newRow("kanji") << 8 << u8("山田ﾀﾛｳ") << u8("ﾀﾛｳ") + QString(27, u' ')
                               << unsigned(ImportChange::Dropped);
        // Field 4 holds 15 characters, so the 18-character branch name loses its last three and is
        // reported as Cut.
        QTest::newRow("too long") << 4 << u8("ｼﾝｼﾞｭｸｴｷﾋｶﾞｼｸﾞﾁｼﾃﾝ") << u8("ｼﾝｼﾞｭｸｴｷﾋｶﾞｼｸﾞﾁ")
                                  << unsigned(ImportChange::Cut);
        QTest::newRow("small kana: the rule keeps them")
            << 8 << u8("ｼｮｳｼﾞ") << u8("ｼｮｳｼﾞ") + QString(25, u' ') << kept;
        // The ")" kept in the ｶ)ﾔﾏﾀﾞ row above is removed here, next to the small kana.
        QTest::newRow("small kana and a dropped symbol")
            << 8 << u8("ｶ)ｼｮｳｼﾞ") << u8("ｶｼｮｳｼﾞ") + QString(24, u' ') << unsigned(ImportChange::Dropped);
        QTest::newRow("filler with letters: the rule keeps them")
            << 5 << QStringLiteral("AB") << QStringLiteral("AB  ") << kept;
        // Field 13 is 8 wide, and "ab" is upper-cased and reported as Converted.
        QTest::newRow("filler with lower case")
            << 13 << QStringLiteral("ab") << QStringLiteral("AB      ") << unsigned(ImportChange::Converted);
    }
    void values()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(unsigned, kinds);
        // Starts from record 1's cells and replaces only the field under test.
        QStringList cells = CutRecordLine(fixture::dataLine(1), dataLayout().lengths);
        cells[column] = value;
        // Every cell is quoted so a value like "1,234" stays in one cell.
        QStringList quoted;
        for (const QString &cell : cells)
            quoted.append(QLatin1Char('"') + cell + QLatin1Char('"'));
        const Imported result =
            import(csv({titleRow(), positional(fixture::dataLine(2)), quoted.join(QLatin1Char(','))}));
        QCOMPARE(result.status, ExchangeStatus::Done);
        QCOMPARE(result.csv.records.rowCount(), 2);
        QCOMPARE(result.csv.records.cell(1, column), stored);
        // At most one change is expected, because only one value differs from a stock record.
        QCOMPARE(result.csv.changeCount, kinds == 0 ? 0 : 1);
        if (kinds != 0) {
            const ImportChange &change = result.changes.value(0);
            QCOMPARE(change.line, 3);
            QCOMPARE(change.column, column);
            QCOMPARE(change.value, value);
            QCOMPARE(change.stored, stored);
            QCOMPARE(change.kinds, kinds);
        }
    }

    // A value with a line break inside: the rule drops the break, and the lines after it are
    // counted on.
    void lineBreakInsideAValue()
    {
        QStringList cells = CutRecordLine(fixture::dataLine(1), dataLayout().lengths);
        // The cell is already quoted, and its value holds a CR LF and a doubled quote. The other
        // cells are joined unquoted.
        cells[8] = u8("\"ﾔﾏﾀﾞ\r\nﾀﾛｳ\"\"\"");
        const Imported result =
            import(csv({titleRow(), cells.join(QLatin1Char(',')), positional(fixture::dataLine(2)),
                        positional(fixture::dataLine(3)).replace(u8("ﾐｽﾞﾎ"), u8("ﾐｽﾞﾎ銀行"))}));
        QCOMPARE(result.status, ExchangeStatus::Done);
        // Both the line break and the quote are removed from the name: ﾔﾏﾀﾞﾀﾛｳ is 7 characters
        // padded to 30.
        QCOMPARE(result.csv.records.cell(0, 8), u8("ﾔﾏﾀﾞﾀﾛｳ") + QString(23, u' '));
        QCOMPARE(result.changes.size(), 2);
        QCOMPARE(result.changes.at(0).line, 2);
        // The reported value is the value as parsed, with the break and a single quote.
        QCOMPARE(result.changes.at(0).value, u8("ﾔﾏﾀﾞ\r\nﾀﾛｳ\""));
        QCOMPARE(result.changes.at(1).line, 5);
        QCOMPARE(result.changes.at(1).column, 2);
    }

    // Input that is not such a CSV: a message naming the line, and nothing kept.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<CsvEncoding>>("encoding");
        QTest::addColumn<QString>("error");
        const QString ok1 = positional(fixture::dataLine(1));
        const QString ok2 = positional(fixture::dataLine(2));
        // An empty optional means the encoding is detected, not forced.
        const std::optional<CsvEncoding> detect;
        QTest::newRow("empty file") << QByteArray() << detect << u8("CSV ファイルに何も書かれていません");
        QTest::newRow("only a mark") << fixture::Utf8Mark << detect
                                     << u8("CSV ファイルに何も書かれていません");
        QTest::newRow("titles only") << csv({titleRow()}) << detect
                                     << u8("2 行目: 取り込むデータレコードがありません");
        // The third line opens a quote that never closes before the end of the input.
        QTest::newRow("unclosed quote") << csv({titleRow(), ok1, QStringLiteral("\"2,") + ok2.mid(2)})
                                        << detect << u8("3 行目: 引用符（\"）で始まる値が閉じられていません");
        QTest::newRow("text after a closing quote")
            << csv({titleRow(), ok1, QStringLiteral("\"2\"x,") + ok2.mid(2)}) << detect
            << u8("3 行目: 引用符（\"）で閉じた値の後ろに文字があります");
        QTest::newRow("quote inside a value")
            << csv({titleRow(), ok1, QStringLiteral("2\",") + ok2.mid(2)}) << detect
            << u8("3 行目: 引用符（\"）で囲まれていない値の中に引用符があります");
        // 2 << 20 is 2,097,152 characters, far past the 500-character limit named in the message.
        QTest::newRow("2 MB value") << csv({titleRow(), ok1, ok2,
                                            QStringLiteral("2,\"") + QString(2 << 20, u'A') +
                                                QStringLiteral("\"")})
                                    << detect << u8("4 行目: 値が長すぎます（500 文字まで）");
        QTest::newRow("2 MB unquoted value")
            << csv({titleRow(), QStringLiteral("2,") + QString(2 << 20, u'1')}) << detect
            << u8("2 行目: 値が長すぎます（500 文字まで）");
        // section(0, 12) keeps the first 13 cells of the line, so the line is one column short.
        QTest::newRow("column missing on a line")
            << csv({titleRow(), ok1, ok2.section(QLatin1Char(','), 0, 12)}) << detect
            << u8("3 行目: 列の数が 13 です。14 列のはずです");
        // Without titles, three columns match neither 14 nor 13.
        QTest::newRow("wrong column count by position")
            << csv({QStringLiteral("1,2,3")}) << detect
            << u8("1 行目: 列の数が 3 です。データレコードの 14 列（ﾃﾞｰﾀ区分を除けば 13 "
                  "列）か、見出しの行から始めてください");
        QTest::newRow("unknown title") << csv({titleRow() + QStringLiteral(",メモ"), ok1}) << detect
                                       << u8("1 行目: 見出し「メモ」はデータレコードの項目ではありません");
        QTest::newRow("title missing") << csv({titleRow().replace(u8(",預金者名"), QString()), ok1}) << detect
                                       << u8("1 行目: 見出し「預金者名」の列がありません");
        QTest::newRow("amount too long")
            << csv({titleRow(), ok1,
                    QString(ok2).replace(QStringLiteral("0000000200"), QStringLiteral("12345678901"))})
            << detect << u8("3 行目: 「引落金額」の値 12345678901 は 10 桁に収まりません");
        QTest::newRow("Shift_JIS read as UTF-8")
            << cp932::encode(titleRow() + QStringLiteral("\r\n") + ok1 + QStringLiteral("\r\n") + ok2)
            << std::optional<CsvEncoding>(CsvEncoding::Utf8)
            << u8("1 行目: UTF-8 として読めない文字があります。文字コードを確かめてください");
        QTest::newRow("UTF-8 read as Shift_JIS")
            << csv({positional(fixture::dataLine(1)), u8("2,0001,ﾐｽﾞﾎ,001,ﾎﾝﾃﾝ,,1,1234567,ｱ\u2460,1,0,,0,")})
            << std::optional<CsvEncoding>(CsvEncoding::ShiftJis)
            << u8("1 行目: シフト JIS として読めない文字があります。文字コードを確かめてください");
        const QString ascii = QStringLiteral("2,0001,,001,,,1,1234567,,100,0,,0,");
        // The first two lines are ASCII. The third ends with 0x81 followed by 0x20, which is not a
        // trail byte, and the message shows the file was taken as Shift_JIS.
        QTest::newRow("neither UTF-8 nor Shift_JIS")
            << csv({ascii, ascii}) + QByteArray("2,\x81\x20") << detect
            << u8("3 行目: シフト JIS として読めない文字があります。文字コードを確かめてください");
        // A little-endian UTF-16 file with its mark is refused on the first line.
        QTest::newRow("UTF-16")
            << fixture::Utf16LEMark + fixture::utf16Bytes(titleRow(), true) << detect
            << u8("1 行目: UTF-16 の CSV は読めません。UTF-8 かシフト JIS で保存してください");
        QTest::newRow("binary") << csv({titleRow(), ok1}) + QByteArray("\x00\x01\x02", 3) << detect
                                << u8("3 行目: NUL 文字があります。テキストの CSV ファイルではありません");
    }
    // Each refusal must give Failed, exactly the expected message and no records.
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<CsvEncoding>, encoding);
        QFETCH(QString, error);
        const Imported result = import(bytes, encoding);
        QCOMPARE(result.status, ExchangeStatus::Failed);
        QCOMPARE(result.csv.error, error);
        QCOMPARE(result.csv.records.rowCount(), 0);
    }

    // A Shift_JIS file is found to be one and read as such.
    void detection()
    {
        const QByteArray sjis =
            cp932::encode(titleRow() + QStringLiteral("\r\n") + positional(fixture::dataLine(4)));
        QCOMPARE(DetectCsvEncoding(sjis), CsvEncoding::ShiftJis);
        QCOMPARE(DetectCsvEncoding(csv({titleRow()})), CsvEncoding::Utf8);
        // After the UTF-8 mark, an invalid byte does not switch the detection to Shift_JIS.
        QCOMPARE(DetectCsvEncoding(fixture::Utf8Mark + "\xFF"), CsvEncoding::Utf8);
        const Imported result = import(sjis);
        QCOMPARE(result.csv.encoding, CsvEncoding::ShiftJis);
        QCOMPARE(recordTexts(result.csv.records), QStringList{fixture::dataLine(4)});
    }

    // A cancelled or failed export leaves no file behind and an old target as it was; a
    // cancelled import keeps nothing.
    void cancelAndFailure()
    {
        QTemporaryDir dir;
        const QString csvPath = dir.filePath(QStringLiteral("old.csv"));
        const QString xlsxPath = dir.filePath(QStringLiteral("old.xlsx"));
        QVERIFY(fixture::write(csvPath, "old"));
        QVERIFY(fixture::write(xlsxPath, "old"));
        // 20,000 records give the writers enough work to call the progress callback more than
        // once.
        RecordStore data(dataLayout().lengths);
        for (int i = 0; i < 20000; ++i)
            data.appendRecord(fixture::dataLine(i));
        const LoadedRecords records = parse(fixture::lines(1));
        qint64 calls = 0;
        // The callback returns true on the first call and false on the second, so each run is
        // cancelled at its second progress report. calls is reset before each use.
        const auto stop = [&calls](qint64, qint64) { return ++calls < 2; };
        QString error;
        QCOMPARE(WriteCsvFile(csvPath, data, CsvEncoding::Utf8, false, &error, stop),
                 ExchangeStatus::Cancelled);
        calls = 0;
        QCOMPARE(WriteXlsxFile(xlsxPath, single(headerLayout(), records.header), data,
                               single(trailerLayout(), records.trailer), single(endLayout(), records.end),
                               false, &error, stop),
                 ExchangeStatus::Cancelled);
        // Both old files still hold "old", so a cancelled write left its target untouched.
        QCOMPARE(fixture::read(csvPath), QByteArray("old"));
        QCOMPARE(fixture::read(xlsxPath), QByteArray("old"));
        QCOMPARE(leftovers(dir.path(), {QStringLiteral("old.csv"), QStringLiteral("old.xlsx")}),
                 QStringList());

        // The folder "gone" does not exist, and the error text expected is the one SaveErrorText
        // gives for ENOTDIR.
        const QString missing = dir.filePath(QStringLiteral("gone/out.csv"));
        QCOMPARE(WriteCsvFile(missing, data, CsvEncoding::Utf8, false, &error), ExchangeStatus::Failed);
        QCOMPARE(error, SaveErrorText(ENOTDIR));
        // The same data store is passed for all four sheets, since only the failure to create the
        // file is checked.
        QCOMPARE(WriteXlsxFile(dir.filePath(QStringLiteral("gone/out.xlsx")), data, data, data, data, false,
                               &error),
                 ExchangeStatus::Failed);
        QCOMPARE(error, SaveErrorText(ENOTDIR));

        QByteArray big = titleRow().toUtf8() + "\r\n";
        for (int i = 0; i < 10000; ++i)
            big += positional(fixture::dataLine(i)).toUtf8() + "\r\n";
        CsvImport csv;
        calls = 0;
        // No change callback is given, and the stop callback cancels the import at its second
        // report.
        QCOMPARE(ImportCsv(big, CsvEncoding::Utf8, &csv, {}, stop), ExchangeStatus::Cancelled);
        QCOMPARE(csv.records.rowCount(), 0);
    }

    // velmora-cli: a record file to .csv and .xlsx, the CSV back to the same file byte for byte.
    void cliRoundTrip_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("UTF-8") << QStringList();
        QTest::newRow("Shift_JIS, trimmed")
            << QStringList{QStringLiteral("--sjis"), QStringLiteral("--trim")};
    }
    void cliRoundTrip()
    {
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        const QString back = dir.filePath(QStringLiteral("back.txt"));
        // The sample as CP932 bytes, written as the input file and kept for the final byte
        // comparison.
        const QByteArray original = fixture::cp932Lines(sampleLines());
        QVERIFY(fixture::write(in, original));
        Run r = cli(QStringList{QStringLiteral("export"), in, out} + options);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, u8("exported: 3 data records\n"));
        QCOMPARE(r.exitCode, 0);
        // With the input as template, the import must rebuild the original file exactly, header,
        // trailer and end records included.
        r = cli({QStringLiteral("import"), out, back, QStringLiteral("--template"), in});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, u8("imported: 3 data records, 0 values changed\n"));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(fixture::read(back), original);

        // An upper-case .XLSX extension is still written as a workbook of four sheets.
        r = cli({QStringLiteral("export"), in, dir.filePath(QStringLiteral("book.XLSX"))});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readWorkbook(dir.filePath(QStringLiteral("book.XLSX"))).keys().size(), 4);
    }

    // Without a template the other records are blank; changed values are reported on standard
    // error with their lines.
    void cliImportReport()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        QStringList cells = CutRecordLine(fixture::dataLine(1), dataLayout().lengths);
        // A hiragana name and an amount with a comma. The amount is quoted by hand because the
        // cells are joined unquoted.
        cells[8] = u8("やまだ");
        cells[9] = QStringLiteral("\"1,200\"");
        QVERIFY(fixture::write(
            in, csv({titleRow(), positional(fixture::dataLine(2)), cells.join(QLatin1Char(','))})));
        const Run r = cli({QStringLiteral("import"), in, out});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, u8("imported: 2 data records, 2 values changed\n"));
        // Each change is reported as line, field title, old value, stored value and the reason in
        // parentheses.
        QCOMPARE(r.err, u8("line 3: 預金者名: \"やまだ\" -> \"ﾔﾏﾀﾞ                          \" (半角に変換)\n"
                           "line 3: 引落金額: \"1,200\" -> \"0000001200\" (数字以外を削除)\n"));
        // Without a template the header, trailer and end records are blank layouts, and the
        // trailer is not recomputed.
        QStringList expected{fixture::line(headerLayout()), fixture::dataLine(2), fixture::line(dataLayout()),
                             fixture::line(trailerLayout()), fixture::line(endLayout())};
        QStringList stored = cells;
        stored[8] = u8("ﾔﾏﾀﾞ") + QString(26, u' ');
        stored[9] = QStringLiteral("0000001200");
        // A record's text is its fields joined with no separator.
        expected[2] = stored.join(QString());
        QCOMPARE(fixture::read(out), fixture::cp932Lines(expected));
    }

    // --totals recomputes the trailer from the imported records.
    void cliImportTotals()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        QVERIFY(fixture::write(
            in, csv({titleRow(), positional(fixture::dataLine(1)), positional(fixture::dataLine(2))})));
        const Run r = cli({QStringLiteral("import"), in, out, QStringLiteral("--totals")});
        QCOMPARE(r.err, QString());
        // The trailer line, count 2 and sum 300, is printed before the import summary.
        QCOMPARE(r.out, u8("trailer: 2 data records, sum 300\nimported: 2 data records, 0 values changed\n"));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(fixture::read(out),
                 fixture::cp932Lines(
                     {fixture::line(headerLayout()), fixture::dataLine(1), fixture::dataLine(2),
                      fixture::line(trailerLayout(), {{1, QStringLiteral("2")}, {2, QStringLiteral("300")}}),
                      fixture::line(endLayout())}));
    }

    void cliExitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Each @ is replaced by the temporary folder's path when the row runs.
        const QString ok = QStringLiteral("@ok.txt");
        const QString csvFile = QStringLiteral("@ok.csv");
        // Usage errors exit with 64, unreadable content with 1, and missing files or folders with
        // 2.
        QTest::newRow("export, no output")
            << QStringList{QStringLiteral("export"), ok} << 64 << QStringLiteral("usage: velmora-cli");
        QTest::newRow("export, unknown extension")
            << QStringList{QStringLiteral("export"), ok, QStringLiteral("@out.ods")} << 64
            << QStringLiteral("velmora-cli export: OUT must end in .xlsx or .csv");
        QTest::newRow("export, --sjis with .xlsx")
            << QStringList{QStringLiteral("export"), ok, QStringLiteral("@out.xlsx"),
                           QStringLiteral("--sjis")}
            << 64 << QStringLiteral("velmora-cli export: --sjis is for .csv only");
        QTest::newRow("export, unknown option")
            << QStringList{QStringLiteral("export"), ok, QStringLiteral("@out.csv"), QStringLiteral("--x")}
            << 64 << QStringLiteral("velmora-cli export: unknown option --x");
        // A CSV given as the record file exits with 1, and the empty expected text matches any
        // error output.
        QTest::newRow("export, not a record file")
            << QStringList{QStringLiteral("export"), csvFile, QStringLiteral("@out.csv")} << 1 << QString();
        QTest::newRow("export, missing file")
            << QStringList{QStringLiteral("export"), QStringLiteral("@none.txt"), QStringLiteral("@out.csv")}
            << 2 << QStringLiteral("none.txt");
        QTest::newRow("export, folder missing")
            << QStringList{QStringLiteral("export"), ok, QStringLiteral("@gone/out.csv")} << 2
            << SaveErrorText(ENOTDIR);
        QTest::newRow("import, no output")
            << QStringList{QStringLiteral("import"), csvFile} << 64 << QStringLiteral("usage: velmora-cli");
        // --template with no file after it is reported as an unknown option.
        QTest::newRow("import, template without file")
            << QStringList{QStringLiteral("import"), csvFile, QStringLiteral("@out.txt"),
                           QStringLiteral("--template")}
            << 64 << QStringLiteral("velmora-cli import: unknown option --template");
        // A record file read as a CSV is one column per line, and only the start of the message is
        // checked.
        QTest::newRow("import, bad CSV")
            << QStringList{QStringLiteral("import"), ok, QStringLiteral("@out.txt")} << 1
            << u8("1 行目: 列の数が 1 です。");
        QTest::newRow("import, missing CSV")
            << QStringList{QStringLiteral("import"), QStringLiteral("@none.csv"), QStringLiteral("@out.txt")}
            << 2 << QStringLiteral("none.csv");
        QTest::newRow("import, template not a record file")
            << QStringList{QStringLiteral("import"), csvFile, QStringLiteral("@out.txt"),
                           QStringLiteral("--template"), csvFile}
            << 1 << QStringLiteral("template: ");
        QTest::newRow("import, folder missing")
            << QStringList{QStringLiteral("import"), csvFile, QStringLiteral("@gone/out.txt")} << 2
            << SaveErrorText(ENOTDIR);
    }
    void cliExitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QTemporaryDir dir;
        // Every row gets a valid record file and a valid CSV in a fresh folder.
        QVERIFY(fixture::write(dir.filePath(QStringLiteral("ok.txt")), fixture::cp932Lines(sampleLines())));
        QVERIFY(fixture::write(dir.filePath(QStringLiteral("ok.csv")),
                               csv({titleRow(), positional(fixture::dataLine(1))})));
        for (QString &arg : arguments)
            arg.replace(QLatin1Char('@'), dir.path() + QLatin1Char('/'));
        const Run r = cli(arguments);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // No failing command may leave an output file behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.txt"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
    }
};

// Unlike the codec test, this main creates a QCoreApplication before running the slots.
QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
