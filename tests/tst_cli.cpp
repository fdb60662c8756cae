// velmora-cli as scripts use it: its output, error messages and exit codes.

#include "Cp932.h"
#include "RecordFile.h"
#include "RecordFixtures.h"
#include "RecordLayout.h"
#include "U_CharConverter.h"

#include <QDir>
#include <QFile>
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

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_CLI), arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString usageLine()
{
    return u8("usage: velmora-cli check FILE | normalize number|text LENGTH TEXT | convert IN OUT | dump FILE | "
              "bank CODE [BRANCH] | totals FILE | fix IN OUT [--totals] [--bank-names]\n"
              "       velmora-cli export FILE OUT.xlsx|OUT.csv [--sjis] [--trim] | "
              "import CSV OUT [--template FILE] [--totals]\n");
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

  private slots:
    void check_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("one data record")
            << cp932Lines(recordLines(1)) << 0 << u8("accepted: 1 data records\n") << QString();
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
        const Run run = runCli({QStringLiteral("check"), path});
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
        QCOMPARE(run.exitCode, exitCode);
    }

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
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = dir.filePath(name);
        const Run run = runCli({QStringLiteral("check"), path});
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, u8("ファイル %1 は開けません。 %2 \n").arg(path, description));
        QCOMPARE(run.exitCode, 2);
    }

    void normalize_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::newRow("number, spaces out, zeros in")
            << QStringList{u8("number"), u8("5"), u8(" 1 2")} << u8("00012\n");
        QTest::newRow("number longer than its field")
            << QStringList{u8("number"), u8("2"), u8("1234")} << u8("1234\n");
        QTest::newRow("text, hiragana to half-width katakana")
            << QStringList{u8("text"), u8("10"), u8("がっこう")}
            << ConvertFieldText(u8("がっこう"), 10) + u8("\n");
        QTest::newRow("text, filled with spaces")
            << QStringList{u8("text"), u8("6"), u8("ｱｲｳ")} << u8("ｱｲｳ   \n");
        QTest::newRow("text, length 0")
            << QStringList{u8("text"), u8("0"), u8("ABC")} << ConvertFieldText(u8("ABC"), 0) + u8("\n");
    }

    void normalize()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        const Run run = runCli(QStringList{QStringLiteral("normalize")} + arguments);
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
    }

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
    }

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
        const QByteArray bank = cp932Lines(recordLines(2));
        QTest::newRow("code page with final break")
            << bank + "\r\n"
            << bank << 0 << u8("accepted: 2 data records\n") << QString();
        QTest::newRow("UTF-8 with LF") << QByteArray("\xEF\xBB\xBF") + recordLines(2).join(u8("\n")).toUtf8()
                                       << bank << 0 << u8("accepted: 2 data records\n") << QString();
        QTest::newRow("not accepted, nothing written")
            << cp932Lines(recordLines(0)) << QByteArray() << 1 << u8("not accepted: 3 lines\n") << QString();
        // 亜 takes two bytes; ¥ (U+00A5) and — (U+2014) are not in code page 932.
        const QStringList odd{recordLine(u'1'), recordLine(u'2').left(119) + u8("亜"),
                              recordLine(u'2', 1).left(118) + u8("¥—"), recordLine(u'8'), recordLine(u'9')};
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
        QCOMPARE(QFileInfo::exists(target), exitCode == 0 || exitCode == 3);
        QCOMPARE(fixture::read(target), output);
    }

    // convert saves through the editor's writer: run as the user nobody, into a file nobody may
    // write in a folder nobody may not, it rewrites the file in place, and its second name sees
    // the new content.
    void convertKeepsTheFile()
    {
        if (::geteuid() != 0)
            QSKIP("the user nobody's run needs root to be set up");
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        const QString otherName = dir.filePath(QStringLiteral("copy.txt"));
        QVERIFY(fixture::write(in, cp932Lines(recordLines(2)) + "\r\n"));
        QVERIFY(fixture::write(target, "old"));
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(otherName).constData()) == 0);
        struct stat before;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &before) == 0);

        QProcess process;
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
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, uid_t(65534));
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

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
        if (kind == QLatin1String("read-only"))
            QCOMPARE(fixture::read(target), QByteArray("old"));
    }

    void dump()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        const QStringList lines = recordLines(2);
        QVERIFY(fixture::write(path, cp932Lines(lines)));
        const Run run = runCli({QStringLiteral("dump"), path});
        QString expected;
        const QList<const RecordLayout *> layouts{&headerLayout(), &dataLayout(), &dataLayout(),
                                                  &trailerLayout(), &endLayout()};
        for (qsizetype i = 0; i < lines.size(); ++i)
            expected += CutRecordLine(lines.at(i), layouts.at(i)->lengths).join(QLatin1Char('\t')) + u8("\n");
        QCOMPARE(run.out, expected);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        // 13, 14, 14, 8 and 2 fields.
        const QStringList outLines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(outLines.size(), 5);
        QCOMPARE(outLines.at(0).count(QLatin1Char('\t')), 12);
        QCOMPARE(outLines.at(1).count(QLatin1Char('\t')), 13);
        QCOMPARE(outLines.at(3).count(QLatin1Char('\t')), 7);
        QCOMPARE(outLines.at(4).count(QLatin1Char('\t')), 1);
    }

    void dumpNotAccepted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        QVERIFY(fixture::write(path, cp932Lines(recordLines(0))));
        const Run run = runCli({QStringLiteral("dump"), path});
        QCOMPARE(run.out, u8("not accepted: 3 lines\n"));
        QCOMPARE(run.exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
