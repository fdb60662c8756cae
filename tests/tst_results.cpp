// The result codes' meanings, the per-code summary set against the trailer, and the follow-up
// request file of the failed records.

#include "Cp932.h"
#include "RecordWriter.h"
#include "ResultCodes.h"
#include "ResultFixtures.h"
#include "ResultFollowUp.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Builds a store sized by the layout's field lengths and appends each line as one record, in
// order.
RecordStore storeOf(const RecordLayout &layout, const QStringList &lines)
{
    RecordStore store(layout.lengths);
    for (const QString &l : lines)
        store.appendRecord(l);
    return store;
}

// The four stores of a record file's lines.
struct Document
{
    RecordStore header, data, trailer, end;
    explicit Document(const QStringList &lines)
        : header(storeOf(headerLayout(), {lines.first()})),
          data(storeOf(dataLayout(), lines.mid(1, lines.size() - 3))),
          trailer(storeOf(trailerLayout(), {lines.at(lines.size() - 2)})),
          end(storeOf(endLayout(), {lines.last()}))
    {
    }
    DataTotals totals() const { return computeDataTotals(data); }
    // Reads the trailer totals from the cells of the trailer's only row, row 0.
    TrailerTotals trailerTotals() const { return readTrailer(trailer.cells(0)); }
};

