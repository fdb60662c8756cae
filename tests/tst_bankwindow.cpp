// The totals and bank-directory features of the main window, driven as the user drives them: the
// live totals in the status bar, トレーラを再計算, 銀行名・支店名を補完 with its question, the tooltips
// on bank and branch codes, and the version box.

#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include "CheckPanel.h"
#include "DocumentUndo.h"
#include "RecordDocument.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using namespace velmora;
using fixture::u8;

namespace {

// A data record: bank and branch codes and names, amount, result code.
struct Record
{
    // Names stay empty unless a test sets them, so the fill command has blanks to fill; every
    // record's result code is "0" unless a test changes it.
    QString bank, bankName, branch, branchName, amount;
    QString resultCode = QStringLiteral("0");
};

// The trailer's count and amount are written as given rather than computed, so a test can start
// from a trailer that disagrees with its records; extra trailer fields come from trailerResults.
QStringList fileLines(const QList<Record> &records, const QString &count, const QString &amount,
                      const QList<QPair<int, QString>> &trailerResults = {})
{
    // The header names bank 0001, branch 001 in fields 6 and 8; the tooltip tests read these
    // cells, and the fill command writes the names into header columns 7 and 9.
    QStringList lines{fixture::line(headerLayout(), {{6, u8("0001")}, {8, u8("001")}})};
    for (const Record &r : records)
        lines.append(fixture::line(dataLayout(), {{1, r.bank},
                                                  {2, r.bankName},
                                                  {3, r.branch},
                                                  {4, r.branchName},
                                                  {9, r.amount},
                                                  {12, r.resultCode}}));
    lines << fixture::line(trailerLayout(),
                           QList<QPair<int, QString>>{{1, count}, {2, amount}} + trailerResults)
          << fixture::line(endLayout());
    return lines;
}

// A name cell after commit holds the text padded with spaces to 15, so expected names are built
// the same way.
QString name(const QString &text)
{
    return text.leftJustified(15, QLatin1Char(' '));
}

// Looks the label up by object name and returns null if the window has no such label, which
// liveTotals checks before using it.
QLabel *totalsLabel(TF_tvMain &w)
{
    return w.StatusBar1->findChild<QLabel *>(QStringLiteral("DataTotals"));
}

bool mismatchShown(TF_tvMain &w)
{
    // Visible while the trailer's count or sum differs from the data records, as liveTotals drives
    // it.
    return w.StatusBar1->findChild<QLabel *>(QStringLiteral("TrailerMismatch"))->isVisible();
}

QAction *action(TF_tvMain &w, const char *objectName)
{
    return w.findChild<QAction *>(QLatin1String(objectName));
}

// Opens the 編集 menu with Alt+E and picks the item by its access key, as from the keyboard.
void chooseEditItem(TF_tvMain &w, Qt::Key accessKey)
{
    // Alt+E goes to whatever holds the focus, as a user's keystroke would; the menu opens
    // asynchronously, so the check polls until it is visible.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(w.EditMenu->isVisible());
    QTest::keyClick(w.EditMenu, accessKey);
}

// Types text key by key into whatever has the focus: the first key opens the cell editor.
void typeKeys(const QString &text)
{
    // Every caller passes ASCII digits, which go through as plain key clicks.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
}

// The click makes the cell current, the first key opens the editor and Return commits, so the cell
// ends normalised, e.g. "1234" in the amount column reads "0000001234".
void typeIntoCell(TStringGridX *grid, int column, int row, const QString &text)
{
    clickCell(grid, column, row);
    typeKeys(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Columns 1 and 2 of the trailer are the count and the sum; columns 3 to 6 are the result-code
// fields the recompute fills.
QStringList trailerOf(const TF_tvMain &w)
{
    QStringList cells;
    for (int c = 1; c <= 6; ++c)
        cells.append(w.sg_trailer->Cells(c, 1));
    return cells;
}

// The tooltip the grid shows when the pointer rests on a cell.
QString toolTipAt(TStringGridX *grid, int column, int row)
{
    // Hiding first makes a cell without a tip return an empty string instead of the text still
    // showing from an earlier call.
    QToolTip::hideText();
    // Cells counts the first record as row 1 while the model counts from 0; column numbers are the
    // same in both.
    const QModelIndex index = grid->model()->index(row - 1, column);
    grid->scrollTo(index);
    const QPoint pos = grid->visualRect(index).center();
    // The view answers tooltips through events on its viewport, so the help event goes there, at
    // the cell's centre.
    QHelpEvent event(QEvent::ToolTip, pos, grid->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(grid->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

// All tests write their record files into the one folder m_dir, and each test builds its own
// window on the path it gets back.
class TestBankWindow : public QObject
{
    Q_OBJECT
    fixture::RecordFolder m_dir;

    QString recordFile(const QStringList &lines) { return m_dir.write(lines); }

  private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
    }

    // The area at the right of the status bar follows every edit, added and deleted record, and
    // load; the status text keeps its own place to the left.
    void liveTotals()
    {
        // Three amounts of 100, 200 and 300 against a trailer of count 3, sum 600, so the window
        // opens with matching totals.
        const QList<Record> records{{u8("0001"), {}, u8("001"), {}, u8("100")},
                                    {u8("0001"), {}, u8("001"), {}, u8("200")},
                                    {u8("0001"), {}, u8("001"), {}, u8("300")}};
        TF_tvMain w({recordFile(fileLines(records, u8("3"), u8("600")))});
        QVERIFY(showActive(w));
        QLabel *totals = totalsLabel(w);
        QVERIFY(totals);
        QCOMPARE(totals->text(), u8("件数 3 件　合計 600 円"));
        QVERIFY(!mismatchShown(w));
        w.setStatusText(u8("ファイルの読み込みが完了しました"));
        QVERIFY(totals->isVisible());
        const QWidget *status = w.StatusBar1->findChild<QWidget *>(QStringLiteral("StatusText"));
        QVERIFY(status);
        // The status text sits entirely left of the totals, so setting it neither hides nor
        // overlaps them.
        QVERIFY(status->geometry().right() < totals->geometry().left());

        // Row 2 goes from 200 to 1234, so the sum is 100 + 1234 + 300 = 1,634 while the trailer
        // still says 600.
        typeIntoCell(w.sg_data, 9, 2, u8("1234"));
        QCOMPARE(w.sg_data->Cells(9, 2), u8("0000001234"));
        QCOMPARE(totals->text(), u8("件数 3 件　合計 1,634 円"));
        QVERIFY(mismatchShown(w));

        // The trailer sum of 1634 matches again; the count already matched.
        typeIntoCell(w.sg_trailer, 2, 1, u8("1634"));
        QVERIFY(!mismatchShown(w));

        // A new record has amount zero, so only the count moves to 4, and the trailer's 3 no
        // longer matches.
        clickToolButton(w, w.A_AddRow);
        QCOMPARE(totals->text(), u8("件数 4 件　合計 1,634 円"));
        QVERIFY(mismatchShown(w));

        // Row 1 holds the 100, so deleting it after the Yes answer leaves count 3 and 1,634 − 100
        // = 1,534.
        clickCell(w.sg_data, 3, 1);
        auto yes = answerBox(QMessageBox::Yes);
        clickToolButton(w, w.A_DelRow);
        QVERIFY(yes->shown);
        QCOMPARE(totals->text(), u8("件数 3 件　合計 1,534 円"));
        // The message box took the activation, so it is given back before more keys are typed.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // A result code moves an amount between the debited and the failed ones, not the sum.
        typeIntoCell(w.sg_data, 12, 1, u8("1"));
        QCOMPARE(totals->text(), u8("件数 3 件　合計 1,534 円"));

        // Two ten-digit amounts sum to 19,999,999,998, which needs eleven digits; the trailer
        // given matches it.
        const QString other = recordFile(fileLines({{u8("0001"), {}, u8("001"), {}, u8("9999999999")},
                                                    {u8("0001"), {}, u8("001"), {}, u8("9999999999")}},
                                                   u8("2"), u8("19999999998")));
        // The document has unsaved changes, so opening another file asks first; Yes lets the
        // replacement go ahead.
        auto replace = answerBox(QMessageBox::Yes);
        auto dialog = answerFileDialog(other);
        clickToolButton(w, w.A_Open);
        QVERIFY(dialog->shown);
        QCOMPARE(totals->text(), u8("件数 2 件　合計 19,999,999,998 円"));
        QVERIFY(!mismatchShown(w));
    }

    // Amounts that are not all digits (possible only from a file) are counted apart.
    void liveTotalsWithAmountsNotNumbers()
    {
        QStringList lines = fileLines(
            {{u8("0001"), {}, u8("001"), {}, u8("100")}, {u8("0001"), {}, u8("001"), {}, u8("200")}}, u8("2"),
            u8("300"));
        // lines[2] is the second data record; its ten amount characters from column 80 get a space
        // inside, so only the first 100 is summed and one amount is counted apart.
        lines[2].replace(80, 10, u8("00000 0200"));
        TF_tvMain w({recordFile(lines)});
        QVERIFY(showActive(w));
        QCOMPARE(totalsLabel(w)->text(), u8("件数 2 件　合計 100 円（数字でない金額 1 件）"));
        QVERIFY(mismatchShown(w));
        // Typing commits 0000000200, which is all digits, so the sum becomes 300 and agrees with
        // the trailer.
        typeIntoCell(w.sg_data, 9, 2, u8("200"));
        QCOMPARE(totalsLabel(w)->text(), u8("件数 2 件　合計 300 円"));
        QVERIFY(!mismatchShown(w));
    }

    void recomputeTrailer_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("trailer");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("totalsText");
        const QList<Record> plain{{u8("0001"), {}, u8("001"), {}, u8("1000")},
                                  {u8("0005"), {}, u8("001"), {}, u8("234")}};
        // The trailer says 1 and 1000 while the records hold 2 and 1000 + 234, so the recompute
        // writes 2 and 1,234.
        QTest::newRow("count and sum")
            << fileLines(plain, u8("1"), u8("1000"))
            << QStringList{u8("000002"),       u8("000000001234"), u8("000000"),
                           u8("000000000000"), u8("000000"),       u8("000000000000")}
            << true << u8("トレーラを再計算しました（件数 2 件、合計 1,234 円）")
            << u8("件数 2 件　合計 1,234 円");
        QList<Record> results = plain;
        results[1].resultCode = u8("3");
        // With record 2's result code 3, columns 3 and 4 take record 1 (1 and 1000) and columns 5
        // and 6 record 2 (1 and 234); count and sum stay 2 and 1,234.
        QTest::newRow("result codes")
            << fileLines(results, u8("2"), u8("1234"))
            << QStringList{u8("000002"),       u8("000000001234"), u8("000001"),
                           u8("000000001000"), u8("000001"),       u8("000000000234")}
            << true << u8("トレーラを再計算しました（件数 2 件、合計 1,234 円）")
            << u8("件数 2 件　合計 1,234 円");
        // A trailer already right is left alone: the document stays unchanged and the status says
        // the trailer matches.
        QTest::newRow("already matching")
            << fileLines(plain, u8("2"), u8("1234"))
            << QStringList{u8("000002"),       u8("000000001234"), u8("000000"),
                           u8("000000000000"), u8("000000"),       u8("000000000000")}
            << false << u8("トレーラはデータレコードと一致しています（件数 2 件、合計 1,234 円）")
            << u8("件数 2 件　合計 1,234 円");
        QList<Record> large;
        for (int i = 0; i < 101; ++i)
            large.append({u8("0001"), {}, u8("001"), {}, u8("9999999999")});
        // 101 × 9,999,999,999 = 1,009,999,999,899 has 13 digits, more than the 12 of the trailer's
        // amount field, so the trailer is left as it was while the live totals still show the full
        // sum.
        QTest::newRow("sum of 13 digits")
            << fileLines(large, u8("101"), u8("5"))
            << QStringList{u8("000101"),       u8("000000000005"), u8("000000"),
                           u8("000000000000"), u8("000000"),       u8("000000000000")}
            << false
            << u8("合計 1,009,999,999,899 円が合計金額の12桁を超えるため、トレーラは変更しませんでした")
            << u8("件数 101 件　合計 1,009,999,999,899 円");
    }

    // トレーラを再計算, chosen from the 編集 menu by keyboard: one step of the document.
    void recomputeTrailer()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, trailer);
        QFETCH(bool, changed);
        QFETCH(QString, status);
        QFETCH(QString, totalsText);
        TF_tvMain w({recordFile(lines)});
        QVERIFY(showActive(w));
        QSignalSpy steps(w.Document, &RecordDocument::stepBegun);
        QSignalSpy ends(w.Document, &RecordDocument::stepEnded);
        // Any box is answered No; checking that none was shown proves the recompute asks nothing,
        // even when the sum does not fit.
        auto anyBox = answerBox(QMessageBox::No);
        chooseEditItem(w, Qt::Key_T);
        QVERIFY(!anyBox->shown);
        QCOMPARE(trailerOf(w), trailer);
        QCOMPARE(w.isChanged, changed);
        QCOMPARE(w.statusText(), status);
        QCOMPARE(totalsLabel(w)->text(), totalsText);
        // Only a changing run is checked for exactly one named step; rows that change nothing make
        // no claim about steps.
        if (changed) {
            QCOMPARE(steps.size(), 1);
            QCOMPARE(steps.at(0).at(0).toString(), u8("トレーラを再計算"));
            QCOMPARE(ends.size(), 1);
            QVERIFY(!mismatchShown(w));
        }
    }

    // An open cell edit is finished before the recompute reads the amounts.
    void recomputeFinishesTheOpenEdit()
    {
        // With "25" typed and the editor still open, triggering the action commits the cell first,
        // so both the cell and the trailer hold 25 in their own widths.
        TF_tvMain w(
            {recordFile(fileLines({{u8("0001"), {}, u8("001"), {}, u8("100")}}, u8("1"), u8("100")))});
        QVERIFY(showActive(w));
        clickCell(w.sg_data, 9, 1);
        typeKeys(u8("25"));
        action(w, "A_RecomputeTrailer")->trigger();
        QCOMPARE(w.sg_data->Cells(9, 1), u8("0000000025"));
        QCOMPARE(w.sg_trailer->Cells(2, 1), u8("000000000025"));
    }

    // Each command is one step of the history: one Undo takes all its cells back, and the live
    // totals follow.
    void commandsUndoInOneStep()
    {
        // The trailer's 1 and 5 disagree with the records' 2 and 300, so the mismatch shows from
        // the start.
        const QList<Record> records{{u8("0005"), {}, u8("001"), {}, u8("100")},
                                    {u8("0001"), {}, u8("004"), {}, u8("200")}};
        TF_tvMain w({recordFile(fileLines(records, u8("1"), u8("5")))});
        QVERIFY(showActive(w));
        const QStringList before = recordsOf(w);
        QVERIFY(mismatchShown(w));

        action(w, "A_RecomputeTrailer")->trigger();
        QVERIFY(!mismatchShown(w));
        action(w, "A_FillBankNames")->trigger();
        QCOMPARE(w.sg_data->Cells(4, 2), name(u8("ﾏﾙﾉｳﾁﾁﾕｳｵｳ")));
        const QStringList after = recordsOf(w);

        // The first Undo takes back the whole fill, header name included, yet keeps the recompute,
        // whose count of 2 is still there.
        w.Undo->undoAction()->trigger();
        QCOMPARE(w.sg_data->Cells(4, 2), name(QString()));
        QCOMPARE(w.sg_header->Cells(7, 1), name(QString()));
        QCOMPARE(w.sg_trailer->Cells(1, 1), u8("000002"));
        // The second Undo reaches the loaded state, which the history treats as unchanged, so
        // isChanged goes back to false.
        w.Undo->undoAction()->trigger();
        QCOMPARE(recordsOf(w), before);
        QVERIFY(mismatchShown(w));
        QVERIFY(!w.isChanged);

        // Two Redos replay both commands and leave the document changed again.
        w.Undo->redoAction()->trigger();
        w.Undo->redoAction()->trigger();
        QCOMPARE(recordsOf(w), after);
        QVERIFY(!mismatchShown(w));
        QVERIFY(w.isChanged);
    }

    void fillBankNames_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("Yes overwrites the differing name") << QMessageBox::Yes;
        QTest::newRow("No keeps it, blanks are filled") << QMessageBox::No;
    }

    // Blank names are filled from the codes; a differing name is listed in the question and
    // overwritten only on Yes; unknown codes stay as they are.
    void fillBankNames()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        // Record 1 has both names blank, record 2 a wrong bank name and branch 004, record 3 an
        // unknown bank, and record 4 a known bank with the unknown branch 002.
        const QList<Record> records{{u8("0005"), {}, u8("001"), {}, u8("1")},
                                    {u8("0001"), u8("ﾁｶﾞｳ"), u8("004"), {}, u8("1")},
                                    {u8("0002"), {}, u8("001"), {}, u8("1")},
                                    {u8("0001"), {}, u8("002"), {}, u8("1")}};
        TF_tvMain w({recordFile(fileLines(records, u8("4"), u8("4")))});
        QVERIFY(showActive(w));
        QSignalSpy steps(w.Document, &RecordDocument::stepBegun);
        auto question = answerBox(answer);
        chooseEditItem(w, Qt::Key_B);
        QVERIFY(question->shown);
        QCOMPARE(question->title, u8("確認"));
        QCOMPARE(question->defaultButton, QMessageBox::Yes);
        // Row 2's bank name is listed with its old and new text; the question comes before any
        // cell is written.
        QVERIFY2(question->text.contains(u8("2 行目 引落銀行名: ﾁｶﾞｳ → ﾐｽﾞﾎ")), qPrintable(question->text));

        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(w.sg_header->Cells(7, 1), name(u8("ﾐｽﾞﾎ")));
        QCOMPARE(w.sg_header->Cells(9, 1), name(u8("ﾄｳｷﾖｳ")));
        QCOMPARE(w.sg_data->Cells(2, 1), name(u8("ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ")));
        QCOMPARE(w.sg_data->Cells(4, 1), name(u8("ﾎﾝﾃﾝ")));
        QCOMPARE(w.sg_data->Cells(2, 2), name(yes ? u8("ﾐｽﾞﾎ") : u8("ﾁｶﾞｳ")));
        QCOMPARE(w.sg_data->Cells(4, 2), name(u8("ﾏﾙﾉｳﾁﾁﾕｳｵｳ")));
        QCOMPARE(w.sg_data->Cells(2, 3), name(QString()));
        QCOMPARE(w.sg_data->Cells(4, 3), name(QString()));
        QCOMPARE(w.sg_data->Cells(2, 4), name(u8("ﾐｽﾞﾎ")));
        QCOMPARE(w.sg_data->Cells(4, 4), name(QString()));
        // Filled: header bank and branch 2, record 1's two names 2, record 2's branch 1, record
        // 4's bank 1, which makes 6, plus record 2's bank on Yes; unknown codes: record 3's bank
        // and record 4's branch make 2, and record 3's branch is not counted on its own.
        QCOMPARE(w.statusText(),
                 yes ? u8("銀行名・支店名を補完しました（補完 7 件、変更せず 0 件、不明なコード 2 件）")
                     : u8("銀行名・支店名を補完しました（補完 6 件、変更せず 1 件、不明なコード 2 件）"));
        QVERIFY(w.isChanged);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.at(0).at(0).toString(), u8("銀行名・支店名を補完"));

