// The pre-send check: every rule on hostile records (each code exactly where it should fire and
// nowhere else), the totals on large sums, duplicates, messages, and the re-check of single
// changes against a whole check.

#include "Check.h"
#include "RecordFixtures.h"
#include "RecordStore.h"

#include <QRandomGenerator>
#include <QTest>

using namespace velmora;
using fixture::u8;

namespace {

using Fields = QList<QPair<int, QString>>;

// A document the check finds nothing in: header, two data records, trailer, end.
struct Document
{
    // Each pair is a column index and the text for that column, before padding. Columns not listed
    // are left to fixture::line.
    Fields header{{3, QStringLiteral("1234567890")},
                  {4, u8("ｶ)ﾍﾞﾙﾓ-ﾗ")},
                  {5, QStringLiteral("1215")},
                  {6, QStringLiteral("0001")},
                  {7, u8("ﾐｽﾞﾎ")},
                  {8, QStringLiteral("001")},
                  {9, u8("ﾄｳｷﾖｳ")},
                  {11, QStringLiteral("1234567")}};
    // Amounts 1000 and 2000 with customers C0001 and C0002 give the record pair no shared customer
    // number and no shared account and amount. So neither D1 nor D2 fires on the clean document.
    QList<Fields> data{dataFields(1000001, u8("ﾔﾏﾀﾞ ﾀﾛｳ"), 1000, QStringLiteral("C0001")),
                       dataFields(1000002, u8("ｽｽﾞｷ ﾊﾅｺ"), 2000, QStringLiteral("C0002"))};
    // Count 2 and amount 3000 equal the two data records and 1000 + 2000, so T1 and T2 stay quiet
    // until a test edits either side.
    Fields trailer{{1, QStringLiteral("2")}, {2, QStringLiteral("3000")}};
    // The end record gets no fields, so everything in it comes from fixture::line.
    Fields end;

    // Static so that largeSums and the other bulk tests can build records for their own Document
    // without the two default ones.
    static Fields dataFields(int account, const QString &name, qint64 amount, const QString &customer)
    {
        return {
            {1, QStringLiteral("0001")},   {2, u8("ﾐｽﾞﾎ")}, {3, QStringLiteral("001")},   {4, u8("ﾄｳｷﾖｳ")},
            {7, QString::number(account)}, {8, name},       {9, QString::number(amount)}, {11, customer}};
    }

    // Applies edits "d1:8=VALUE" (record kind h/d/t/e, record, field, value padded as in a file).
    void apply(const QStringList &edits)
    {
        // Example "d1:11=C0001": colon is 2 and equals is 5, so row is mid(1, 1) = 1, column is
        // mid(3, 2) = 11, and the value is "C0001".
        for (const QString &edit : edits) {
            const qsizetype colon = edit.indexOf(QLatin1Char(':'));
            const qsizetype equals = edit.indexOf(QLatin1Char('='));
            // The row is parsed for every kind but used only for 'd'. Header, trailer and end
            // always edit their single record.
            const int row = edit.mid(1, colon - 1).toInt();
            const int column = edit.mid(colon + 1, equals - colon - 1).toInt();
            Fields *fields = nullptr;
            switch (edit.at(0).unicode()) {
            case u'h':
                fields = &header;
                break;
            case u'd':
                // The row must already exist in data. apply never adds records, it only edits
                // them.
                fields = &data[row];
                break;
            case u't':
                fields = &trailer;
                break;
            // Any letter other than h, d or t, including 'e', edits the end record.
            default:
                fields = &end;
                break;
            }
            // Appended after the default pairs, so an edited column reaches fixture::line twice:
            // once with its default and once with the new text.
            fields->append({column, edit.mid(equals + 1)});
        }
    }
};

// One RecordStore per record kind, each sized by that kind's layout lengths. The check reads these
// four stores, not the Document.
struct Stores
{
    RecordStore header{headerLayout().lengths};
    RecordStore data{dataLayout().lengths};
    RecordStore trailer{trailerLayout().lengths};
    RecordStore end{endLayout().lengths};

