// The embedded bank and branch directory: known entries, unknown and malformed codes, the data's
// size and version.

#include "BankCharset.h"
#include "BankDirectory.h"
#include "BankNameFill.h"

#include <QTest>

using namespace velmora;

// Each test asks the one BankDirectory::instance() for an exact code and gets either an entry
// pointer or null, so the tests need no set-up and share no state of their own.
class TstBankDirectory : public QObject
{
    Q_OBJECT
  private slots:
    // The found rows cover the kana forms the data holds: a hyphen for full-width letters, a
    // half-width space for an ideographic space in the kanji, and a full stop for a middle dot;
    // the rest are codes that must find nothing.
    void banks_data();
    void banks();
    void branches_data();
    void branches();
    void wholeData();
    void recordNames_data();
    void recordNames();
};

void TstBankDirectory::banks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("kanji");
    QTest::addColumn<QString>("kana");
    QTest::newRow("mizuho") << QStringLiteral("0001") << QStringLiteral("みずほ") << QStringLiteral("ﾐｽﾞﾎ");
    QTest::newRow("mufg, full-width letters and hyphen")
        << QStringLiteral("0005") << QStringLiteral("三菱ＵＦＪ") << QStringLiteral("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ");
    QTest::newRow("smbc") << QStringLiteral("0009") << QStringLiteral("三井住友")
                          << QStringLiteral("ﾐﾂｲｽﾐﾄﾓ");
    QTest::newRow("ideographic space")
        << QStringLiteral("0445") << QStringLiteral("ソシエテ　ジェネラル") << QStringLiteral("ｿｼｴﾃ ｼﾞｴﾈﾗﾙ");
    QTest::newRow("full stop") << QStringLiteral("0421") << QStringLiteral("クレディ・アグリコル")
                               << QStringLiteral("ｸﾚﾃﾞｲ.ｱｸﾞﾘｺﾙ");
    // A code of four half-width digits that is still absent, so null here comes from the lookup
    // itself and not from the code's form.
    QTest::newRow("unknown") << QStringLiteral("0002") << QString() << QString();
    QTest::newRow("three digits") << QStringLiteral("001") << QString() << QString();
    QTest::newRow("five digits") << QStringLiteral("00001") << QString() << QString();
    QTest::newRow("blank") << QStringLiteral("    ") << QString() << QString();
    // These read as 0001 to a person, but the lookup does not fold full-width digits, so nothing
    // is found.
    QTest::newRow("full-width digits") << QStringLiteral("０００１") << QString() << QString();
}

void TstBankDirectory::banks()
{
    QFETCH(QString, code);
    QFETCH(QString, kanji);
    QFETCH(QString, kana);
    const BankEntry *entry = BankDirectory::instance().bank(code);
    // An empty expected kanji marks a row where bank() must return null; returning at once keeps
    // entry from being read.
    if (kanji.isEmpty()) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    // The stored code equals the asked one exactly, so a lookup neither pads nor trims the code.
    QCOMPARE(entry->code, code);
    QCOMPARE(entry->kanji, kanji);
    QCOMPARE(entry->kana, kana);
}

// A branch is keyed by the bank code together with a three-digit branch code; "unknown bank" asks
// for branch 001, which exists under 0001, under 0002.
void TstBankDirectory::branches_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("kanji");
    QTest::addColumn<QString>("kana");
    QTest::newRow("mizuho 001") << QStringLiteral("0001") << QStringLiteral("001")
                                << QStringLiteral("東京営業部") << QStringLiteral("ﾄｳｷﾖｳ");
    QTest::newRow("mizuho 004") << QStringLiteral("0001") << QStringLiteral("004")
                                << QStringLiteral("丸の内中央") << QStringLiteral("ﾏﾙﾉｳﾁﾁﾕｳｵｳ");
    QTest::newRow("mufg 001") << QStringLiteral("0005") << QStringLiteral("001") << QStringLiteral("本店")
                              << QStringLiteral("ﾎﾝﾃﾝ");
    // Bank 9900, branch 998 is the last entry of the data, so the end of the table is reachable
    // through the lookup.
    QTest::newRow("last of the data") << QStringLiteral("9900") << QStringLiteral("998")
                                      << QStringLiteral("九九八") << QStringLiteral("ｷﾕｳｷﾕｳﾊﾁ");
    QTest::newRow("unknown branch") << QStringLiteral("0001") << QStringLiteral("002") << QString()
                                    << QString();
    QTest::newRow("unknown bank") << QStringLiteral("0002") << QStringLiteral("001") << QString()
                                  << QString();
    QTest::newRow("two digits") << QStringLiteral("0001") << QStringLiteral("01") << QString() << QString();
    QTest::newRow("letters") << QStringLiteral("0001") << QStringLiteral("0A1") << QString() << QString();
}