        // Run again: every name now matches or was kept; nothing changes and no step is taken
        // beyond the empty one.
        w.isChanged = false;
        auto again = answerBox(QMessageBox::No);
        action(w, "A_FillBankNames")->trigger();
        // After No the wrong name still differs, so the question comes again; after Yes nothing
        // differs and no question is asked.
        QCOMPARE(again->shown, !yes);
        QVERIFY(!w.isChanged);
    }

    void fillWithTheCheckOpen_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("followed change by change") << 10;
        QTest::newRow("checked whole after the step") << 600;
    }

    // The open pre-send check follows a command that changes many names: its findings afterwards
    // are those of a fresh check.
    void fillWithTheCheckOpen()
    {
        QFETCH(int, records);
        QList<Record> list;
        for (int i = 0; i < records; ++i)
            list.append({i % 2 ? u8("0005") : u8("0001"), {}, u8("001"), {}, u8("100")});
        TF_tvMain w({recordFile(fileLines(list, QString::number(records), QString::number(records * 100)))});
        QVERIFY(showActive(w));
        auto *panel = w.findChild<CheckPanel *>();
        QVERIFY(panel);
        panel->A_CheckExecute();
        const int before = panel->model()->rowCount();
        // Before the fill the check lists at least two rows per record.
        QVERIFY(before >= 2 * records);

        auto anyBox = answerBox(QMessageBox::No);
        action(w, "A_FillBankNames")->trigger();
        const QList<int> followed{int(panel->check()->errorCount()), int(panel->check()->warningCount()),
                                  panel->model()->rowCount()};
        QVERIFY(followed.at(2) < before);
        // A fresh run of the check must give the same error, warning and row counts as the
        // findings followed through the command.
        panel->A_CheckExecute();
        QCOMPARE(followed, (QList<int>{int(panel->check()->errorCount()), int(panel->check()->warningCount()),
                                       panel->model()->rowCount()}));
    }

    void toolTips_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("tip");
        // A tip shows the kanji, an ideographic space and the kana; name and amount cells show
        // none.
        QTest::newRow("header bank") << true << 6 << 1 << u8("みずほ　ﾐｽﾞﾎ");
        QTest::newRow("header branch") << true << 8 << 1 << u8("東京営業部　ﾄｳｷﾖｳ");
        QTest::newRow("header bank name: none") << true << 7 << 1 << QString();
        QTest::newRow("data bank") << false << 1 << 1 << u8("三菱ＵＦＪ　ﾐﾂﾋﾞｼﾕ-ｴﾌｼﾞｴｲ");
        QTest::newRow("data branch") << false << 3 << 1 << u8("本店　ﾎﾝﾃﾝ");
        QTest::newRow("unknown bank") << false << 1 << 2 << u8("不明な銀行コード");
        // A branch of an unknown bank is reported as an unknown bank, as the fill test also counts
        // it.
        QTest::newRow("branch of an unknown bank") << false << 3 << 2 << u8("不明な銀行コード");
        QTest::newRow("unknown branch") << false << 3 << 3 << u8("不明な支店コード");
        QTest::newRow("amount: none") << false << 9 << 1 << QString();
    }

    void toolTips()
    {
        QFETCH(bool, header);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QString, tip);
        const QList<Record> records{{u8("0005"), {}, u8("001"), {}, u8("1")},
                                    {u8("0002"), {}, u8("001"), {}, u8("1")},
                                    {u8("0001"), {}, u8("002"), {}, u8("1")}};
        TF_tvMain w({recordFile(fileLines(records, u8("3"), u8("3")))});
        QVERIFY(showActive(w));
        QCOMPARE(toolTipAt(header ? w.sg_header : w.sg_data, column, row), tip);
    }

    // The tooltip follows the code as it is edited.
    void toolTipFollowsEdits()
    {
        TF_tvMain w({recordFile(fileLines({{u8("0002"), {}, u8("001"), {}, u8("1")}}, u8("1"), u8("1")))});
        QVERIFY(showActive(w));
        QCOMPARE(toolTipAt(w.sg_data, 1, 1), u8("不明な銀行コード"));
        // After the bank code becomes 0009 the unchanged branch 001 is looked up under the new
        // bank, so the branch tip changes too.
        typeIntoCell(w.sg_data, 1, 1, u8("0009"));
        QCOMPARE(toolTipAt(w.sg_data, 1, 1), u8("三井住友　ﾐﾂｲｽﾐﾄﾓ"));
        QCOMPARE(toolTipAt(w.sg_data, 3, 1), u8("神保町　ｼﾞﾝﾎﾞｳﾁﾖｳ"));
    }

    void aboutBox()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        auto box = answerBox(QMessageBox::Ok);
        // Alt+H opens the last menu of the menu bar, and A picks the item from it by its access
        // key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
        QMenu *help = w.ActionMainMenuBar1->actions().last()->menu();
        QTRY_VERIFY(help->isVisible());
        QTest::keyClick(help, Qt::Key_A);
        QVERIFY(box->shown);
        QCOMPARE(box->title, u8("バージョン情報"));
        // The box shows the program version, the directory's version, date and counts as in the
        // directory test, and the licence names.
        for (const QString &part :
             {u8("Velmora 1.0.0.0"), u8("zengin-code 1.0.0-p20260824"), u8("2026-08-24"),
              u8("銀行 1146 件・支店 28944 件"), u8("LGPL"), u8("MIT")})
            QVERIFY2(box->text.contains(part), qPrintable(part));
    }
};

// The window needs a full QApplication, unlike the directory test.
QTEST_MAIN(TestBankWindow)
#include "tst_bankwindow.moc"