    // Each record is appended in Document order, so data row n holds d.data[n]. Header, trailer
    // and end get exactly one record each.
    explicit Stores(const Document &d)
    {
        header.appendRecord(fixture::line(headerLayout(), d.header));
        for (const Fields &fields : d.data)
            data.appendRecord(fixture::line(dataLayout(), fields));
        trailer.appendRecord(fixture::line(trailerLayout(), d.trailer));
        end.appendRecord(fixture::line(endLayout(), d.end));
    }
};

// Findings as "d0:8 C1": record kind, record, field, code.
QStringList described(const std::vector<Finding> &findings)
{
    // Indexed by int(f.kind), so these letters must follow RecordKind's order: header, data,
    // trailer, end.
    static const char Kinds[] = "hdte";
    QStringList result;
    // A Data finding at row 0, column 8 with code C1 becomes "d0:8 C1". The list keeps the order
    // of findings(), so expected lists in the tests compare order as well as content.
    for (const Finding &f : findings)
        result.append(QStringLiteral("%1%2:%3 %4")
                          .arg(QLatin1Char(Kinds[int(f.kind)]))
                          .arg(f.row)
                          .arg(f.column)
                          .arg(codeName(f.code)));
    return result;
}

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList result;
    // fromUtf8 keeps the kana and kanji in the test literals intact.
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// A fresh check in the default mode, used wherever only the described findings matter.
QStringList checked(const Stores &s)
{
    DocumentCheck check(s.header, s.data, s.trailer, s.end);
    check.run();
    return described(check.findings());
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies rows for the slot of the same
// name.
class TstCheck : public QObject
{
    Q_OBJECT
  private slots:
    void rules_data();
    void rules();
    void countsAndSeverities();
    void messages_data();
    void messages();
    void largeSums_data();
    void largeSums();
    void largeDocumentOnTwoThreads();
    void recheckMatchesWholeCheck();
    void linesAndPositions();
};

void TstCheck::rules_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("expected");
    // Each row lists edits to apply to the clean Document and the exact ordered findings they must
    // produce.
    auto row = [](const char *name, std::initializer_list<const char *> edits,
                  std::initializer_list<const char *> expected) {
        QTest::newRow(name) << strings(edits) << strings(expected);
    };
    row("clean document", {}, {});
    // Framing.
    row("F1 full-width letter in a name", {"d0:8=ﾔﾏﾀﾞＡ"}, {"d0:8 F1", "d0:8 C1"});
    // The kanji also changes the bank name away from the directory's, which is why K3 joins F1 and
    // C1.
    row("F1 kanji in a bank name", {"h0:7=銀行"}, {"h0:7 F1", "h0:7 C1", "h0:7 K3"});
    row("F2 character code page 932 lacks", {"d0:8=ﾔﾏﾀﾞ😀"}, {"d0:8 F2"});
    row("F2 in a filler", {"e0:1=😀"}, {"e0:1 F2", "e0:1 C3"});
    // Structure.
    row("S1 data record kind", {"d0:0=3"}, {"d0:0 S1"});
    row("S1 header record kind", {"h0:0=2"}, {"h0:0 S1"});
    row("S1 trailer record kind", {"t0:0=9"}, {"t0:0 S1"});
    row("S1 end record kind", {"e0:0=8"}, {"e0:0 S1"});
    row("S2 type code", {"h0:1=21"}, {"h0:1 S2"});
    row("S3 code kind", {"h0:2=1"}, {"h0:2 S3"});
    // Numeric fields: the value rules wait until the digits are right.
    row("N1 spaces in an amount", {"d0:9=  1000"}, {"d0:9 N1"});
    row("N1 letter in an account", {"d0:7=12A4567"}, {"d0:7 N1"});
    row("N1 letter in a trailer count", {"t0:1=00000A"}, {"t0:1 N1"});
    row("N1 full-width digit in the debit date", {"h0:5=１２１５"}, {"h0:5 F1", "h0:5 N1"});
    // Character sets.
    row("C1 small kana in a depositor name", {"d0:8=ｼｭｳｼﾞ"}, {"d0:8 C1"});
    row("C1 long vowel in a bank name", {"d0:2=ﾐｽﾞﾎｰ"}, {"d0:2 C1", "d0:2 K3"});
    row("C1 parenthesis in a branch name", {"d0:4=ﾄｳｷﾖｳ(ｷﾀ)"}, {"d0:4 C1", "d0:4 K3"});
    // The same parenthesis that gives C1 in a branch name passes in a depositor name.
    row("parenthesis in a depositor name", {"d0:8=ﾔﾏﾀﾞ(ｶ"}, {});
    row("C1 lower case in a customer number", {"d0:11=c0001"}, {"d0:11 C1"});
    row("C1 full stop in the consignor name", {"h0:4=ﾍﾞﾙﾓﾗ｡"}, {"h0:4 C1"});
    row("C2 wo in a depositor name", {"d0:8=ｦｶﾞﾜ"}, {"d0:8 C2"});
    row("C1 and C2 in one name", {"d0:8=ｦｶﾞｯﾁ"}, {"d0:8 C1", "d0:8 C2"});
    row("C3 data filler", {"d0:5=X"}, {"d0:5 C3"});
    row("C3 last data filler", {"d0:13=1"}, {"d0:13 C3"});
    row("C3 header filler", {"h0:12=X"}, {"h0:12 C3"});
    row("C3 trailer filler", {"t0:7=X"}, {"t0:7 C3"});
    row("C3 end filler", {"e0:1=X"}, {"e0:1 C3"});
    // Values.
    row("V1 30 February", {"h0:5=0230"}, {"h0:5 V1"});
    row("V1 month 13", {"h0:5=1301"}, {"h0:5 V1"});
    row("V1 zeros", {"h0:5=0000"}, {"h0:5 V1"});
    row("V1 31 April", {"h0:5=0431"}, {"h0:5 V1"});
    // 0229 passes while 0230 and 0431 fail, so the day limit follows the month.
    row("29 February", {"h0:5=0229"}, {});
    row("V2 header deposit type 3", {"h0:10=3"}, {"h0:10 V2"});
    // Deposit type 3 is refused in the header (V2) but accepted in a data record.
    row("data deposit type 3", {"d0:6=3"}, {});
    row("V2 data deposit type 4", {"d0:6=4"}, {"d0:6 V2"});
    row("V2 data deposit type 0", {"d0:6=0"}, {"d0:6 V2"});
    row("V3 new code 3", {"d0:10=3"}, {"d0:10 V3"});
    // A result code makes the whole document a result file. Trailer fields 3 to 6 then each need a
    // result total, and all four give T4.
    row("V4 result code 5 makes a result file", {"d0:12=5"},
        {"d0:12 V4", "t0:3 T4", "t0:4 T4", "t0:5 T4", "t0:6 T4"});
    // A zero amount also leaves the trailer's 3000 above the new sum 0 + 2000, hence T2.
    row("V5 amount zero", {"d0:9=0"}, {"d0:9 V5", "t0:2 T2"});
    row("V6 depositor name blank", {"d0:8="}, {"d0:8 V6"});
    row("V6 account zeros", {"d0:7=0"}, {"d0:7 V6"});
    // Totals.
    row("T1 count", {"t0:1=3"}, {"t0:1 T1"});
    row("T2 amount", {"t0:2=3001"}, {"t0:2 T2"});
    // The totals count record 0 (code 1, 1000) as one failed for 1000, and record 1 (2000) as one
    // done for 2000.
    row("result file with right results", {"d0:12=1", "t0:3=1", "t0:4=2000", "t0:5=1", "t0:6=1000"}, {});
    // The failed amount is one yen short of 1000, and only that field is flagged.
    row("T4 failed amount", {"d0:12=1", "t0:3=1", "t0:4=2000", "t0:5=1", "t0:6=999"}, {"t0:6 T4"});
    row("T4 done count", {"d0:12=1", "t0:3=2", "t0:4=2000", "t0:5=1", "t0:6=1000"}, {"t0:3 T4"});
    // Without any result code the file is a request, so a non-zero result total gives T5.
    row("T5 request file with a done count", {"t0:3=1"}, {"t0:3 T5"});
    row("T5 request file with a failed amount", {"t0:6=5"}, {"t0:6 T5"});
    // Duplicates.
    row("D1 customer number twice", {"d1:11=C0001"}, {"d0:11 D1", "d1:11 D1"});
    // Blank customer numbers are not compared with each other.
    row("blank customer numbers", {"d0:11=", "d1:11="}, {});
    // Record 1 still takes part in D1 although its depositor name carries F1.
    row("D1 across a record held as text", {"d1:11=C0001", "d1:8=ﾔﾏﾀﾞＡ"},
        {"d0:11 D1", "d1:8 F1", "d1:8 C1", "d1:11 D1"});
    // The trailer amount is set to 1000 + 1000 so that T2 does not join the two D2 findings.
    row("D2 same account and amount", {"d1:7=1000001", "d1:9=1000", "t0:2=2000"}, {"d0:7 D2", "d1:7 D2"});
    row("same account, other amount", {"d1:7=1000001"}, {});
    // Changing the branch code and name separates the pair, so no D2 fires. The new name matches
    // branch 004, so no K3 fires either.
    row("same amount, other branch",
        {"d1:7=1000001", "d1:9=1000", "d1:3=004", "d1:4=ﾏﾙﾉｳﾁﾁﾕｳｵｳ", "t0:2=2000"}, {});
    // The bank directory.
    row("K1 unknown bank", {"d0:1=9999"}, {"d0:1 K1"});
    row("K1 unknown bank in the header", {"h0:6=9999"}, {"h0:6 K1"});
    row("K2 unknown branch", {"d0:3=999"}, {"d0:3 K2"});
    row("K2 unknown branch in the header", {"h0:8=002"}, {"h0:8 K2"});
    row("K3 blank bank name", {"d0:2="}, {"d0:2 K3"});
    row("K3 other branch name in the header", {"h0:9=ﾎﾝﾃﾝ"}, {"h0:9 K3"});
    row("K3 other bank name", {"d0:2=ﾐﾂｲ"}, {"d0:2 K3"});
    // A malformed bank code gives N1 only. The directory lookup that would give K1 is skipped.
    row("N1 in a bank code leaves the directory alone", {"d0:1=00A1"}, {"d0:1 N1"});
    // The directory name for 0421 differs only by a full stop, and writing it without the stop
    // gives no K3.
    row("directory name with a full stop, written without it",
        {"d0:1=0421", "d0:2=ｸﾚﾃﾞｲｱｸﾞﾘｺﾙ", "d0:3=001", "d0:4=ﾄｳｷﾖｳ"}, {});
}

void TstCheck::rules()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, expected);
    Document d;
    d.apply(edits);
    const Stores s(d);
    // Besides the expected list, each row must give a default run and a Once run the same findings
    // and messages.
    QCOMPARE(checked(s), expected);
    // The command line's single check finds the same, with the same messages.
    DocumentCheck following(s.header, s.data, s.trailer, s.end);
    following.run();
    DocumentCheck once(s.header, s.data, s.trailer, s.end);
    once.run(DocumentCheck::Mode::Once);
    QCOMPARE(described(once.findings()), expected);
    // Messages are compared by position. This relies on both runs listing the findings in the same
    // order.
    for (size_t i = 0; i < once.findings().size(); ++i)
        QCOMPARE(once.message(once.findings()[i]), following.message(following.findings()[i]));
}

