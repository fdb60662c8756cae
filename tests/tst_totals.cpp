// Totals of the data records and the trailer cells recomputed from them; the bank's character
// sets by field.

#include "BankCharset.h"
#include "RecordStore.h"
#include "Totals.h"

#include <QTest>

using namespace velmora;

// Qt test class whose *_data slots supply rows that QtTest feeds, one at a time, to the slot of
// the same name.
class TstTotals : public QObject
{
    Q_OBJECT
  private slots:
    void fieldValues_data();
    void fieldValues();
    void runningTotalsFollowAddAndRemove();
    void compactAndStringRowsAgree();
    void recomputedCells_data();
    void recomputedCells();
    void grouping();
    void charsets_data();
    void charsets();
};

void TstTotals::fieldValues_data()
{
    // Each row pairs a field's text with what fieldValue returns for it, where -1 marks text that
    // is not a number.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("zeros") << QStringLiteral("0000000000") << qint64(0);
    QTest::newRow("amount") << QStringLiteral("0000012345") << qint64(12345);
    // Twelve nines are still accepted, but 19 nines are beyond the qint64 range and, like a space,
    // an empty string or full-width digits, give -1.
    QTest::newRow("12 nines") << QStringLiteral("999999999999") << qint64(999999999999);
    QTest::newRow("space") << QStringLiteral("00000 1234") << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("full-width digit") << QString::fromUtf8("０１") << qint64(-1);
    QTest::newRow("19 digits") << QString(19, QLatin1Char('9')) << qint64(-1);
}

void TstTotals::fieldValues()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(fieldValue(text), value);
}

void TstTotals::runningTotalsFollowAddAndRemove()
{
    // Amounts and codes of a result file, one amount that is not a number.
    RecordStore data(dataLayout().lengths);
    // The third amount ends in a letter, and the fourth record has a code that is neither 0 nor 1.
    const QList<QPair<QString, QString>> records{{QStringLiteral("0000001000"), QStringLiteral("0")},
                                                 {QStringLiteral("0000002000"), QStringLiteral("1")},
                                                 {QStringLiteral("000000300A"), QStringLiteral("0")},
                                                 {QStringLiteral("0000004000"), QStringLiteral("X")}};
    for (const auto &[amount, code] : records) {
        const int r = data.rowCount();
        data.setRowCount(r + 1);
        data.setCell(r, DataColumn::Amount, amount);
        data.setCell(r, DataColumn::ResultCode, code);
    }
    // The bad amount is still counted as a record but adds nothing to the sums: amount is
    // 1000+2000+4000 = 7000. Code 0 has two records but only 1000, and codes 1 and X together have
    // 2 records and 2000+4000 = 6000. X falls under OtherResultCode.
    DataTotals t = computeDataTotals(data);
    QCOMPARE(t.records, 4);
    QCOMPARE(t.amount, 7000);
    QCOMPARE(t.badAmounts, 1);
    QVERIFY(t.hasResults());
    QCOMPARE(t.doneRecords(), 2);
    QCOMPARE(t.doneAmount(), 1000);
    QCOMPARE(t.failedRecords(), 2);
    QCOMPARE(t.failedAmount(), 6000);
    QCOMPARE(t.codeRecords[OtherResultCode], 1);
    // Removing what was added gives the totals of the rest, without a rescan.
    t.remove(QStringLiteral("000000300A"), QStringLiteral("0"));
    t.remove(QStringLiteral("0000004000"), QStringLiteral("X"));
    QCOMPARE(t.records, 2);
    QCOMPARE(t.badAmounts, 0);
    QCOMPARE(t.amount, 3000);
    QCOMPARE(t.codeRecords[OtherResultCode], 0);
    // The test expects hasResults() to be false once only the code 0 record is left.
    t.remove(QStringLiteral("0000002000"), QStringLiteral("1"));
    QVERIFY(!t.hasResults());
}

// Records kept as code page 932 bytes are summed from their bytes, wide ones from their code
// units in place, the others from their cells' strings:
// both give what the cells' texts say.
void TstTotals::compactAndStringRowsAgree()
{
    const QList<int> &lengths = dataLayout().lengths;
    // Builds one full record line from the blank record, filling the amount, the code and a name
    // padded to 30 characters.
    auto record = [](const QString &amount, const QString &code, const QString &name) {
        QStringList cells = dataLayout().blankRecord();
        cells[DataColumn::Amount] = amount;
        cells[DataColumn::ResultCode] = code;
        cells[DataColumn::Depositor] = name.leftJustified(30, QLatin1Char(' '));
        return cells.join(QString());
    };
    RecordStore data(lengths);
    // Half-width names keep rows 0, 2 and 4 compact, and the kanji name makes row 1 wide. Row 2's
    // half-width kana digit and row 3's full-width digits make their amounts bad.
    data.appendRecord(record(QStringLiteral("0000001000"), QStringLiteral("0"), QStringLiteral("ﾀﾛｳ")));
    data.appendRecord(record(QStringLiteral("0000002000"), QStringLiteral("2"), QStringLiteral("山田")));
    data.appendRecord(record(QString::fromUtf8("000000300ｱ"), QStringLiteral("0"), QStringLiteral("ﾀﾛｳ")));
    data.appendRecord(
        record(QString::fromUtf8("０００００００４００"), QStringLiteral("0"), QStringLiteral("ﾀﾛｳ")));
    data.appendRecord(record(QStringLiteral("0000000500"), QString::fromUtf8("ｱ"), QStringLiteral("ﾀﾛｳ")));
    // A row with a cell shorter than its field keeps its cells as strings.
    data.setRowCount(data.rowCount() + 1);
    // Row 5 has only an amount, shorter than its field, and it still counts: 1000+2000+500+700 =
    // 4200.
    data.setCell(5, DataColumn::Amount, QStringLiteral("700"));
    QVERIFY(data.isCompactRow(0));
    QVERIFY(data.isWideRow(1));
    QVERIFY(data.isCompactRow(2));
    QVERIFY(data.isWideRow(3));
    QVERIFY(!data.isCompactRow(5) && !data.isWideRow(5));
    // The expected totals come from adding each row's cell strings, so the checks below compare
    // the byte and code-unit paths against the string path.
    DataTotals expected;
    for (int r = 0; r < data.rowCount(); ++r)
        expected.add(data.cell(r, DataColumn::Amount), data.cell(r, DataColumn::ResultCode));
    const DataTotals t = computeDataTotals(data);
    QCOMPARE(t.records, 6);
    QCOMPARE(t.amount, 4200);
    QCOMPARE(t.badAmounts, 2);
    QCOMPARE(t.amount, expected.amount);
    QCOMPARE(t.badAmounts, expected.badAmounts);
    QCOMPARE(t.codeRecords, expected.codeRecords);
    QCOMPARE(t.codeAmount, expected.codeAmount);
    QCOMPARE(t.codeRecords[OtherResultCode], 2);
}

