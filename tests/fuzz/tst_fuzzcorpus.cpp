// The committed fuzz corpora, seeds and the inputs of faults found so far, replayed through the
// checks of the fuzz targets in every build of the test suite.

#include "FuzzChecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzCorpus : public QObject
{
    Q_OBJECT

    static void addInputs(const QString &target)
    {
        const QDir dir(QStringLiteral(VELMORA_FUZZ_CORPUS "/") + target);
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), qPrintable(dir.path()));
        for (const QString &name : names) {
            QFile file(dir.filePath(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QTest::newRow(qPrintable(name)) << file.readAll();
        }
    }

  private slots:
    void recordBytes_data()
    {
        QTest::addColumn<QByteArray>("input");
        addInputs(QStringLiteral("recordbytes"));
    }

    void recordBytes()
    {
        QFETCH(QByteArray, input);
        const QString failure = fuzzchecks::checkRecordBytes(input);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void fieldRules_data()
    {
        QTest::addColumn<QByteArray>("input");
        addInputs(QStringLiteral("fieldrules"));
    }

    void fieldRules()
    {
        QFETCH(QByteArray, input);
        const QString failure = fuzzchecks::checkFieldRules(input);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_APPLESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