// Overwrites the one character at offset 111, the column followUp resets to "0" as the result
// code; a longer code makes the line longer.
QString withCode(QString line, const QString &code)
{
    return line.replace(111, 1, code);
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

  private slots:
    // Each listed bank code maps to its fixed meaning. Every other input maps to 不明なコード, including
    // a blank, an empty string, the two-digit "10" and a full-width zero.
    void meaning_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("振替済");
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("資金不足");
        QTest::newRow("2") << QStringLiteral("2") << QStringLiteral("取引なし");
        QTest::newRow("3") << QStringLiteral("3") << QStringLiteral("預金者の都合による振替停止");
        QTest::newRow("4") << QStringLiteral("4") << QStringLiteral("預金口座振替依頼書なし");
        QTest::newRow("8") << QStringLiteral("8") << QStringLiteral("委託者の都合による振替停止");
        QTest::newRow("9") << QStringLiteral("9") << QStringLiteral("その他");
        // The code is quoted in the row name, so the empty and the space rows still get distinct,
        // readable names.
        for (const char *other : {"5", "6", "7", " ", "", "A", "10", "０"})
            QTest::newRow(qPrintable(QStringLiteral("other '%1'").arg(QString::fromUtf8(other))))
                << QString::fromUtf8(other) << QStringLiteral("不明なコード");
    }
    void meaning()
    {
        QFETCH(QString, code);
        QFETCH(QString, meaning);
        QCOMPARE(resultCodeMeaning(code), meaning);
    }

    // A file whose codes are all "0" counts as an unanswered request file. Any other code, even a
    // blank, means the bank has written results.
    void holdsResultCodes_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("holds");
        QTest::newRow("request file") << fixture::recordLinesWithCodes({u"0", u"0"}) << false;
        QTest::newRow("one failed") << fixture::recordLinesWithCodes({u"0", u"1"}) << true;
        QTest::newRow("blank code") << fixture::recordLinesWithCodes({u" ", u"0"}) << true;
    }
    void holdsResultCodes()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, holds);
        QCOMPARE(velmora::holdsResultCodes(Document(lines).data), holds);
    }

    // The table lists the bank's codes always, and any other code that occurs.
    void summaryText()
    {
        const Document doc(fixture::resultLines());
        // The whole summary text must equal the fixture's text, and the trailer's result fields
        // must agree with the totals computed from the data.
        QCOMPARE(resultSummaryText(doc.totals(), doc.trailerTotals()), fixture::resultSummary());
        QVERIFY(trailerResultsMatch(doc.totals(), doc.trailerTotals()));
    }

    // The data side of the fixture is 2 transferred records for 400 and 7 failed records for 4100.
    // The last four trailerLine arguments give the trailer's transferred count and amount, then
    // its failed count and amount.
    void summaryMismatch_data()
    {
        QTest::addColumn<QString>("trailer");
        QTest::addColumn<QString>("comparison");
        QTest::newRow("failed amount")
            << fixture::trailerLine(9, 4500, 2, 400, 7, 4000)
            << QStringLiteral("振替済件数\t2\t2\t一致\n振替済金額\t400\t400\t一致\n"
                              "振替不能件数\t7\t7\t一致\n振替不能金額\t4100\t4000\t不一致\n");
        QTest::newRow("request trailer")
            << fixture::trailerLine(9, 4500, 0, 0, 0, 0)
            << QStringLiteral("振替済件数\t2\t0\t不一致\n振替済金額\t400\t0\t不一致\n"
                              "振替不能件数\t7\t0\t不一致\n振替不能金額\t4100\t0\t不一致\n");
        QString blanks = fixture::trailerLine(9, 4500, 2, 400, 7, 4100);
        // Blanks the six characters from offset 19, the trailer's transferred-count field, so that
        // field is reported as 数字でない.
        blanks.replace(19, 6, QStringLiteral("      "));
        QTest::newRow("count not digits")
            << blanks
            << QStringLiteral("振替済件数\t2\t数字でない\t不一致\n振替済金額\t400\t400\t一致\n"
                              "振替不能件数\t7\t7\t一致\n振替不能金額\t4100\t4100\t一致\n");
    }
    void summaryMismatch()
    {
        QFETCH(QString, trailer);
        QFETCH(QString, comparison);
        QStringList lines = fixture::resultLines();
        // Only the trailer line, the second to last, is replaced; the data lines stay the
        // fixture's own.
        lines[lines.size() - 2] = trailer;
        const Document doc(lines);
        const QString text = resultSummaryText(doc.totals(), doc.trailerTotals());
        // The text must end with the comparison header, the four rows and the mismatch sentence,
        // with nothing after them.
        QVERIFY2(text.endsWith(QStringLiteral("項目\tデータから\tトレーラ\t照合\n") + comparison +
                               QStringLiteral("トレーラの振替結果と一致しません\n")),
                 qPrintable(text));
        QVERIFY(!trailerResultsMatch(doc.totals(), doc.trailerTotals()));
    }

    // An amount that is not all digits is named, and the totals cannot match.
    void summaryBadAmount()
    {
        QStringList lines = fixture::resultLines();
        // lines[2] is the second data record, and offsets 80 to 89 hold its amount. The stray X
        // keeps the record in the code-1 count but adds 0 to that code's amount.
        lines[2].replace(80, 10, QStringLiteral("00000002X0"));
        const Document doc(lines);
        const QString text = resultSummaryText(doc.totals(), doc.trailerTotals());
        QVERIFY(text.contains(QStringLiteral("1\t資金不足\t1\t0\n")));
        QVERIFY(text.contains(QStringLiteral("引落金額が数字でないレコード\t\t1\t金額に含めていません\n")));
        QVERIFY(text.endsWith(QStringLiteral("トレーラの振替結果と一致しません\n")));
    }

    // The failed records, codes reset, everything else kept; the trailer recomputed.
    void followUp()
    {
        const Document doc(fixture::resultLines());
        FollowUpRecords out;
        QString error;
        QVERIFY(BuildFollowUp(doc.header, doc.data, doc.trailer, doc.end, &out, &error));
        QCOMPARE(out.header.recordText(0), doc.header.recordText(0));
        QCOMPARE(out.end.recordText(0), doc.end.recordText(0));
        QStringList expected;
        // Each record whose code is not "0" is rebuilt with its original 1-based sequence number
        // and its code set to "0". Records are therefore not renumbered in the follow-up.
        for (int i = 0; i < fixture::resultRecords().size(); ++i)
            if (fixture::resultRecords().at(i).code != QLatin1String("0"))
                expected.append(withCode(fixture::resultDataLine(i + 1, fixture::resultRecords().at(i)),
                                         QStringLiteral("0")));
        QStringList written;
        for (int r = 0; r < out.data.rowCount(); ++r)
            written.append(out.data.recordText(r));
        QCOMPARE(written, expected);
        // 新規ｺｰﾄﾞ is kept: record 2 had "1", record 5 "2".
        QCOMPARE(out.data.cell(0, DataColumn::NewCode), QStringLiteral("1"));
        QCOMPARE(out.data.cell(2, DataColumn::NewCode), QStringLiteral("2"));
        // The new trailer counts only the 7 failed records, totalling 4100, and zeroes every
        // result field.
        QCOMPARE(out.trailer.recordText(0), fixture::trailerLine(7, 4100, 0, 0, 0, 0));
        QCOMPARE(out.amount, 4100);

        // Through the writer, as the file the bank gets.
        QTemporaryDir dir;
        // The temporary directory and the file are removed when dir goes out of scope.
        const QString path = dir.filePath(QStringLiteral("next.txt"));
        QVERIFY(WriteRecordFile(path, out.header, out.data, out.trailer, out.end, &error));
        // The file must hold, in CP932, the header, the rebuilt failed records, the recomputed
        // trailer and the end record, in that order.
        QCOMPARE(fixture::read(path),
                 fixture::cp932Lines(
                     QStringList{doc.header.recordText(0)} + expected +
                     QStringList{fixture::trailerLine(7, 4100, 0, 0, 0, 0), doc.end.recordText(0)}));
    }

    void followUpRefused_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("no failed record") << fixture::recordLinesWithCodes({u"0", u"0"})
                                          << QStringLiteral("振替不能のレコードがありません。");
        QStringList bad = fixture::resultLines();
        // lines[4] is the fourth data record, a failed one, and a space inside its amount makes it
        // not all digits.
        bad[4].replace(80, 10, QStringLiteral("0000000 40"));
        QTest::newRow("failed amount not digits")
            << bad
            << QStringLiteral(
                   "引落金額が数字でない振替不能レコードが 1 件あります。金額を直してから書き出してください");
        QStringList huge = fixture::resultLines();
        // Records 2, 4 and 5 get the largest ten-digit amount. Record 2 is then copied 98 more
        // times, so at least 100 failed amounts of 9999999999 are summed, too large for the
        // trailer's fields.
        huge[2].replace(80, 10, QStringLiteral("9999999999"));
        huge[4].replace(80, 10, QStringLiteral("9999999999"));
        huge[5].replace(80, 10, QStringLiteral("9999999999"));
        QStringList many = huge;
        for (int i = 0; i < 98; ++i)
            many.insert(2, huge.at(2));
        QTest::newRow("sum too large")
            << many << QStringLiteral("振替不能分の件数か金額がトレーラの桁数に収まりません。");
    }
    void followUpRefused()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        const Document doc(lines);
        FollowUpRecords out;
        QString message;
        // On refusal, BuildFollowUp returns false and the message holds the exact user-facing
        // text.
        QVERIFY(!BuildFollowUp(doc.header, doc.data, doc.trailer, doc.end, &out, &message));
        QCOMPARE(message, error);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
