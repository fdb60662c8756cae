// The result file in the real window: the code's meaning as tooltip and read-only column, the
// failed-only filter with editing, Add row and Delete row inside it, the per-code summary and
// the follow-up request file.

#include "DocumentUndo.h"
#include "InplaceEdit.h"
#include "RecordDocument.h"
#include "RecordStore.h"
#include "ResultFixtures.h"
#include "ResultSummaryDialog.h"
#include "ResultTools.h"
#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolTip>
#include <QtTest>

using namespace velmora;

namespace {

constexpr int CodeColumn = DataColumn::ResultCode;
constexpr int ResultColumn = 14; // the view column after the 14 fields

// Clicks the cell the user sees on view row viewRow (0-based) and view column column.
void clickViewCell(TStringGridX *grid, int viewRow, int column)
{
    const QModelIndex index = grid->model()->index(viewRow, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

QString viewText(TStringGridX *grid, int viewRow, int column)
{
    return grid->model()->index(viewRow, column).data().toString();
}

// The file line numbers on the vertical header, top to bottom.
QList<int> lineNumbers(TStringGridX *grid)
{
    QList<int> lines;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        lines.append(grid->model()->headerData(r, Qt::Vertical).toInt());
    return lines;
}

QList<int> shownRows(TStringGridX *grid)
{
    QList<int> rows;
    for (int i = 0; i < grid->ShownRowCount(); ++i)
        rows.append(grid->ShownRow(i));
    return rows;
}

QStringList dataRecords(const TF_tvMain &w)
{
    QStringList records;
    for (int r = 1; r < w.sg_data->RowCount(); ++r)
        records.append(w.sg_data->Records().recordText(r - 1));
    return records;
}

QString withCode(QString line, const QString &code)
{
    return line.replace(111, 1, code);
}

} // namespace

class TestResultWindow : public QObject
{
    Q_OBJECT
    fixture::RecordFolder m_dir;
    QString file(const QStringList &lines, const QString &name = {}) { return m_dir.write(lines, name); }

  private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        qRegisterMetaType<TStringGridX *>();
        QVERIFY(m_dir.isValid());
    }

    void menus()
    {
        TF_tvMain w({});
        QCOMPARE(w.FileMenu->actions().last(), w.Results->A_WriteFailed);
        QCOMPARE(w.ViewMenu->actions(),
                 (QList<QAction *>{w.Results->A_FailedOnly, w.Results->A_ResultColumn}));
        QVERIFY(w.ToolMenu->actions().contains(w.Results->A_ResultSummary));
        QCOMPARE(w.Results->A_WriteFailed->text(), QStringLiteral("振替不能分を書き出す(&F)..."));
        QCOMPARE(w.Results->A_FailedOnly->text(), QStringLiteral("振替不能のみ表示(&F)"));
        QCOMPARE(w.Results->A_ResultColumn->text(), QStringLiteral("振替結果の列(&R)"));
        QCOMPARE(w.Results->A_ResultSummary->text(), QStringLiteral("振替結果の集計(&R)"));
        QVERIFY(w.Results->A_FailedOnly->isCheckable());
        QVERIFY(w.Results->A_ResultColumn->isCheckable());
    }

    // Hovering a 振替結果ｺｰﾄﾞ cell tells what the code means.
    void tooltip_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("meaning");
        const QStringList meanings{QStringLiteral("振替済"),
                                   QStringLiteral("資金不足"),
                                   QStringLiteral("振替済"),
                                   QStringLiteral("取引なし"),
                                   QStringLiteral("預金者の都合による振替停止"),
                                   QStringLiteral("預金口座振替依頼書なし"),
                                   QStringLiteral("委託者の都合による振替停止"),
                                   QStringLiteral("その他"),
                                   QStringLiteral("不明なコード")};
        for (int i = 0; i < meanings.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("code %1").arg(fixture::resultRecords().at(i).code)))
                << i + 1 << meanings.at(i);
    }
    void tooltip()
    {
        QFETCH(int, row);
        QFETCH(QString, meaning);
        TF_tvMain w({file(fixture::resultLines())});
        QVERIFY(showActive(w));
        const QModelIndex index = w.sg_data->model()->index(row - 1, CodeColumn);
        w.sg_data->scrollTo(index);
        const QPoint at = w.sg_data->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, w.sg_data->viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.sg_data->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), meaning);
        QToolTip::hideText();
        // Other cells have no tooltip.
        const QModelIndex amount = w.sg_data->model()->index(row - 1, DataColumn::Amount);
        QVERIFY(amount.data(Qt::ToolTipRole).isNull());
    }

    // A result file shows the 振替結果 column; it is no field and is never saved.
    void resultColumn()
    {
        const QString path = file(fixture::resultLines());
        const QByteArray original = fixture::read(path);
        TF_tvMain w({path});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        QVERIFY(w.Results->A_ResultColumn->isChecked());
        QCOMPARE(g->model()->columnCount(), 15);
        QCOMPARE(g->ColCount(), 14);
        QCOMPARE(g->model()->headerData(ResultColumn, Qt::Horizontal).toString(), QStringLiteral("振替結果"));
        QCOMPARE(viewText(g, 1, ResultColumn), QStringLiteral("資金不足"));
        QCOMPARE(viewText(g, 8, ResultColumn), QStringLiteral("不明なコード"));

        // No editor opens on it: typing, Enter and F2 leave the records as they are.
        clickViewCell(g, 1, ResultColumn);
        QCOMPARE(g->currentIndex().column(), ResultColumn);
        QCOMPARE(g->Col(), 13);
        QTest::keyClick(g, Qt::Key_1);
        QTest::keyClick(g, Qt::Key_Return);
        QTest::keyClick(g, Qt::Key_F2);
        QVERIFY(!g->EditorMode());
        QVERIFY(!w.isChanged);

        // Correcting a code shows its new meaning at once.
        clickViewCell(g, 1, CodeColumn);
        QTest::keyClick(g, Qt::Key_0);
        QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
        QCOMPARE(g->Cells(CodeColumn, 2), QStringLiteral("0"));
        QCOMPARE(viewText(g, 1, ResultColumn), QStringLiteral("振替済"));

        // Saved, the file holds the records alone: put the code back and compare with the original.
        clickViewCell(g, 1, CodeColumn);
        QTest::keyClick(g, Qt::Key_1);
        QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
        w.A_Save->trigger();
        QCOMPARE(fixture::read(path), original);

        // The switch hides it.
        w.Results->A_ResultColumn->trigger();
        QCOMPARE(g->model()->columnCount(), 14);
    }

    // A request file (every code 0) opens without the column; the View switch shows it.
    void resultColumnOnRequest()
    {
        TF_tvMain w({file(fixture::recordLinesWithCodes({u"0", u"0"}))});
        QVERIFY(showActive(w));
        QVERIFY(!w.Results->A_ResultColumn->isChecked());
        QCOMPARE(w.sg_data->model()->columnCount(), 14);
        w.Results->A_ResultColumn->trigger();
        QCOMPARE(w.sg_data->model()->columnCount(), 15);
        QCOMPARE(viewText(w.sg_data, 0, ResultColumn), QStringLiteral("振替済"));
        // Opening a result file shows it, opening a request file hides it again.
        w.Results->A_ResultColumn->trigger();
        QVERIFY(w.LoadFromTxtFile(file(fixture::resultLines())));
        QVERIFY(w.Results->A_ResultColumn->isChecked());
        QVERIFY(w.LoadFromTxtFile(file(fixture::recordLinesWithCodes({u"0"}))));
        QVERIFY(!w.Results->A_ResultColumn->isChecked());
    }

    // The filter shows the failed records with their file lines; editing, Add row and Delete row
    // inside it change the real records.
    void filter()
    {
        const QStringList lines = fixture::resultLines();
        TF_tvMain w({file(lines)});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        // The view's model keeps the item-model contract through every step below.
        QAbstractItemModelTester tester(g->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changes(w.Document, &RecordDocument::cellChanged);

        // 表示 → 振替不能のみ表示, by the keyboard.
        g->setFocus();
        QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(w.ViewMenu->isVisible());
        QTest::keyClick(w.ViewMenu, Qt::Key_F);
        QTRY_VERIFY(w.Results->A_FailedOnly->isChecked());
        QCOMPARE(shownRows(g), (QList<int>{2, 4, 5, 6, 7, 8, 9}));
        QVERIFY(g->verticalHeader()->isVisible());
        QCOMPARE(lineNumbers(g), (QList<int>{3, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(w.statusText(), QStringLiteral("振替不能のレコード 7 件を表示しています"));
        QCOMPARE(g->RowCount(), 10);

        // Editing the second row shown changes record 4.
        clickViewCell(g, 1, DataColumn::Amount);
        QCOMPARE(g->Row(), 4);
        QTest::keyClick(g, Qt::Key_4);
        QTest::keyClick(g->InplaceEditor(), Qt::Key_5);
        QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
        QCOMPARE(g->Cells(DataColumn::Amount, 4), QStringLiteral("0000000045"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(1).toInt(), DataColumn::Amount);
        QCOMPARE(changes.at(0).at(2).toInt(), 4);

        // A record corrected to 0 stays in view until the filter is set again.
        clickViewCell(g, 0, CodeColumn);
        QTest::keyClick(g, Qt::Key_0);
        QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
        QCOMPARE(g->Cells(CodeColumn, 2), QStringLiteral("0"));
        QCOMPARE(shownRows(g), (QList<int>{2, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(viewText(g, 0, ResultColumn), QStringLiteral("振替済"));

        // Add row appends a real record; it is shown although its code is 0.
        QTest::mouseClick(w.ActionToolBar1->widgetForAction(w.A_AddRow), Qt::LeftButton);
        QCOMPARE(g->RowCount(), 11);
        QCOMPARE(shownRows(g), (QList<int>{2, 4, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(lineNumbers(g).last(), 11);

        // Delete row removes the record under the current cell: the third shown, record 5.
        clickViewCell(g, 2, DataColumn::Depositor);
        QCOMPARE(g->Row(), 5);
        {
            auto box = answerBox(QMessageBox::Yes);
            QTest::mouseClick(w.ActionToolBar1->widgetForAction(w.A_DelRow), Qt::LeftButton);
            QVERIFY(box->shown);
        }
        QCOMPARE(g->RowCount(), 10);
        QCOMPARE(shownRows(g), (QList<int>{2, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(lineNumbers(g), (QList<int>{3, 5, 6, 7, 8, 9, 10}));
        // The current cell stays on the third row shown, now record 5 (the former record 6).
        QCOMPARE(g->Row(), 5);

        QStringList expected = lines.mid(1, 9);
        expected[1] = withCode(expected.at(1), QStringLiteral("0"));
        expected[3].replace(80, 10, QStringLiteral("0000000045"));
        expected.removeAt(4);
        expected.append(dataLayout().blankRecord().join(QString()));
        QCOMPARE(dataRecords(w), expected);

        // Switching the filter off shows every record again; switching it on again leaves out
        // the corrected record and the added one.
        w.Results->A_FailedOnly->trigger();
        QCOMPARE(g->model()->rowCount(), 9);
        QVERIFY(!g->verticalHeader()->isVisible());
        QCOMPARE(g->Row(), 5);
        w.Results->A_FailedOnly->trigger();
        QCOMPARE(shownRows(g), (QList<int>{4, 5, 6, 7, 8}));
    }

    // Undo inside the filter: an edited code goes back, a deleted record comes back in view.
    void filterUndo()
    {
        const QStringList lines = fixture::resultLines();
        TF_tvMain w({file(lines)});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        w.Results->A_FailedOnly->trigger();

        clickViewCell(g, 0, CodeColumn);
        QTest::keyClick(g, Qt::Key_0);
        QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
        QCOMPARE(g->Cells(CodeColumn, 2), QStringLiteral("0"));
        w.Undo->undoAction()->trigger();
        QCOMPARE(g->Cells(CodeColumn, 2), QStringLiteral("1"));

        clickViewCell(g, 1, DataColumn::Depositor);
        QCOMPARE(g->Row(), 4);
        {
            auto box = answerBox(QMessageBox::Yes);
            w.A_DelRow->trigger();
        }
        QCOMPARE(shownRows(g), (QList<int>{2, 4, 5, 6, 7, 8}));
        w.Undo->undoAction()->trigger();
        QCOMPARE(shownRows(g), (QList<int>{2, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(g->Row(), 4);
        QCOMPARE(dataRecords(w), lines.mid(1, 9));
    }

    // Taken to a hidden record (as find does), the filter shows it; a new file starts unfiltered.
    void filterRevealAndReset()
    {
        TF_tvMain w({file(fixture::resultLines())});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        w.Results->A_FailedOnly->trigger();
        QVERIFY(!g->IsRowShown(3));
        g->SetCurrentCell(DataColumn::Depositor, 3);
        QVERIFY(g->IsRowShown(3));
        QCOMPARE(g->Row(), 3);
        QCOMPARE(g->Col(), DataColumn::Depositor);
        QCOMPARE(shownRows(g), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));

        QVERIFY(w.LoadFromTxtFile(file(fixture::resultLines())));
        QVERIFY(!w.Results->A_FailedOnly->isChecked());
        QCOMPARE(g->model()->rowCount(), 9);
    }

    // With no failed record, the filter shows nothing; Delete row then has nothing to delete
    // and Add row still appends.
    void filterEmpty()
    {
        TF_tvMain w({file(fixture::recordLinesWithCodes({u"0", u"0"}))});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        w.Results->A_FailedOnly->trigger();
        QCOMPARE(g->model()->rowCount(), 0);
        QCOMPARE(w.statusText(), QStringLiteral("振替不能のレコード 0 件を表示しています"));
        const QStringList before = dataRecords(w);
        auto box = answerBox(QMessageBox::Yes);
        w.A_DelRow->trigger();
        QVERIFY(!box->shown);
        QCOMPARE(dataRecords(w), before);
        w.A_AddRow->trigger();
        QCOMPARE(g->RowCount(), 4);
        QCOMPARE(shownRows(g), QList<int>{3});
        QCOMPARE(g->Row(), 3);
    }

    // ツール → 振替結果の集計: the table per code, the trailer comparison, and コピー.
    void summary_data()
    {
        QTest::addColumn<QString>("failedAmount");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("lastComparison");
        QTest::newRow("trailer matches")
            << QStringLiteral("000000004100") << QStringLiteral("トレーラの振替結果と一致しています")
            << QStringLiteral("一致");
        QTest::newRow("trailer differs")
            << QStringLiteral("000000004000") << QStringLiteral("トレーラの振替結果と一致しません")
            << QStringLiteral("不一致");
    }
    void summary()
    {
        QFETCH(QString, failedAmount);
        QFETCH(QString, verdict);
        QFETCH(QString, lastComparison);
        TF_tvMain w({file(fixture::resultLines())});
        QVERIFY(showActive(w));
        w.Document->setCell(w.sg_trailer, TrailerColumn::FailedAmount, 1, failedAmount);

        QStringList codeRow, failedRow, comparison;
        QString shownVerdict, copied;
        bool seen = false;
        QApplication::clipboard()->clear();
        auto answer = whenModal<ResultSummaryDialog>([&](ResultSummaryDialog *d) {
            seen = true;
            auto rowText = [](QTableWidget *t, int r) {
                QStringList texts;
                for (int c = 0; c < t->columnCount(); ++c)
                    texts.append(t->item(r, c)->text());
                return texts;
            };
            QCOMPARE(d->windowTitle(), QStringLiteral("振替結果の集計"));
            codeRow = rowText(d->codeTable(), 1);
            failedRow = rowText(d->codeTable(), d->codeTable()->rowCount() - 2);
            comparison = rowText(d->trailerTable(), 3);
            shownVerdict = d->verdict()->text();
            QTest::mouseClick(d->copyButton(), Qt::LeftButton);
            copied = QApplication::clipboard()->text();
            d->reject();
        });
        w.Results->A_ResultSummary->trigger();
        delete answer;
        QVERIFY(seen);
        QCOMPARE(codeRow, (QStringList{QStringLiteral("1"), QStringLiteral("資金不足"), QStringLiteral("1"),
                                       QStringLiteral("200")}));
        QCOMPARE(failedRow, (QStringList{QStringLiteral("振替不能"), QString(), QStringLiteral("7"),
                                         QStringLiteral("4,100")}));
        QCOMPARE(comparison.first(), QStringLiteral("振替不能金額"));
        QCOMPARE(comparison.last(), lastComparison);
        QCOMPARE(shownVerdict, verdict);
        if (lastComparison == QStringLiteral("一致"))
            QCOMPARE(copied, fixture::resultSummary());
        else
            QVERIFY(copied.endsWith(
                QStringLiteral("振替不能金額\t4100\t4000\t不一致\nトレーラの振替結果と一致しません\n")));
    }

    // ファイル → 振替不能分を書き出す: the failed records of the document as it stands, as a new
    // request file beside the result file; the document itself stays as it is.
    void followUp()
    {
        const QStringList lines = fixture::resultLines();
        const QString path = file(lines, QStringLiteral("kekka.txt"));
        TF_tvMain w({path});
        QVERIFY(showActive(w));
        // An unsaved correction counts: record 3 failed too.
        w.Document->setCell(w.sg_data, CodeColumn, 3, QStringLiteral("1"));
        w.isChanged = true;
        const DocumentState before = stateOf(w);
        const QString target = m_dir.filePath(QStringLiteral("next.txt"));
        auto dialog = answerFileDialog(target);
        w.Results->A_WriteFailed->trigger();
        QVERIFY(dialog->shown);
        QCOMPARE(dialog->title, QStringLiteral("振替不能分の保存先を指定してください"));
        QCOMPARE(dialog->initialFile(), m_dir.filePath(QStringLiteral("kekka_振替不能.txt")));

        QStringList expected{lines.first()};
        for (int i = 1; i <= 9; ++i)
            if (i != 1)
                expected.append(withCode(lines.at(i), QStringLiteral("0")));
        expected << fixture::trailerLine(8, 4400, 0, 0, 0, 0) << lines.last();
        QCOMPARE(fixture::read(target), fixture::cp932Lines(expected));
        QCOMPARE(w.statusText(), target + QStringLiteral(" 振替不能分 8 件を書き出しました"));
        DocumentState after = stateOf(w);
        after.status = before.status;
        QCOMPARE(after, before);
    }

    // The follow-up for a spreadsheet: the kind of file chosen in the dialog decides the export,
    // with the same records (codes reset to 0) as the request file.
    void followUpForSpreadsheets_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("CSV UTF-8") << ResultTools::FollowUpCsvFilter << QStringLiteral("next.csv")
                                   << QByteArray("\xEF\xBB\xBF\"") + QStringLiteral("ﾃﾞｰﾀ区分").toUtf8();
        QTest::newRow("CSV Shift_JIS")
            << ResultTools::FollowUpCsvSjisFilter << QStringLiteral("next-sjis.csv")
            << fixture::cp932Lines({QStringLiteral("\"ﾃﾞｰﾀ区分")}, "");
        QTest::newRow("Excel") << ResultTools::FollowUpXlsxFilter << QStringLiteral("next.xlsx")
                               << QByteArray("PK");
    }

    void followUpForSpreadsheets()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        TF_tvMain w({file(fixture::resultLines())});
        QVERIFY(showActive(w));
        w.Results->FollowUpDialog->selectNameFilter(filter);
        emit w.Results->FollowUpDialog->filterSelected(filter);
        const QString target = m_dir.filePath(name);
        auto dialog = answerFileDialog(target);
        w.Results->A_WriteFailed->trigger();
        QVERIFY(dialog->shown);
        const QByteArray written = fixture::read(target);
        QVERIFY(written.startsWith(start));
        QCOMPARE(w.statusText(), target + QStringLiteral(" 振替不能分 7 件を書き出しました"));
        if (filter == ResultTools::FollowUpCsvFilter) {
            // Titles, then the seven failed records, every code reset to 0.
            const QStringList rows =
                QString::fromUtf8(written).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            QCOMPARE(rows.size(), 8);
            for (const QString &row : rows.mid(1))
                QVERIFY(row.section(QLatin1Char(','), CodeColumn, CodeColumn) == QStringLiteral("\"0\""));
        }
    }

    void followUpRefused()
    {
        const QString path = file(fixture::resultLines());
        const QByteArray original = fixture::read(path);
        TF_tvMain w({path});
        QVERIFY(showActive(w));
        // The open result file is not overwritten.
        {
            auto dialog = answerFileDialog(path);
            auto boxes = answerBoxes({QMessageBox::Yes, QMessageBox::Ok});
            w.Results->A_WriteFailed->trigger();
            QCOMPARE(boxes->boxes.size(), 2);
            QCOMPARE(boxes->boxes.last().text,
                     QStringLiteral("開いているファイルには書き出せません。別の名前を指定してください."));
            QCOMPARE(boxes->boxes.last().icon, QMessageBox::Critical);
            QCOMPARE(fixture::read(path), original);
        }
        // A request file has nothing to write: no dialog.
        QVERIFY(w.LoadFromTxtFile(file(fixture::recordLinesWithCodes({u"0"}))));
        auto dialog = answerFileDialog(m_dir.filePath(QStringLiteral("never.txt")));
        w.Results->A_WriteFailed->trigger();
        QVERIFY(!dialog->shown);
        QCOMPARE(w.statusText(), QStringLiteral("振替不能のレコードはありません"));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("never.txt"))));
    }
};

QTEST_MAIN(TestResultWindow)
#include "tst_resultwindow.moc"