void TstCheck::countsAndSeverities()
{
    Document d;
    // These four edits give S1 and T1 as errors, and V3 plus two D1 as warnings: counts of 2 and
    // 3.
    d.apply(strings({"d0:0=3", "d0:10=3", "d1:11=C0001", "t0:1=5"}));
    const Stores s(d);
    DocumentCheck check(s.header, s.data, s.trailer, s.end);
    check.run();
    // S1 and T1 are errors; V3 and the two D1 warnings.
    QCOMPARE(check.errorCount(), 2);
    QCOMPARE(check.warningCount(), 3);
    // The rule table must be indexed by code, with every code having a two-letter name such as
    // "C1".
    for (int c = 0; c < CheckCodeCount; ++c) {
        const CheckRule &rule = checkRule(CheckCode(c));
        QCOMPARE(int(rule.code), c);
        QCOMPARE(QLatin1String(rule.name).size(), 2);
    }
}

void TstCheck::messages_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("message");
    // Each row names one finding as "d0:8 C1" and the exact message text the check must give for
    // it.
    QTest::newRow("small kana") << strings({"d0:8=ｼｭｳｼﾞ"}) << u8("d0:8 C1")
                                << u8("小さい「ｭ」は使えません。大きい「ﾕ」にしてください");
    QTest::newRow("small tsu") << strings({"d0:8=ﾊｯﾄﾘ"}) << u8("d0:8 C1")
                               << u8("小さい「ｯ」は使えません。大きい「ﾂ」にしてください");
    QTest::newRow("full-width katakana") << strings({"d0:8=ｻﾄｳ サ"}) << u8("d0:8 C1")
                                         << u8("全角の「サ」は使えません。半角の「ｻ」にしてください");
    QTest::newRow("full-width voiced katakana") << strings({"d0:8=ガ"}) << u8("d0:8 C1")
                                                << u8("全角の「ガ」は使えません。半角の「ｶﾞ」にしてください");
    QTest::newRow("kanji") << strings({"d0:8=山"}) << u8("d0:8 C1")
                           << u8("「山」は使えません。半角カナ・英大文字・数字・空白で書いてください");
    QTest::newRow("long vowel") << strings({"d0:2=ﾐｽﾞﾎｰ"}) << u8("d0:2 C1")
                                << u8("長音「ｰ」は使えません。「-」にしてください");
    QTest::newRow("punctuation") << strings({"h0:4=ﾍﾞﾙﾓﾗ｡"}) << u8("h0:4 C1")
                                 << u8("記号「｡」は使えません。取り除いてください");
    QTest::newRow("symbol in a bank name")
        << strings({"d0:4=ﾄｳｷﾖｳ(ｷﾀ)"}) << u8("d0:4 C1")
        << u8("銀行名・支店名に使える記号は「-」だけです。「(」を取り除いてください");
    QTest::newRow("K3") << strings({"d0:4=ﾎﾝﾃﾝ"}) << u8("d0:4 K3")
                        << u8("引落支店名が「ﾎﾝﾃﾝ」ですが、銀行一覧では「ﾄｳｷﾖｳ」です。確かめてください");
    QTest::newRow("K3 blank") << strings({"d0:2="}) << u8("d0:2 K3")
                              << u8("引落銀行名が空白です。銀行一覧の名前「ﾐｽﾞﾎ」を入れてください");
    QTest::newRow("K2")
        << strings({"d0:3=999"}) << u8("d0:3 K2")
        << u8("支店番号「999」はみずほ（0001）の支店一覧にありません。支店番号を確かめてください");
    QTest::newRow("T1")
        << strings({"t0:1=3"}) << u8("t0:1 T1")
        << u8("合計件数が 000003 ですが、データレコードは 2 件です。「000002」にしてください");
    QTest::newRow("T2") << strings({"t0:2=3001"}) << u8("t0:2 T2")
                        << u8("合計金額が 000000003001 ですが、引落金額の合計は 3,000 円です。"
                              "「000000003000」にしてください");
    QTest::newRow("D1")
        << strings({"d1:11=C0001"}) << u8("d1:11 D1")
        << u8("顧客番号「C0001」のデータレコードが 2 件あります。二重に登録していないか確かめてください");
    QTest::newRow("F1") << strings({"d0:8=ﾔﾏﾀﾞＡ"}) << u8("d0:8 F1")
                        << u8("このレコードは保存すると 121 バイトになります。1 レコードは 120 バイトです"
                              "（全角文字は 2 バイト）。全角の文字を半角にしてください");
}