void TstBankDirectory::branches()
{
    QFETCH(QString, bank);
    QFETCH(QString, branch);
    QFETCH(QString, kanji);
    QFETCH(QString, kana);
    const BankEntry *entry = BankDirectory::instance().branch(bank, branch);
    if (kanji.isEmpty()) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    // A branch entry's code is the seven characters of both codes, e.g. "0001" + "004" gives
    // "0001004".
    QCOMPARE(entry->code, bank + branch);
    QCOMPARE(entry->kanji, kanji);
    QCOMPARE(entry->kana, kana);
}

// Every entry arrived, and every name fits its 15-character field in the bank's character set
// (with the full stop some foreign banks' names hold).
void TstBankDirectory::wholeData()
{
    const BankDirectory &directory = BankDirectory::instance();
    QCOMPARE(directory.version(), QStringLiteral("1.0.0-p20260824"));
    QCOMPARE(directory.date(), QStringLiteral("2026-08-24"));
    QCOMPARE(directory.bankCount(), 1146);
    QCOMPARE(directory.branchCount(), 28944);
    int checked = 0;
    // Walks every four-digit bank code and, for each bank found, every three-digit branch;
    // rightJustified pads 7 to "0007" and 5 to "005".
    for (int code = 0; code < 10000; ++code) {
        const QString bankCode = QString::number(code).rightJustified(4, QLatin1Char('0'));
        const BankEntry *bank = directory.bank(bankCode);
        if (!bank)
            continue;
        for (int b = 0; b < 1000; ++b) {
            const QString branchCode = QString::number(b).rightJustified(3, QLatin1Char('0'));
            const BankEntry *branch = directory.branch(bankCode, branchCode);
            if (!branch)
                continue;
            // size() counts characters, and a half-width voiced mark is a character of its own, so
            // ﾐｽﾞﾎ counts 4 towards the 15.
            QVERIFY2(branch->kana.size() <= 15, qPrintable(branch->code));
            QVERIFY2(isBankText(FieldCharset::Name, branch->kana), qPrintable(branch->code));
            ++checked;
        }
        QVERIFY2(bank->kana.size() <= 15, qPrintable(bankCode));
        QVERIFY2(isBankText(FieldCharset::Name, bank->kana), qPrintable(bankCode));
    }
    // Branches are only reached through banks that bank() finds, so this total matching
    // branchCount() shows that no branch sits under an unknown bank code.
    QCOMPARE(checked, 28944);
}

// The expected names are the directory kana with only the characters a record's bank name may
// hold; the hyphen and the space stay, the full stop goes.
void TstBankDirectory::recordNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("hyphen kept") << QStringLiteral("0005") << QStringLiteral("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ");
    QTest::newRow("full stop dropped") << QStringLiteral("0421") << QStringLiteral("ｸﾚﾃﾞｲｱｸﾞﾘｺﾙ");
    QTest::newRow("space kept") << QStringLiteral("0445") << QStringLiteral("ｿｼｴﾃ ｼﾞｴﾈﾗﾙ");
}

// The name a record holds keeps only what a bank name may hold, filled to its 15 characters.
void TstBankDirectory::recordNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    const BankEntry *bank = BankDirectory::instance().bank(code);
    QVERIFY(bank);
    // For 0421 the 12-character kana loses its full stop, leaving 11 characters, and 4 spaces
    // bring it to 15.
    QCOMPARE(recordBankName(*bank), name.leftJustified(15, QLatin1Char(' ')));
    // The padded result, spaces included, must also pass the BankName set, which is stricter than
    // the Name set of wholeData.
    QVERIFY(isBankText(FieldCharset::BankName, recordBankName(*bank)));
}

// The directory needs no widgets, so the test runs under a QCoreApplication.
QTEST_GUILESS_MAIN(TstBankDirectory)
#include "tst_bankdirectory.moc"
