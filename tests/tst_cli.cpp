// velmora-cli as scripts use it: its output, error messages and exit codes.

#include "Cp932.h"
#include "RecordFile.h"
#include "RecordFixtures.h"
#include "RecordLayout.h"
#include "ResultFixtures.h"
#include "U_CharConverter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velmora;

using fixture::cp932Lines;
using fixture::recordLine;
using fixture::recordLines;
using fixture::u8;

namespace {

// Outcome of one run of the CLI. exitCode stays at -1 when the process did not finish normally, so
// every exit-code comparison fails for a hang or a crash instead of passing by chance.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the binary named by the build macro VELMORA_CLI with the given arguments and waits up to
// 60 seconds. On a timeout or an abnormal exit it returns the default Run, with -1 and empty
// output. Both streams are decoded as UTF-8 so they can be compared directly with the u8() strings
// the tests expect.
Run runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_CLI), arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    // Output is read only after the process has finished, so out and err hold everything the CLI
    // wrote.
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A record file for lint: the consignor name has a long vowel (C1, line 1), the second data
// record a letter in its account (N1) and new code 5 (V3), the trailer counts 3 records (T1).
QStringList lintLines()
{
    using fixture::line;
    // Data-layout fields 1 to 4 carry bank code, bank name, branch code and branch name, in the
    // same order DataRecord uses. Both data records share them.
    const QList<QPair<int, QString>> bank{{1, u8("0001")}, {2, u8("ﾐｽﾞﾎ")}, {3, u8("001")}, {4, u8("ﾄｳｷﾖｳ")}};
    // The header carries the same bank values, but in fields 6 to 9.
    const QList<QPair<int, QString>> consignorBank{
        {6, u8("0001")}, {7, u8("ﾐｽﾞﾎ")}, {8, u8("001")}, {9, u8("ﾄｳｷﾖｳ")}};
    // Header, two data records, trailer, end. Amounts 1000 + 2000 = 3000 match the trailer amount,
    // so the trailer's only fault is the count of 3 where there are 2 records. That yields exactly
    // one T1 finding.
    return {
        line(headerLayout(), consignorBank + QList<QPair<int, QString>>{{4, u8("ﾍﾞﾙﾓｰﾗ")}, {5, u8("1215")}}),
        line(dataLayout(),
             bank + QList<QPair<int, QString>>{{7, u8("1000001")}, {8, u8("ﾔﾏﾀﾞ ﾀﾛｳ")}, {9, u8("1000")}}),
        line(dataLayout(), bank +
                               QList<QPair<int, QString>>{
                                   {7, u8("10A0002")}, {8, u8("ｽｽﾞｷ ﾊﾅｺ")}, {9, u8("2000")}, {10, u8("5")}}),
        line(trailerLayout(), {{1, u8("3")}, {2, u8("3000")}}), line(endLayout())};
}

// The exact usage text the CLI writes to stderr for a bad command line, together with exit code
// 64. badArguments and resultsErrors compare it byte for byte, so any change to the CLI's usage
// text must be made here too.
QString usageLine()
{
    return u8(
        "usage: velmora-cli check FILE | normalize number|text LENGTH TEXT | convert IN OUT | dump FILE | "
        "bank CODE [BRANCH] | totals FILE | fix IN OUT [--totals] [--bank-names] | lint FILE [--json] | "
        "results FILE | "
        "failed FILE OUT\n");
}

// A data record of a bank and branch (codes and names), an amount and a result code.
struct DataRecord
{
    // Names left empty act as blank fields that fix --bank-names may fill. Codes without a
    // directory entry keep them blank.
    QString bank, bankName, branch, branchName;
    QString amount;
    // A code of "0" leaves the totals output without the debited and not-debited lines, as the
    // "matches" row shows. Any other code, such as "1" in the "result codes" row, brings those
    // lines in.
    QString resultCode = QStringLiteral("0");
};

// Only data-layout fields 1 to 4, 9 (amount) and 12 (result code) are given. fixture::line
// supplies every other field.
QString dataRecordLine(const DataRecord &r)
{
    return fixture::line(
        dataLayout(),
        {{1, r.bank}, {2, r.bankName}, {3, r.branch}, {4, r.branchName}, {9, r.amount}, {12, r.resultCode}});
}

// A record file: a header of bank 0001 branch 001 with the given names, the data records, and
// a trailer with the given count and amount.
QStringList bankFileLines(const QList<DataRecord> &records, const QString &count, const QString &amount,
                          const QString &headerBankName = QString(),
                          const QString &headerBranchName = QString())
{
    // The header always names bank 0001 and branch 001. Its names default to empty so the fix
    // tests can check that --bank-names fills them from the directory.
    QStringList lines{fixture::line(
        headerLayout(), {{6, u8("0001")}, {7, headerBankName}, {8, u8("001")}, {9, headerBranchName}})};
    for (const DataRecord &r : records)
        lines.append(dataRecordLine(r));
    // Trailer count and amount are taken as given rather than computed, so rows can make them
    // disagree with the data records on purpose.
    lines << fixture::line(trailerLayout(), {{1, count}, {2, amount}}) << fixture::line(endLayout());
    return lines;
}

} // namespace