void TstCheck::messages()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, finding);
    QFETCH(QString, message);
    Document d;
    d.apply(edits);
    const Stores s(d);
    DocumentCheck check(s.header, s.data, s.trailer, s.end);
    check.run();
    const QStringList names = described(check.findings());
    // The message test finds its finding by described name. When it is missing, every described
    // finding is printed instead.
    const qsizetype i = names.indexOf(finding);
    QVERIFY2(i >= 0, qPrintable(names.join(QLatin1Char(','))));
    QCOMPARE(check.message(check.findings()[size_t(i)]), message);
}

void TstCheck::largeSums_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("trailerAmount");
    QTest::addColumn<QStringList>("expected");
    // 10-digit amounts of 9,999,999,999: 100 of them still fit in 12 digits, 101 do not.
    QTest::newRow("100 maximum amounts, right sum") << 100 << QStringLiteral("999999999900") << QStringList{};
    QTest::newRow("100 maximum amounts, sum off by one")
        << 100 << QStringLiteral("999999999901") << strings({"t0:2 T2"});
    QTest::newRow("101 maximum amounts") << 101 << QStringLiteral("999999999999") << strings({"t0:2 T3"});
}

void TstCheck::largeSums()
{
    QFETCH(int, records);
    QFETCH(QString, trailerAmount);
    QFETCH(QStringList, expected);
    Document d;
    d.data.clear();
    for (int i = 0; i < records; ++i)
        d.data.append(Document::dataFields(2000000 + i, u8("ﾀﾅｶ ｲﾁﾛｳ"), 9999999999LL, QString()));
    d.trailer = {{1, QString::number(records)}, {2, trailerAmount}};
    const Stores s(d);
    DocumentCheck check(s.header, s.data, s.trailer, s.end);
    check.run();
    QCOMPARE(described(check.findings()), expected);
    // The running total must hold the exact product even past 12 digits, here up to
    // 1,009,999,999,899.
    QCOMPARE(check.dataTotals().amount, 9999999999LL * records);
}

