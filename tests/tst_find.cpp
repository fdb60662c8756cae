// The find bar through the real main window: normalised input, all grids or one column, the
// count, wrapping, the keys from the bar and from the grids, and Escape.

#include "DocumentUndo.h"
#include "FindBar.h"
#include "RecordDocument.h"
#include "RecordStore.h"
#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Types text with the keyboard; characters outside ASCII come as a key without a key code, as
// a keyboard layout or an input method delivers them.
void type(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x7F && c.isPrint())
            QTest::keyClick(focused(), char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A cell as the tests name it: grid (0 header .. 3 end), row, column.
struct Place
{
    int grid;
    int row;
    int column;
    bool operator==(const Place &) const = default;
};

char *toString(const Place &p)
{
    const QByteArray text = "grid " + QByteArray::number(p.grid) + " row " + QByteArray::number(p.row) +
                            " column " + QByteArray::number(p.column);
    return qstrdup(text.constData());
}

} // namespace

Q_DECLARE_METATYPE(Place)

class TestFind : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_serial = 0;

    // The header's name holds ﾔﾏﾀﾞ, and so do the names of data records 1 and 3; record 2's name
    // is ABC ｼｮｳｼﾞ. Amounts: 1200, 300, 4500.
    QString recordFile()
    {
        const QStringList lines{
            fixture::line(headerLayout(),
                          {{4, QString::fromUtf8("ﾔﾏﾀﾞ ｼｮｳｼﾞ(ｶ")}, {5, QStringLiteral("1215")}}),
            fixture::line(dataLayout(), {{2, QString::fromUtf8("ﾐｽﾞﾎ")},
                                         {8, QString::fromUtf8("ﾔﾏﾀﾞ ﾀﾛｳ")},
                                         {9, QStringLiteral("1200")}}),
            fixture::line(dataLayout(), {{2, QString::fromUtf8("ﾐｽﾞﾎ")},
                                         {8, QString::fromUtf8("ABC ｼｮｳｼﾞ")},
                                         {9, QStringLiteral("300")}}),
            fixture::line(dataLayout(), {{2, QString::fromUtf8("ﾘｿﾅ")},
                                         {8, QString::fromUtf8("ﾔﾏﾀﾞ ﾊﾅｺ")},
                                         {9, QStringLiteral("4500")}}),
            fixture::line(trailerLayout(), {{1, QStringLiteral("3")}, {2, QStringLiteral("6000")}}),
            fixture::line(endLayout())};
        const QString path = m_dir.filePath(QStringLiteral("find-%1.txt").arg(++m_serial));
        if (!fixture::write(path, fixture::cp932Lines(lines)))
            qFatal("cannot write a fixture file");
        return path;
    }

    static FindBar *barOf(TF_tvMain &w) { return w.findChild<FindBar *>(); }

    static TStringGridX *gridOf(TF_tvMain &w, int index)
    {
        return std::array{w.sg_header, w.sg_data, w.sg_trailer, w.sg_end}.at(size_t(index));
    }

    // The current cell of the grid the last search went to.
    static Place currentOf(TF_tvMain &w, int grid)
    {
        return {grid, gridOf(w, grid)->Row(), gridOf(w, grid)->Col()};
    }

    // Opens the bar with Ctrl+F from the grid that has the keyboard, and types text.
    static bool openAndType(TF_tvMain &w, const QString &text)
    {
        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        FindBar *bar = barOf(w);
        if (!bar->isVisible() || focused() != bar->textEdit())
            return false;
        type(text);
        return bar->textEdit()->text() == text;
    }

  private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
    }

    // The typed text as a text field and as a numeric field would hold it.
    void normalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::newRow("hiragana") << QString::fromUtf8("やまだ") << QString::fromUtf8("ﾔﾏﾀﾞ") << QString();
        QTest::newRow("full-width letters")
            << QString::fromUtf8("ＡＢＣ") << QStringLiteral("ABC") << QString();
        QTest::newRow("small letters") << QStringLiteral("abc") << QStringLiteral("ABC") << QString();
        QTest::newRow("full-width digits")
            << QString::fromUtf8("１２") << QStringLiteral("12") << QStringLiteral("12");
        QTest::newRow("blanks at the ends")
            << QString::fromUtf8("　ﾀﾛｳ ") << QString::fromUtf8("ﾀﾛｳ") << QString();
        QTest::newRow("inner blank") << QStringLiteral("12 34") << QStringLiteral("12 34")
                                     << QStringLiteral("1234");
        QTest::newRow("only kanji") << QString::fromUtf8("山田") << QString() << QString();
    }
    void normalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, number);
        QCOMPARE(FindBar::normalisedText(typed), text);
        QCOMPARE(FindBar::normalisedNumber(typed), number);
    }

    // Across all grids in order, from the current cell; Enter goes on, Shift+Enter goes back,
    // and both wrap with a note.
    void acrossGrids()
    {
        TF_tvMain w({recordFile()});
        QVERIFY(showActive(w));
        QCOMPARE(focused(), w.sg_header);
        FindBar *bar = barOf(w);
        QVERIFY(!bar->isVisible());
        QVERIFY(openAndType(w, QString::fromUtf8("やまだ")));

        const QList<Place> expected{{0, 1, 4}, {1, 1, 8}, {1, 3, 8}};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(focused(), Qt::Key_Return);
            QCOMPARE(currentOf(w, expected.at(i).grid), expected.at(i));
            QCOMPARE(bar->countText(), QStringLiteral("%1 / 3 件").arg(i + 1));
            QCOMPARE(bar->noteText(), QString());
            QCOMPARE(focused(), bar->textEdit());
        }
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(currentOf(w, 0), expected.at(0));
        QCOMPARE(bar->countText(), QStringLiteral("1 / 3 件"));
        QCOMPARE(bar->noteText(), QStringLiteral("先頭に戻りました"));
        QTest::keyClick(focused(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(currentOf(w, 1), expected.at(2));
        QCOMPARE(bar->countText(), QStringLiteral("3 / 3 件"));
        QCOMPARE(bar->noteText(), QStringLiteral("末尾に戻りました"));
        QTest::keyClick(focused(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(currentOf(w, 1), expected.at(1));
        QCOMPARE(bar->countText(), QStringLiteral("2 / 3 件"));
        QCOMPARE(bar->noteText(), QString());
    }

    // One column: only its cells count, with the input normalised for that column's kind.
    void oneColumn_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<Place>>("matches");
        QTest::newRow("full-width letters in a name")
            << QString::fromUtf8("データ: 預金者名") << QString::fromUtf8("ＡＢＣ")
            << QList<Place>{{1, 2, 8}};
        QTest::newRow("hiragana in a name")
            << QString::fromUtf8("データ: 預金者名") << QString::fromUtf8("やまだ")
            << QList<Place>{{1, 1, 8}, {1, 3, 8}};
        QTest::newRow("full-width digits in an amount")
            << QString::fromUtf8("データ: 引落金額") << QString::fromUtf8("１２") << QList<Place>{{1, 1, 9}};
        QTest::newRow("the header's date")
            << QString::fromUtf8("ヘッダ: 引落日") << QString::fromUtf8("１２") << QList<Place>{{0, 1, 5}};
        QTest::newRow("a bank name is not a depositor's")
            << QString::fromUtf8("データ: 預金者名") << QString::fromUtf8("ﾐｽﾞﾎ") << QList<Place>{};
        QTest::newRow("letters never stand in an amount")
            << QString::fromUtf8("データ: 引落金額") << QStringLiteral("12A") << QList<Place>{};
    }
    void oneColumn()
    {
        QFETCH(QString, scope);
        QFETCH(QString, typed);
        QFETCH(QList<Place>, matches);
        TF_tvMain w({recordFile()});
        QVERIFY(showActive(w));
        QVERIFY(openAndType(w, typed));
        FindBar *bar = barOf(w);
        const int item = bar->scopeBox()->findText(scope);
        QVERIFY(item > 0);
        bar->scopeBox()->setCurrentIndex(item);
        bar->textEdit()->setFocus();

        if (matches.isEmpty()) {
            QTest::keyClick(focused(), Qt::Key_Return);
            QCOMPARE(bar->countText(), QStringLiteral("0 件"));
            QCOMPARE(bar->noteText(), QStringLiteral("見つかりません"));
            return;
        }
        for (int i = 0; i <= matches.size(); ++i) {
            QTest::keyClick(focused(), Qt::Key_Return);
            const Place &p = matches.at(i % matches.size());
            QCOMPARE(currentOf(w, p.grid), p);
            QCOMPARE(bar->countText(),
                     QStringLiteral("%1 / %2 件").arg(i % matches.size() + 1).arg(matches.size()));
        }
        QCOMPARE(bar->noteText(), QStringLiteral("先頭に戻りました"));
    }

    // F3 and Shift+F3 from a grid search from its current cell; the keyboard follows the match.
    void keysFromTheGrid()
    {
        TF_tvMain w({recordFile()});
        QVERIFY(showActive(w));
        QVERIFY(openAndType(w, QString::fromUtf8("やまだ")));
        FindBar *bar = barOf(w);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(focused(), w.sg_header);

        w.sg_data->SetCurrentCell(0, 2);
        w.sg_data->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(focused(), Qt::Key_F3);
        QVERIFY(bar->isVisible());
        QCOMPARE(focused(), w.sg_data);
        QCOMPARE(currentOf(w, 1), (Place{1, 3, 8}));
        QCOMPARE(bar->countText(), QStringLiteral("3 / 3 件"));
        QTest::keyClick(focused(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(currentOf(w, 1), (Place{1, 1, 8}));
        QCOMPARE(bar->countText(), QStringLiteral("2 / 3 件"));
        QTest::keyClick(focused(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(focused(), w.sg_header);
        QCOMPARE(currentOf(w, 0), (Place{0, 1, 4}));
        QCOMPARE(bar->countText(), QStringLiteral("1 / 3 件"));
    }

    // Escape closes the bar and gives the keyboard to the grid of the match, or back to the grid
    // it came from.
    void escape()
    {
        TF_tvMain w({recordFile()});
        QVERIFY(showActive(w));
        FindBar *bar = barOf(w);
        w.sg_trailer->setFocus(Qt::OtherFocusReason);
        QVERIFY(openAndType(w, QStringLiteral("ABC")));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(focused(), w.sg_trailer);

        w.sg_trailer->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(focused(), bar->textEdit());
        QCOMPARE(bar->textEdit()->selectedText(), QStringLiteral("ABC"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(currentOf(w, 1), (Place{1, 2, 8}));
        QTest::keyClick(bar->scopeBox(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(focused(), w.sg_data);
    }

    // Records held in every way the store has (single bytes, UTF-16 for kanji, strings for a cell
    // longer than its field) are all searched, and only within their fields.
    void everyKindOfRecord()
    {
        TF_tvMain w({recordFile()});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        w.Document->setCell(g, 8, 2, QString::fromUtf8("山田 ﾀﾛｳ").leftJustified(30));
        w.Document->setCell(g, 8, 3, QString::fromUtf8("ﾀﾛｳ").leftJustified(31));
        // Across the end of one field and the start of the next: no match.
        w.Document->setCell(g, 4, 1, QString::fromUtf8("ﾎﾝﾃﾝ").rightJustified(15));
        w.Document->setCell(g, 5, 1, QStringLiteral("A   "));
        QVERIFY(g->Records().isCompactRow(0));
        QVERIFY(g->Records().isWideRow(1));
        QVERIFY(!g->Records().isCompactRow(2) && !g->Records().isWideRow(2));
        QVERIFY(openAndType(w, QString::fromUtf8("たろう")));
        FindBar *bar = barOf(w);
        const QList<Place> expected{{1, 1, 8}, {1, 2, 8}, {1, 3, 8}};
        for (const Place &p : expected) {
            QTest::keyClick(focused(), Qt::Key_Return);
            QCOMPARE(currentOf(w, 1), p);
            QCOMPARE(bar->countText(), QStringLiteral("%1 / 3 件").arg(expected.indexOf(p) + 1));
        }
        bar->textEdit()->setText(QString::fromUtf8("ﾃﾝA"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(bar->countText(), QStringLiteral("0 件"));
    }

    // The count is kept for the query until the document changes; an undo is such a change too.
    // The new match sits in a record that is not kept as single bytes (it holds kanji).
    void countFollowsTheDocument()
    {
        TF_tvMain w({recordFile()});
        QVERIFY(showActive(w));
        FindBar *bar = barOf(w);
        QVERIFY(openAndType(w, QString::fromUtf8("ﾀﾛｳ")));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(bar->countText(), QStringLiteral("1 / 1 件"));
        {
            DocumentStep step(w.Document, QStringLiteral("名前"));
            w.Document->setCell(w.sg_data, 8, 3, QString::fromUtf8("鈴木 ﾀﾛｳ").leftJustified(30));
        }
        QCOMPARE(bar->countText(), QString());
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(currentOf(w, 1), (Place{1, 3, 8}));
        QCOMPARE(bar->countText(), QStringLiteral("2 / 2 件"));
        w.Undo->undoAction()->trigger();
        QCOMPARE(bar->countText(), QString());
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(bar->countText(), QStringLiteral("1 / 1 件"));
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