// Each slot, or each _data/slot pair, runs the built CLI as a separate process. Scripts rely on
// stdout, stderr and exit codes exactly as checked here. Every file-based case writes its input
// into a fresh QTemporaryDir, which is removed with everything in it when the slot ends.
class TestCli : public QObject
{
    Q_OBJECT

  private slots:
    // check exits 0 for an accepted file, 1 for a rejected one and 2 for input it cannot decode.
    // Acceptance and rejection are reported on stdout, decoding errors on stderr.
    void check_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // recordLines(n) gives header, n data records, trailer and end, so recordLines(1) is 4
        // lines. recordLines(0) is the 3-line file that is rejected.
        QTest::newRow("one data record")
            << cp932Lines(recordLines(1)) << 0 << u8("accepted: 1 data records\n") << QString();
        // LF breaks are accepted as well as the CRLF that cp932Lines uses when no separator is
        // given.
        QTest::newRow("four data records, LF")
            << cp932Lines(recordLines(4), "\n") << 0 << u8("accepted: 4 data records\n") << QString();
        QTest::newRow("three lines") << cp932Lines(recordLines(0)) << 1 << u8("not accepted: 3 lines\n")
                                     << QString();
        QTest::newRow("empty file") << QByteArray() << 1 << u8("not accepted: 0 lines\n") << QString();
        QTest::newRow("short data record")
            << cp932Lines(recordLines(2))
                   .replace(cp932::encode(recordLine(u'2', 1)), cp932::encode(recordLine(u'2', 1).left(119)))
            << 1 << u8("not accepted: line 3 has 119 characters\n") << QString();
        QTest::newRow("final empty line") << cp932Lines(recordLines(1)) + "\r\n\r\n"
                                          << 1 << u8("not accepted: line 5 has 0 characters\n") << QString();
        // A UTF-8 byte order mark followed by bytes that are not valid UTF-8. The CLI then writes
        // only the shared EncodingErrorText to stderr and exits 2.
        QTest::newRow("malformed UTF-8")
            << QByteArray("\xEF\xBB\xBF\xC0\x80") << 2 << QString() << EncodingErrorText() + u8("\n");
    }

    void check()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        // File names are UTF-8 on the command line.
        const QString path = dir.filePath(u8("口座振替.txt"));
        QVERIFY(fixture::write(path, content));
        // The path holds non-ASCII characters, so this also checks that the CLI decodes its file
        // argument correctly.
        const Run run = runCli({QStringLiteral("check"), path});
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
        QCOMPARE(run.exitCode, exitCode);
    }

    // Open failures give exit 2 and a stderr message that embeds the path and a system
    // description. The folder row checks that a directory given as the file is reported, not read.
    void checkOpenErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing file") << u8("missing.txt") << u8("指定されたファイルが見つかりません");
        QTest::newRow("folder") << u8("folder") << u8("アクセスが拒否されました");
    }

    void checkOpenErrors()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QTemporaryDir dir;
        // The folder is created for every row. The "missing file" row simply names a file that is
        // never created.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = dir.filePath(name);
        const Run run = runCli({QStringLiteral("check"), path});
        QCOMPARE(run.out, QString());
        // The format puts one space before and one after the description, and the trailing space
        // before the newline must match as well.
        QCOMPARE(run.err, u8("ファイル %1 は開けません。 %2 \n").arg(path, description));
        QCOMPARE(run.exitCode, 2);
    }

    // The number rule drops spaces and pads with zeros on the left to LENGTH: " 1 2" becomes "12",
    // then "00012" for length 5. A value longer than its field is printed unchanged, not cut:
    // "1234" with length 2 stays "1234".
    void normalize_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::newRow("number, spaces out, zeros in")
            << QStringList{u8("number"), u8("5"), u8(" 1 2")} << u8("00012\n");
        QTest::newRow("number longer than its field")
            << QStringList{u8("number"), u8("2"), u8("1234")} << u8("1234\n");
        // The expected text comes from ConvertFieldText, so the row checks that the CLI uses that
        // conversion rather than matching a fixed spelling.
        QTest::newRow("text, hiragana to half-width katakana")
            << QStringList{u8("text"), u8("10"), u8("がっこう")}
            << ConvertFieldText(u8("がっこう"), 10) + u8("\n");
        // Text shorter than LENGTH is padded with spaces: 3 characters plus 3 spaces for length 6.
        QTest::newRow("text, filled with spaces")
            << QStringList{u8("text"), u8("6"), u8("ｱｲｳ")} << u8("ｱｲｳ   \n");
        // Length 0 is a valid argument, and the output is whatever ConvertFieldText gives for it.
        QTest::newRow("text, length 0")
            << QStringList{u8("text"), u8("0"), u8("ABC")} << ConvertFieldText(u8("ABC"), 0) + u8("\n");
    }

    void normalize()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        // Every normalize row must succeed, with an empty stderr and exit code 0.
        const Run run = runCli(QStringList{QStringLiteral("normalize")} + arguments);
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
    }

    // Each row is a malformed command line: no command, an unknown command, too few or too many
    // operands, an unknown normalize rule, a length that is not a number or is negative, or an
    // unknown lint option.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("unknown command") << QStringList{u8("load"), u8("x")};
        QTest::newRow("check without file") << QStringList{u8("check")};
        QTest::newRow("check with two files") << QStringList{u8("check"), u8("a"), u8("b")};
        QTest::newRow("convert with one file") << QStringList{u8("convert"), u8("a")};
        QTest::newRow("normalize, unknown rule")
            << QStringList{u8("normalize"), u8("date"), u8("4"), u8("1")};
        QTest::newRow("normalize, length not a number")
            << QStringList{u8("normalize"), u8("text"), u8("x"), u8("1")};
        QTest::newRow("normalize, negative length")
            << QStringList{u8("normalize"), u8("text"), u8("-1"), u8("1")};
        QTest::newRow("normalize without text") << QStringList{u8("normalize"), u8("text"), u8("3")};
        QTest::newRow("lint without file") << QStringList{u8("lint")};
        QTest::newRow("lint with an unknown option") << QStringList{u8("lint"), u8("a"), u8("--xml")};
        QTest::newRow("lint with two files") << QStringList{u8("lint"), u8("a"), u8("b")};
    }

    // Every such command line must print nothing on stdout, the usage text on stderr, and exit 64.
    void badArguments()
    {
        QFETCH(QStringList, arguments);
        const Run run = runCli(arguments);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, usageLine());
        QCOMPARE(run.exitCode, 64);
    }

    // convert writes what the editor's save writes; a file the bank does not take (records not
    // 120 bytes long, characters written as "?") is written all the same and exits 3.
    void convert_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The expected output of a 2-record file: CRLF breaks in code page 932 with no break after
        // the last line. Input that ends with "\r\n" converts to exactly these bytes, so the final
        // break is dropped.
        const QByteArray bank = cp932Lines(recordLines(2));
        QTest::newRow("code page with final break")
            << bank + "\r\n"
            << bank << 0 << u8("accepted: 2 data records\n") << QString();
        // UTF-8 input with a byte order mark and LF breaks converts to the same code-page bytes
        // with CRLF.
        QTest::newRow("UTF-8 with LF") << QByteArray("\xEF\xBB\xBF") + recordLines(2).join(u8("\n")).toUtf8()
                                       << bank << 0 << u8("accepted: 2 data records\n") << QString();
        // For a rejected file the expected output is empty. fixture::read of the target is
        // compared with it, and convert() also checks that the target does not exist.
        QTest::newRow("not accepted, nothing written")
            << cp932Lines(recordLines(0)) << QByteArray() << 1 << u8("not accepted: 3 lines\n") << QString();
        // 亜 takes two bytes; ¥ (U+00A5) and — (U+2014) are not in code page 932.
        const QStringList odd{recordLine(u'1'), recordLine(u'2').left(119) + u8("亜"),
                              recordLine(u'2', 1).left(118) + u8("¥—"), recordLine(u'8'), recordLine(u'9')};
        // The written bytes must equal the fixture's own code-page encoding of the same lines.
        // Exit code 3 marks a file that was written but will not pass the bank.
        QTest::newRow("full-width and missing characters, written but not bank-clean")
            << QByteArray("\xEF\xBB\xBF") + odd.join(u8("\r\n")).toUtf8() << cp932Lines(odd) << 3
            << u8("accepted: 2 data records\n")
            << u8("warning: 1 records are not 120 bytes long, 2 characters were written as \"?\"\n");
    }

    void convert()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        QVERIFY(fixture::write(in, input));
        const Run run = runCli({QStringLiteral("convert"), in, target});
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
        QCOMPARE(run.exitCode, exitCode);
        // The target exists only after exit 0 or 3. A rejected file leaves no output behind.
        QCOMPARE(QFileInfo::exists(target), exitCode == 0 || exitCode == 3);
        QCOMPARE(fixture::read(target), output);
    }

    // convert saves through the editor's writer: run as the user nobody, into a file nobody may
    // write in a folder nobody may not, it rewrites the file in place, and its second name sees
    // the new content.
    void convertKeepsTheFile()
    {
        // Changing the target's owner and switching user with setpriv both need root. Other users
        // skip this test.
        if (::geteuid() != 0)
            QSKIP("the user nobody's run needs root to be set up");
        QTemporaryDir dir;
        // Mode 0755 lets the user nobody enter and read the folder but not create files in it. A
        // save that wrote a new file beside the target would therefore fail.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        const QString otherName = dir.filePath(QStringLiteral("copy.txt"));
        QVERIFY(fixture::write(in, cp932Lines(recordLines(2)) + "\r\n"));
        QVERIFY(fixture::write(target, "old"));
        // The target belongs to nobody, so nobody may write into the file itself.
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        // copy.txt is a hard link to the same inode. If the target were replaced by a new file,
        // copy.txt would still read "old".
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(otherName).constData()) == 0);
        struct stat before;
        // Inode and mode from before the run, compared after it to show that the file was
        // rewritten in place.
        QVERIFY(::stat(QFile::encodeName(target).constData(), &before) == 0);

        QProcess process;
        // setpriv runs the CLI with real user and group 65534 and no supplementary groups.
        process.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral(VELMORA_CLI),
                       QStringLiteral("convert"), in, target});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(fixture::read(target), cp932Lines(recordLines(2)));
        QCOMPARE(fixture::read(otherName), cp932Lines(recordLines(2)));
        struct stat after;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &after) == 0);
        // An unchanged inode, owner and mode means the existing file was overwritten, not
        // replaced.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, uid_t(65534));
        QCOMPARE(after.st_mode, before.st_mode);
        // Only in.txt, out.txt and copy.txt remain: no temporary or backup file, hidden ones
        // included, is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // Both failures exit 2 with only a stderr message and nothing on stdout.
    void convertSaveErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("err");
        QTest::newRow("missing folder") << QStringLiteral("missing-folder") << u8("ファイル名が無効です\n");
        QTest::newRow("read-only target")
            << QStringLiteral("read-only") << u8("ファイルへのアクセスが拒否されました\n");
    }

    void convertSaveErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, err);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        QVERIFY(fixture::write(in, cp932Lines(recordLines(1))));
        QString target = dir.filePath(QStringLiteral("out.txt"));
        // The target lies in a subfolder that does not exist.
        if (kind == QLatin1String("missing-folder")) {
            target = dir.filePath(QStringLiteral("gone/out.txt"));
        } else {
            QVERIFY(fixture::write(target, "old"));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        }
        const Run run = runCli({QStringLiteral("convert"), in, target});
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, err);
        QCOMPARE(run.exitCode, 2);
        // A failed save to a read-only target must leave its old content untouched.
        if (kind == QLatin1String("read-only"))
            QCOMPARE(fixture::read(target), QByteArray("old"));
    }

    // dump prints one line per record with its fields separated by tabs. The expected text is
    // built with CutRecordLine from each line's layout lengths, so it follows any change to those
    // lengths.
    void dump()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        const QStringList lines = recordLines(2);
        QVERIFY(fixture::write(path, cp932Lines(lines)));
        const Run run = runCli({QStringLiteral("dump"), path});
        QString expected;
        // Layouts in the line order of recordLines(2): header, two data records, trailer, end.
        const QList<const RecordLayout *> layouts{&headerLayout(), &dataLayout(), &dataLayout(),
                                                  &trailerLayout(), &endLayout()};
        for (qsizetype i = 0; i < lines.size(); ++i)
            expected += CutRecordLine(lines.at(i), layouts.at(i)->lengths).join(QLatin1Char('\t')) + u8("\n");
        QCOMPARE(run.out, expected);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        // 13, 14, 14, 8 and 2 fields.
        const QStringList outLines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The tab count is one less than the field count. The second data record is not checked
        // separately because it shares the first one's layout.
        QCOMPARE(outLines.size(), 5);
        QCOMPARE(outLines.at(0).count(QLatin1Char('\t')), 12);
        QCOMPARE(outLines.at(1).count(QLatin1Char('\t')), 13);
        QCOMPARE(outLines.at(3).count(QLatin1Char('\t')), 7);
        QCOMPARE(outLines.at(4).count(QLatin1Char('\t')), 1);
    }

    // A rejected file gives the same stdout message and exit code 1 as check. stderr is not
    // compared here.
    void dumpNotAccepted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        QVERIFY(fixture::write(path, cp932Lines(recordLines(0))));
        const Run run = runCli({QStringLiteral("dump"), path});
        QCOMPARE(run.out, u8("not accepted: 3 lines\n"));
        QCOMPARE(run.exitCode, 1);
    }

    // Each finding is printed as path:line:column: severity: message [code], followed by a summary
    // line. The output ends with a newline, hence the empty last element after the split.
    void lintText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("batch.txt"));
        QVERIFY(fixture::write(path, cp932Lines(lintLines())));
        const Run run = runCli({QStringLiteral("lint"), path});
        QCOMPARE(run.err, QString());
        QCOMPARE(
            run.out.split(QLatin1Char('\n')),
            QStringList(
                {path + u8(":1:15: error: 長音「ｰ」は使えません。「-」にしてください [C1]"),
                 path +
                     u8(":3:44: error: 口座番号に「A」があります。数字の項目は 0〜9 だけにしてください [N1]"),
                 path + u8(":3:91: warning: 新規ｺｰﾄﾞ「5」は 0、1（新規）、2（変更）のどれでもありません。"
                           "確かめてください [V3]"),
                 path + u8(":4:2: error: 合計件数が 000003 ですが、データレコードは 2 件です。"
                           "「000002」にしてください [T1]"),
                 u8("3 errors, 1 warning"), QString()}));
        // Any error gives exit code 1. Warnings alone do not, as lintOutcomes shows.
        QCOMPARE(run.exitCode, 1);
    }

    // --json prints the same four findings as a JSON array, in the same order as the text output.
    void lintJson()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("batch.txt"));
        QVERIFY(fixture::write(path, cp932Lines(lintLines())));
        const Run run = runCli({QStringLiteral("lint"), path, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 1);
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray findings = json.array();
        QCOMPARE(findings.size(), 4);
        const QJsonObject first = findings.at(0).toObject();
        // QJsonObject::keys returns the keys in sorted order, so this checks the exact set of
        // seven keys for each finding.
        QCOMPARE(first.keys(), QStringList({u8("code"), u8("column"), u8("field"), u8("line"), u8("message"),
                                            u8("record"), u8("severity")}));
        QCOMPARE(first.value(u8("line")).toInt(), 1);
        QCOMPARE(first.value(u8("column")).toInt(), 15);
        QCOMPARE(first.value(u8("record")).toString(), u8("header"));
        QCOMPARE(first.value(u8("field")).toString(), u8("委託者名"));
        QCOMPARE(first.value(u8("severity")).toString(), u8("error"));
        QCOMPARE(first.value(u8("code")).toString(), u8("C1"));
        QCOMPARE(first.value(u8("message")).toString(), u8("長音「ｰ」は使えません。「-」にしてください"));
        // Index 2 is the V3 warning, which matches its place in the text output.
        const QJsonObject warning = findings.at(2).toObject();
        QCOMPARE(warning.value(u8("record")).toString(), u8("data"));
        QCOMPARE(warning.value(u8("field")).toString(), u8("新規ｺｰﾄﾞ"));
        QCOMPARE(warning.value(u8("severity")).toString(), u8("warning"));
        QCOMPARE(findings.at(3).toObject().value(u8("record")).toString(), u8("trailer"));
    }

    // Exit 0 without errors, warnings or not; 1 with errors; F0 for a file the editor refuses.
    void lintOutcomes_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("exitCode");
        // The clean file is lintLines with each finding corrected in place: the six-character name
        // at index 14, the seven-digit account at index 43, the new code at index 90 set to "0",
        // and a trailer counting 2.
        QStringList clean = lintLines();
        clean[0].replace(14, 6, u8("ﾍﾞﾙﾓ-ﾗ"));
        clean[2].replace(43, 7, u8("1000002"));
        clean[2].replace(90, 1, u8("0"));
        clean[3] = fixture::line(trailerLayout(), {{1, u8("2")}, {2, u8("3000")}});
        QStringList warned = clean;
        // New code "7" is not one of 0, 1 or 2, so it raises only the V3 warning.
        warned[2].replace(90, 1, u8("7"));
        QStringList shortLine = clean;
        shortLine[1].chop(1);
        QTest::newRow("clean") << clean << u8("0 errors, 0 warnings") << 0;
        QTest::newRow("warnings only") << warned << u8("0 errors, 1 warning") << 0;
        QTest::newRow("not accepted: short line") << shortLine << u8("1 error, 0 warnings") << 1;
        // Header and two data records with no trailer or end. F0 rejects the whole file as too
        // short.
        QTest::newRow("not accepted: three lines") << clean.mid(0, 3) << u8("1 error, 0 warnings") << 1;
    }

    void lintOutcomes()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, lastLine);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("batch.txt"));
        QVERIFY(fixture::write(path, cp932Lines(lines)));
        const Run run = runCli({QStringLiteral("lint"), path});
        // The last split element is empty because the output ends with a newline. The line before
        // it is the summary.
        QStringList out = run.out.split(QLatin1Char('\n'));
        QCOMPARE(out.takeLast(), QString());
        QCOMPARE(out.last(), lastLine);
        QCOMPARE(run.exitCode, exitCode);
        if (QTest::currentDataTag() == QByteArray("not accepted: short line"))
            QCOMPARE(out.first(),
                     path + u8(":2:1: error: この行は 119 文字です。全銀協ファイルの行はどれも 120 "
                               "文字にしてください [F0]"));
        if (QTest::currentDataTag() == QByteArray("not accepted: three lines")) {
            QCOMPARE(out.first(),
                     path + u8(":1:1: error: 3 行しかありません。全銀協ファイルはヘッダ・データ・"
                               "トレーラ・エンドの 4 行以上です [F0]"));
            // In JSON the F0 finding has null record and field, since it belongs to no single
            // record.
            const Run json = runCli({QStringLiteral("lint"), path, QStringLiteral("--json")});
            const QJsonObject f0 = QJsonDocument::fromJson(json.out.toUtf8()).array().at(0).toObject();
            QVERIFY(f0.value(u8("record")).isNull());
            QVERIFY(f0.value(u8("field")).isNull());
            QCOMPARE(f0.value(u8("code")).toString(), u8("F0"));
        }
    }

    // A missing file prints nothing on stdout and something on stderr. The exit code is not
    // checked here.
    void lintReadError()
    {
        QTemporaryDir dir;
        const Run run = runCli({QStringLiteral("lint"), dir.filePath(QStringLiteral("missing.txt"))});
        QCOMPARE(run.out, QString());
        QVERIFY(!run.err.isEmpty());
    }

    // A known bank prints code, half-width name and name separated by tabs. A branch adds a second
    // line with the seven-digit combined code. An unknown code is reported on stdout with exit 1,
    // after any bank line already printed. A bank code that is not four digits, or a branch
    // written in full-width digits, is a usage error with exit 64.
    void bank_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("mizuho") << QStringList{u8("0001")} << u8("0001\tﾐｽﾞﾎ\tみずほ\n") << 0;
        QTest::newRow("mufg and a branch")
            << QStringList{u8("0005"), u8("001")}
            << u8("0005\tﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ\t三菱ＵＦＪ\n0005001\tﾎﾝﾃﾝ\t本店\n") << 0;
        QTest::newRow("unknown bank") << QStringList{u8("0002")} << u8("0002: unknown bank code\n") << 1;
        QTest::newRow("unknown branch") << QStringList{u8("0001"), u8("002")}
                                        << u8("0001\tﾐｽﾞﾎ\tみずほ\n002: unknown branch code\n") << 1;
        QTest::newRow("three-digit bank") << QStringList{u8("001")} << QString() << 64;
        QTest::newRow("full-width branch") << QStringList{u8("0001"), u8("００１")} << QString() << 64;
    }

    void bank()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        const Run run = runCli(QStringList{u8("bank")} + arguments);
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, exitCode);
        // stderr carries text only for the usage errors, the rows with exit 64.
        QCOMPARE(run.err.isEmpty(), exitCode != 64);
    }

    void totals_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        // Aggregate order is bank, bankName, branch, branchName, amount. Every result code is left
        // at its default "0".
        const QList<DataRecord> records{{u8("0001"), {}, u8("001"), {}, u8("1000")},
                                        {u8("0005"), {}, u8("001"), {}, u8("2500")}};
        // 1000 + 2500 = 3500, and 2 records, agree with the trailer, so the output ends with
        // "matches" and exit code 0.
        QTest::newRow("matches")
            << bankFileLines(records, u8("2"), u8("3500"))
            << u8("data records: 2\nsum: 3500\ntrailer count: 2\ntrailer amount: 3500\nmatches\n") << 0;
        QTest::newRow("count differs")
            << bankFileLines(records, u8("3"), u8("3500"))
            << u8("data records: 2\nsum: 3500\ntrailer count: 3\ntrailer amount: 3500\ndiffers\n") << 1;
        QList<DataRecord> results = records;
        // With the second record's code set to "1", 1000 counts as debited and 2500 as not
        // debited. The trailer's own result fields are not set by bankFileLines and are read as 0.
        // The file still matches, so only count and amount decide "matches".
        results[1].resultCode = u8("1");
        QTest::newRow("result codes")
            << bankFileLines(results, u8("2"), u8("3500"))
            << u8("data records: 2\nsum: 3500\ntrailer count: 2\ntrailer amount: 3500\n"
                  "debited: 1 records, 1000\nnot debited: 1 records, 2500\n"
                  "trailer debited: 0 records, 0\ntrailer not debited: 0 records, 0\nmatches\n")
            << 0;
        QStringList badAmount = bankFileLines(records, u8("2"), u8("3500"));
        // Index 1 is the first data record, and bytes 80 to 89 of it are its amount field. A
        // non-digit there removes its 1000 from the sum (3500 - 1000 = 2500) and adds it to the
        // non-digit count, so the totals differ and the exit code is 1.
        badAmount[1].replace(80, 10, u8("00000010A0"));
        QTest::newRow("amount not a number")
            << badAmount
            << u8("data records: 2\nsum: 2500\namounts not all digits: 1\ntrailer count: 2\n"
                  "trailer amount: 3500\ndiffers\n")
            << 1;
        // With no data records the file has 3 lines and is rejected before any totals are printed.
        QTest::newRow("not accepted")
            << bankFileLines({}, u8("0"), u8("0")) << u8("not accepted: 3 lines\n") << 1;
    }

    void totals()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        QVERIFY(fixture::write(path, cp932Lines(lines)));
        const Run run = runCli({QStringLiteral("totals"), path});
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, exitCode);
    }

    // fix recomputes the trailer and fills blank names; a name that differs stays, and so do the
    // names of unknown codes.
    void fix_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("out");
        // 0005/001 has blank names, and both get filled. 0001 has a bank name that differs from
        // the directory and is kept, while its blank branch 004 name gets filled. 0002 has no
        // directory entry and stays blank. With the two header names this gives 5 filled, 1
        // differing and 1 unknown.
        const QList<DataRecord> records{{u8("0005"), {}, u8("001"), {}, u8("1000")},
                                        {u8("0001"), u8("ﾁｶﾞｳ"), u8("004"), {}, u8("2000")},
                                        {u8("0002"), {}, u8("001"), {}, u8("3000")}};
        // The input trailer says 1 record and 1000. --totals must rewrite it to 3 records and 1000
        // + 2000 + 3000 = 6000.
        const QStringList input = bankFileLines(records, u8("1"), u8("1000"));
        QList<DataRecord> named = records;
        named[0].bankName = u8("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ");
        named[0].branchName = u8("ﾎﾝﾃﾝ");
        named[1].branchName = u8("ﾏﾙﾉｳﾁﾁﾕｳｵｳ");
        const QString totalsLine = u8("trailer: 3 data records, sum 6000\n");
        const QString namesLine =
            u8("names: 5 filled, 1 differ from the directory (kept), 1 unknown codes\n");
        // --totals alone leaves every name field as it was.
        QTest::newRow("totals") << input << QStringList{u8("--totals")}
                                << bankFileLines(records, u8("3"), u8("6000")) << totalsLine;
        // --bank-names alone keeps the wrong trailer of 1 and 1000.
        QTest::newRow("bank names") << input << QStringList{u8("--bank-names")}
                                    << bankFileLines(named, u8("1"), u8("1000"), u8("ﾐｽﾞﾎ"), u8("ﾄｳｷﾖｳ"))
                                    << namesLine;
        // The totals line comes before the names line even though the options are given in the
        // other order.
        QTest::newRow("both") << input << QStringList{u8("--bank-names"), u8("--totals")}
                              << bankFileLines(named, u8("3"), u8("6000"), u8("ﾐｽﾞﾎ"), u8("ﾄｳｷﾖｳ"))
                              << totalsLine + namesLine;
    }

    void fix()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, options);
        QFETCH(QStringList, expected);
        QFETCH(QString, out);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        QVERIFY(fixture::write(in, cp932Lines(input)));
        const Run run = runCli(QStringList{u8("fix"), in, target} + options);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, 0);
        // The whole output file is compared, so fields that fix must not touch are checked too.
        QCOMPARE(fixture::read(target), cp932Lines(expected));
    }

    void fixRefused_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exitCode");
        const QStringList plain =
            bankFileLines({{u8("0001"), {}, u8("001"), {}, u8("1000")}}, u8("1"), u8("1000"));
        // fix needs at least one option. Each option is accepted at most once, and a repeated
        // option is reported as unknown. All these cases give exit 64 with a single stderr line
        // naming the command.
        QTest::newRow("no option") << plain << QStringList{}
                                   << u8("velmora-cli fix: give --totals, --bank-names or both\n") << 64;
        QTest::newRow("unknown option")
            << plain << QStringList{u8("--all")} << u8("velmora-cli fix: unknown option --all\n") << 64;
        QTest::newRow("option twice") << plain << QStringList{u8("--totals"), u8("--totals")}
                                      << u8("velmora-cli fix: unknown option --totals\n") << 64;
        // 101 amounts of 9,999,999,999: a sum of 13 digits.
        QList<DataRecord> large;
        // 101 × 9,999,999,999 = 1,009,999,999,899, which needs 13 digits.
        for (int i = 0; i < 101; ++i)
            large.append({u8("0001"), {}, u8("001"), {}, u8("9999999999")});
        // A sum that does not fit 12 digits refuses the write with exit 1, even though both
        // options are valid.
        QTest::newRow("sum of 13 digits")
            << bankFileLines(large, u8("101"), u8("0")) << QStringList{u8("--totals"), u8("--bank-names")}
            << u8("not written: the sum 1009999999899 does not fit 12 digits\n") << 1;
    }

    // Nothing is written when the arguments or the data do not allow the fix.
    void fixRefused()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, options);
        QFETCH(QString, err);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        QVERIFY(fixture::write(in, cp932Lines(lines)));
        const Run run = runCli(QStringList{u8("fix"), in, target} + options);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, err);
        QCOMPARE(run.exitCode, exitCode);
        // The target is never created for any refused row, whether the cause is the arguments or
        // the data.
        QVERIFY(!QFileInfo::exists(target));
    }

    void fixReadAndWriteErrors()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        QVERIFY(fixture::write(
            in, cp932Lines(bankFileLines({{u8("0001"), {}, u8("001"), {}, u8("5")}}, u8("1"), u8("5")))));
        // A missing input file gives exit 2 with some stderr message. Its wording is not fixed
        // here.
        Run run =
            runCli({u8("fix"), dir.filePath(u8("missing.txt")), dir.filePath(u8("out.txt")), u8("--totals")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
        // An output path in a missing folder gives the same message as convert's save error.
        run = runCli({u8("fix"), in, dir.filePath(u8("gone/out.txt")), u8("--totals")});
        QCOMPARE(run.err, u8("ファイル名が無効です\n"));
        QCOMPARE(run.exitCode, 2);
    }

    // The per-code table and the trailer comparison; the exit code tells whether they match.
    void results_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outEnd");
        QTest::addColumn<QString>("err");
        const QStringList lines = fixture::resultLines();
        QTest::newRow("trailer matches") << cp932Lines(lines) << 0 << u8("一致しています\n") << QString();
        QStringList wrong = lines;
        // The second-to-last line is the trailer. It is replaced with figures that do not agree
        // with the records, so results reports "一致しません" and exits 1.
        wrong[wrong.size() - 2] = fixture::trailerLine(9, 4500, 3, 500, 6, 4000);
        QTest::newRow("trailer differs") << cp932Lines(wrong) << 1 << u8("一致しません\n") << QString();
        // A 3-line file is rejected with exit 2 here, not the 1 that check uses, and the rejection
        // text goes to stdout.
        QTest::newRow("not a record file")
            << cp932Lines(lines.mid(0, 3)) << 2 << u8("not accepted: 3 lines\n") << QString();
        // The UTF-8 mark followed by a byte that is not valid UTF-8. Only the encoding error
        // appears, on stderr.
        QTest::newRow("malformed UTF-8")
            << fixture::Utf8Mark + QByteArray("\xff") << 2 << QString() << EncodingErrorText() + u8("\n");
    }
    void results()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QString, outEnd);
        QFETCH(QString, err);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("result.txt"));
        QVERIFY(fixture::write(path, content));
        const Run run = runCli({QStringLiteral("results"), path});
        QCOMPARE(run.exitCode, exitCode);
        // Only the end of stdout is checked for every row. QVERIFY2 shows the whole output when
        // the check fails.
        QVERIFY2(run.out.endsWith(outEnd), qPrintable(run.out));
        QCOMPARE(run.err, err);
        // The full per-code table is compared only for the matching file.
        if (exitCode == 0)
            QCOMPARE(run.out, fixture::resultSummary());
    }

    void resultsErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // A missing input gives exit 2. Missing operands give the usage text with exit 64.
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("results"), QStringLiteral("/nonexistent/r.txt")} << 2;
        QTest::newRow("no file") << QStringList{QStringLiteral("results")} << 64;
        QTest::newRow("failed without OUT")
            << QStringList{QStringLiteral("failed"), QStringLiteral("in.txt")} << 64;
    }
    void resultsErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const Run run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, QString());
        QVERIFY(!run.err.isEmpty());
        // The usage text is required only for exit 64. For a missing file any stderr text will do.
        if (exitCode == 64)
            QCOMPARE(run.err, usageLine());
    }

    // The follow-up request file: the failed records with their codes reset, the trailer recomputed.
    void failed()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("result.txt"));
        const QString out = dir.filePath(QStringLiteral("next.txt"));
        const QStringList lines = fixture::resultLines();
        QVERIFY(fixture::write(in, cp932Lines(lines)));
        const Run run = runCli({QStringLiteral("failed"), in, out});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, u8("written: 7 failed records, amount 4100\n"));
        QCOMPARE(run.err, QString());
        // The header is kept as is. Only records with a result code other than "0" are copied,
        // each rewritten with code "0" and its amount and new code kept. i + 1 is passed as
        // resultDataLine's first argument.
        QStringList expected{lines.first()};
        for (int i = 0; i < fixture::resultRecords().size(); ++i) {
            const fixture::ResultRecord &r = fixture::resultRecords().at(i);
            if (r.code != QLatin1String("0"))
                expected.append(fixture::resultDataLine(i + 1, {QStringLiteral("0"), r.amount, r.newCode}));
        }
        // The recomputed trailer carries the 7 records and 4100 that stdout reports, with the
        // remaining figures at 0. The end line is kept.
        expected << fixture::trailerLine(7, 4100, 0, 0, 0, 0) << lines.last();
        QCOMPARE(fixture::read(out), cp932Lines(expected));
    }

    void failedRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Every code is "0", so there is nothing to write. The CLI exits 1 with a stderr message.
        QTest::newRow("no failed record") << cp932Lines(fixture::recordLinesWithCodes({u"0", u"0"})) << false
                                          << 1 << u8("振替不能のレコードがありません。\n");
        // A rejected input also exits 1 but writes nothing to stderr.
        QTest::newRow("not a record file") << cp932Lines(recordLines(0)) << false << 1 << QString();
        // The output path lies in a missing folder, which gives exit 2 and the same save error as
        // convert.
        QTest::newRow("missing folder")
            << cp932Lines(fixture::resultLines()) << true << 2 << u8("ファイル名が無効です\n");
    }
    void failedRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folderGone);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("result.txt"));
        const QString out =
            dir.filePath(folderGone ? QStringLiteral("gone/next.txt") : QStringLiteral("next.txt"));
        QVERIFY(fixture::write(in, content));
        const Run run = runCli({QStringLiteral("failed"), in, out});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err, err);
        // No row may leave an output file behind.
        QVERIFY(!QFileInfo::exists(out));
    }
};

// The tests need no GUI, so the generated main runs them without one.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