void TstCheck::largeDocumentOnTwoThreads()
{
    // Enough records for the check to split them; hostile records on both sides of the split,
    // and a pair of customer numbers across it.
    const int records = 120000;
    Document d;
    d.data.clear();
    qint64 sum = 0;
    QStringList expected;
    for (int i = 0; i < records; ++i) {
        // Rows 0, 9973, …, 119676 (13 rows) get small kana, spread over the whole range.
        const bool smallKana = i % 9973 == 0;
        // Rows 17 and 110017 share one customer number, far apart in the document.
        const QString customer =
            i == 17 || i == 110017 ? QStringLiteral("TWICE") : QStringLiteral("K%1").arg(i);
        d.data.append(
            Document::dataFields(3000000 + i, smallKana ? u8("ｷｬﾝﾃﾞｨ") : u8("ｷﾔﾝﾃﾞｲ"), 100 + i, customer));
        // The sum is 100 × 120000 plus 0 + … + 119999, which comes to 7,211,940,000 and fits 12
        // digits, so the trailer stays correct.
        sum += 100 + i;
        // Expected findings are added in row order, and no row gets both C1 and D1, so this order
        // is the one described() must produce.
        if (smallKana)
            expected.append(QStringLiteral("d%1:8 C1").arg(i));
        if (i == 17 || i == 110017)
            expected.append(QStringLiteral("d%1:11 D1").arg(i));
    }
    d.trailer = {{1, QString::number(records)}, {2, QString::number(sum)}};
    const Stores s(d);
    QCOMPARE(checked(s), expected);
    DocumentCheck once(s.header, s.data, s.trailer, s.end);
    // Once mode must find exactly the same list on the large document.
    once.run(DocumentCheck::Mode::Once);
    QCOMPARE(described(once.findings()), expected);
}