void TstTotals::recomputedCells_data()
{
    QTest::addColumn<qint64>("records");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<QStringList>("cells");
    // Cells are written as "column:text". A count has 6 digits and an amount 12.
    QTest::newRow("request file") << qint64(3) << qint64(4500) << qint64(0)
                                  << QStringList{QStringLiteral("1:000003"),
                                                 QStringLiteral("2:000000004500")};
    // With one failed record, code 0 gets 2 records and 4500-1500 = 3000, and code 1 gets 1 record
    // and 1500. These are the extra cells 3 to 6, which do not appear when nothing failed.
    QTest::newRow("result file") << qint64(3) << qint64(4500) << qint64(1)
                                 << QStringList{QStringLiteral("1:000003"), QStringLiteral("2:000000004500"),
                                                QStringLiteral("3:000002"), QStringLiteral("4:000000003000"),
                                                QStringLiteral("5:000001"), QStringLiteral("6:000000001500")};
    QTest::newRow("largest sum") << qint64(999999) << qint64(999999999999) << qint64(0)
                                 << QStringList{QStringLiteral("1:999999"), QStringLiteral("2:999999999999")};
    // An amount sum of 13 digits or a count of 1000000 records gives no cells at all, not
    // truncated ones.
    QTest::newRow("sum of 13 digits") << qint64(2) << qint64(1000000000000) << qint64(0) << QStringList{};
    QTest::newRow("too many records") << qint64(1000000) << qint64(1) << qint64(0) << QStringList{};
}

void TstTotals::recomputedCells()
{
    QFETCH(qint64, records);
    QFETCH(qint64, amount);
    QFETCH(qint64, failed);
    QFETCH(QStringList, cells);
    DataTotals t;
    t.records = records;
    t.amount = amount;
    // The failed records hold a third of the sum.
    t.codeRecords[0] = records - failed;
    // With amount 4500 and failures, code 0 keeps 4500 - 4500/3 = 3000, and code 1 gets the
    // remaining 1500 on the next lines.
    t.codeAmount[0] = failed ? amount - amount / 3 : amount;
    t.codeRecords[1] = failed;
    t.codeAmount[1] = amount - t.codeAmount[0];
    QStringList got;
    for (const auto &[column, text] : recomputedTrailerCells(t))
        got.append(QString::number(column) + QLatin1Char(':') + text);
    QCOMPARE(got, cells);
}

void TstTotals::grouping()
{
    // Commas go between each group of three digits counted from the right, and none below 1000.
    QCOMPARE(groupedNumber(0), QStringLiteral("0"));
    QCOMPARE(groupedNumber(999), QStringLiteral("999"));
    QCOMPARE(groupedNumber(1000), QStringLiteral("1,000"));
    QCOMPARE(groupedNumber(1234567890123), QStringLiteral("1,234,567,890,123"));
}

void TstTotals::charsets_data()
{
    // The kind is carried as int and cast back to RecordKind in charsets(). The column is the
    // field's index within that record kind.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("refused");
    QTest::newRow("預金者名") << int(RecordKind::Data) << 8 << QString::fromUtf8("ｱﾝﾞﾟAZ09 ().-")
                              << QString::fromUtf8("ｧｯｰ｡｢｣､･ｦa/");
    QTest::newRow("引落銀行名") << int(RecordKind::Data) << 2 << QString::fromUtf8("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ")
                                << QString::fromUtf8("().ｧｰ");
    QTest::newRow("委託者名") << int(RecordKind::Header) << 4 << QString::fromUtf8("ｶ)ﾔﾏﾀﾞ.")
                              << QString::fromUtf8("ｬ");
    QTest::newRow("data ダミー") << int(RecordKind::Data) << 5 << QStringLiteral(" ") << QStringLiteral("A0");
    QTest::newRow("引落金額") << int(RecordKind::Data) << 9 << QStringLiteral("0123456789")
                              << QString::fromUtf8(" ０A");
    QTest::newRow("trailer ダミー") << int(RecordKind::Trailer) << 7 << QStringLiteral(" ")
                                    << QStringLiteral("-");
}

void TstTotals::charsets()
{
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(QString, accepted);
    QFETCH(QString, refused);
    const FieldCharset set = fieldCharset(RecordKind(kind), column);
    // The accepted characters are checked as one text, and each refused one alone.
    QVERIFY(isBankText(set, accepted));
    for (const QChar c : refused)
        QVERIFY2(!isBankChar(set, c), qPrintable(QString(c)));
}

// Runs the tests without a GUI application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TstTotals)
#include "tst_totals.moc"