void TstCheck::recheckMatchesWholeCheck()
{
    // Random edits, insertions and removals, each reported as the one road reports it; after
    // every one the findings kept up to date equal a fresh whole check.
    Document d;
    d.data.clear();
    // Accounts repeat every 7 rows, amounts every 5 (including 0) and customers every 11. The
    // start therefore already holds V5, D1 and D2 findings. The amounts add up to 8000 against the
    // trailer's 4000.
    for (int i = 0; i < 40; ++i)
        d.data.append(Document::dataFields(4000000 + i % 7, u8("ｻﾄｳ ﾐﾎ"), 100 * (i % 5),
                                           QStringLiteral("C%1").arg(i % 11)));
    d.trailer = {{1, QStringLiteral("40")}, {2, QStringLiteral("4000")}};
    Stores s(d);
    DocumentCheck live(s.header, s.data, s.trailer, s.end);
    live.run();

    // The fixed seed makes every run take the same 400 steps, so a failing step can be repeated.
    QRandomGenerator random(1215);
    // The replacement values are already padded to each field's length. They mix valid text with
    // blanks, zeros, an inner space, small kana and a full-width letter, so rules switch on and
    // off.
    const QList<QPair<int, QStringList>> values{
        {DataColumn::Amount,
         {QStringLiteral("0000000100"), QStringLiteral("0000000000"), QStringLiteral("00000 0100")}},
        {DataColumn::ResultCode, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("X")}},
        {DataColumn::Customer,
         {QStringLiteral("C1                  "), QStringLiteral("                    "),
          u8("ｼｭｳ                 ")}},
        {DataColumn::Account, {QStringLiteral("4000001"), QStringLiteral("0000000")}},
        {DataColumn::Depositor,
         {u8("ﾔﾏﾀﾞ") + QString(26, QLatin1Char(' ')), u8("ﾔﾏﾀﾞＡ") + QString(25, QLatin1Char(' '))}},
    };
    for (int step = 0; step < 400; ++step) {
        const int what = random.bounded(10);
        // Inserts copy a random original record and stop at 60 rows. The store is changed before
        // the check is told.
        if (what == 0 && s.data.rowCount() < 60) {
            const int row = random.bounded(s.data.rowCount() + 1);
            s.data.insertRow(row);
            s.data.setRecord(row, fixture::line(dataLayout(), d.data.at(random.bounded(int(d.data.size())))));
            live.recordInserted(RecordKind::Data, row);
        } else if (what == 1 && s.data.rowCount() > 1) {
            const int row = random.bounded(s.data.rowCount());
            // The cells are read before removeRow, because recordRemoved is given the removed
            // contents.
            const QStringList cells = s.data.cells(row);
            s.data.removeRow(row);
            live.recordRemoved(RecordKind::Data, row, cells);
        } else if (what == 2) {
            // Trailer columns Count through Count + 5 get 0, 100 or 200, zero-padded to the field
            // length.
            const int column = TrailerColumn::Count + random.bounded(6);
            // The old text is read before setCell, because cellChanged is given the value that was
            // replaced.
            const QString old = s.trailer.cell(0, column);
            const int length = trailerLayout().lengths.at(column);
            s.trailer.setCell(
                0, column, QString::number(random.bounded(3) * 100).rightJustified(length, QLatin1Char('0')));
            live.cellChanged(RecordKind::Trailer, 0, column, old);
        } else {
            const auto &[column, choices] = values.at(random.bounded(int(values.size())));
            const int row = random.bounded(s.data.rowCount());
            const QString old = s.data.cell(row, column);
            s.data.setCell(row, column, choices.at(random.bounded(int(choices.size()))));
            live.cellChanged(RecordKind::Data, row, column, old);
        }
        // A fresh whole check on the same stores is the reference for the incrementally updated
        // findings and counts.
        DocumentCheck whole(s.header, s.data, s.trailer, s.end);
        whole.run();
        QCOMPARE(described(live.findings()), described(whole.findings()));
        QCOMPARE(live.errorCount(), whole.errorCount());
        QCOMPARE(live.warningCount(), whole.warningCount());
        // The test stops at the first mismatch and logs the step, so later steps do not bury it.
        if (QTest::currentTestFailed()) {
            qWarning("after step %d", step);
            return;
        }
    }
}

void TstCheck::linesAndPositions()
{
    Document d;
    d.apply(strings({"d1:11=C0002X", "t0:7=X", "e0:1=X"}));
    const Stores s(d);
    DocumentCheck check(s.header, s.data, s.trailer, s.end);
    check.run();
    // Lines count from 1 in file order: header, then each data record, then trailer and end.
    QCOMPARE(check.lineOf(RecordKind::Header, 0), 1);
    QCOMPARE(check.lineOf(RecordKind::Data, 0), 2);
    QCOMPARE(check.lineOf(RecordKind::Data, 1), 3);
    QCOMPARE(check.lineOf(RecordKind::Trailer, 0), 4);
    QCOMPARE(check.lineOf(RecordKind::End, 0), 5);
    // Positions count from 1. End field 1 sits at 2, right after the one-character record kind.
    QCOMPARE(fieldPosition(RecordKind::Data, DataColumn::Customer), 92);
    QCOMPARE(fieldPosition(RecordKind::Header, HeaderColumn::DebitDate), 55);
    QCOMPARE(fieldPosition(RecordKind::Trailer, 7), 56);
    QCOMPARE(fieldPosition(RecordKind::End, 1), 2);
    // The returned pair brackets the findings for trailer field 7. A difference of one and the C3
    // at first show that exactly one finding is there.
    const auto [first, last] = check.findingsAt(RecordKind::Trailer, 0, 7);
    QCOMPARE(last - first, 1);
    QCOMPARE(check.findings()[size_t(first)].code, CheckCode::C3);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstCheck)
#include "tst_check.moc"
