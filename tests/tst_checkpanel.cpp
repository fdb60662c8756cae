// The pre-send check in the main window: F7 and the ツール menu, the findings panel, the jump to a
// field with Enter and a double-click, the marks and tooltips in the grids, the live re-check
// after edits and row commands, and a document that the check never changes.

#include "BankNamesCommand.h"
#include "CheckPanel.h"
#include "DocumentUndo.h"
#include "InplaceEdit.h"
#include "RecordGridModel.h"
#include "TestSupport.h"
#include "VisualStyle.h"

#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

using namespace velmora;
using fixture::u8;

namespace {

using Fields = QList<QPair<int, QString>>;

const Fields ConsignorBank{{6, u8("0001")}, {7, u8("ﾐｽﾞﾎ")}, {8, u8("001")}, {9, u8("ﾄｳｷﾖｳ")}};
const Fields DebitBank{{1, u8("0001")}, {2, u8("ﾐｽﾞﾎ")}, {3, u8("001")}, {4, u8("ﾄｳｷﾖｳ")}};

// Header with a long vowel in the consignor name (C1); data record 2 with a letter in its account
// (N1) and new code 5 (V3); a trailer that counts 3 records (T1).
QStringList hostileLines()
{
    using fixture::line;
    return {line(headerLayout(), ConsignorBank + Fields{{4, u8("ﾍﾞﾙﾓｰﾗ")}, {5, u8("1215")}}),
            line(dataLayout(), DebitBank + Fields{{7, u8("1000001")}, {8, u8("ﾔﾏﾀﾞ ﾀﾛｳ")}, {9, u8("1000")}}),
            line(dataLayout(),
                 DebitBank + Fields{{7, u8("10A0002")}, {8, u8("ｽｽﾞｷ ﾊﾅｺ")}, {9, u8("2000")}, {10, u8("5")}}),
            line(trailerLayout(), {{1, u8("3")}, {2, u8("3000")}}), line(endLayout())};
}

CheckPanel *panelOf(const TF_tvMain &w)
{
    return w.findChild<CheckPanel *>();
}

QModelIndex cellIndex(TStringGridX *grid, int column, int row)
{
    return grid->model()->index(row - 1, column);
}

// Types text into a cell through its editor and commits it with Enter.
void typeIntoCell(TStringGridX *grid, int column, int row, const QString &text)
{
    clickCell(grid, column, row);
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget *editor = grid->InplaceEditor();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// The panel's rows as "record line field severity code".
QStringList panelRows(const CheckPanel *panel)
{
    QStringList rows;
    const CheckFindingsModel *model = panel->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < CheckFindingsModel::MessageColumn; ++c)
            cells.append(model->index(r, c).data().toString());
        cells.append(QString(codeName(model->finding(r).code)));
        rows.append(cells.join(QLatin1Char(' ')));
    }
    return rows;
}

// What a fresh whole check of the window's grids finds.
QStringList wholeCheckOf(const TF_tvMain &w)
{
    DocumentCheck check(w.sg_header->Records(), w.sg_data->Records(), w.sg_trailer->Records(),
                        w.sg_end->Records());
    check.run();
    QStringList rows;
    for (const Finding &f : check.findings())
        rows.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(recordKindName(f.kind))
                        .arg(check.lineOf(f))
                        .arg(fieldTitle(f.kind, f.column), codeName(f.code)));
    return rows;
}

QStringList panelFindings(const CheckPanel *panel)
{
    QStringList rows;
    for (const QString &row : panelRows(panel)) {
        QStringList parts = row.split(QLatin1Char(' '));
        parts.removeAt(3); // severity
        rows.append(parts.join(QLatin1Char(' ')));
    }
    return rows;
}

} // namespace

class TestCheckPanel : public QObject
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

    void menuAfterTheEditorsMenus()
    {
        TF_tvMain w({});
        const QList<QAction *> menus = w.ActionMainMenuBar1->actions();
        const qsizetype tools = menus.indexOf(w.ToolMenu->menuAction());
        QVERIFY(tools >= 2);
        QCOMPARE(w.ToolMenu->title(), u8("ツール(&T)"));
        CheckPanel *panel = panelOf(w);
        QVERIFY(panel);
        QCOMPARE(w.ToolMenu->actions().first(), panel->A_Check);
        QCOMPARE(panel->A_Check->text(), u8("送信前チェック(&C)"));
        QCOMPARE(panel->A_Check->shortcut(), QKeySequence(Qt::Key_F7));
        QVERIFY(!panel->isVisible());
    }

    // F7 runs the check: the panel lists the findings, the status bar sums them up, and the
    // document stays exactly as it was, unchanged mark included.
    void f7ListsFindings()
    {
        TF_tvMain w({recordFile(hostileLines())});
        QVERIFY(showActive(w));
        const DocumentState before = stateOf(w);
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        CheckPanel *panel = panelOf(w);
        QVERIFY(panel->isVisible());
        QCOMPARE(w.dockWidgetArea(panel), Qt::BottomDockWidgetArea);
        QCOMPARE(panelRows(panel),
                 QStringList({u8("ヘッダ 1 委託者名 エラー C1"), u8("データ 3 口座番号 エラー N1"),
                              u8("データ 3 新規ｺｰﾄﾞ 警告 V3"), u8("トレーラ 4 合計件数 エラー T1")}));
        QCOMPARE(panel->model()->index(0, CheckFindingsModel::MessageColumn).data().toString(),
                 u8("長音「ｰ」は使えません。「-」にしてください"));
        QCOMPARE(w.statusText(), u8("エラー 3 件、警告 1 件"));
        DocumentState after = stateOf(w);
        after.status = before.status;
        QCOMPARE(after, before);
        QVERIFY(!w.isChanged);
    }

    void cleanDocument()
    {
        QStringList lines = hostileLines();
        lines[0].replace(14, 6, u8("ﾍﾞﾙﾓ-ﾗ"));
        lines[2].replace(43, 7, u8("1000002"));
        lines[2].replace(90, 1, u8("0"));
        lines[3].replace(1, 6, u8("000002"));
        TF_tvMain w({recordFile(lines)});
        QVERIFY(showActive(w));
        w.ToolMenu->actions().first()->trigger();
        QCOMPARE(panelOf(w)->model()->rowCount(), 0);
        QCOMPARE(w.statusText(), u8("問題は見つかりませんでした"));
    }

    // Enter or a double-click on a finding makes its field the current cell of its grid.
    void jumpToTheField()
    {
        TF_tvMain w({recordFile(hostileLines())});
        QVERIFY(showActive(w));
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        CheckPanel *panel = panelOf(w);
        CheckFindingsView *view = panel->view();
        QTRY_VERIFY(view->hasFocus());

        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(w.sg_data->hasFocus());
        QCOMPARE(w.sg_data->Col(), DataColumn::Account);
        QCOMPARE(w.sg_data->Row(), 2);

        const QModelIndex trailerRow = panel->model()->index(3, CheckFindingsModel::MessageColumn);
        const QPoint at = view->visualRect(trailerRow).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(w.sg_trailer->hasFocus());
        QCOMPARE(w.sg_trailer->Col(), TrailerColumn::Count);
        QCOMPARE(w.sg_trailer->Row(), 1);
        QVERIFY(!w.isChanged);
    }

    // The offending cells are coloured and carry the message as their tooltip; closing the panel
    // takes the marks away.
    void cellMarks()
    {
        TF_tvMain w({recordFile(hostileLines())});
        QVERIFY(showActive(w));
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        const QModelIndex account = cellIndex(w.sg_data, DataColumn::Account, 2);
        const QModelIndex newCode = cellIndex(w.sg_data, DataColumn::NewCode, 2);
        const QModelIndex name = cellIndex(w.sg_data, DataColumn::Depositor, 2);
        QCOMPARE(account.data(Qt::BackgroundRole).value<QColor>(), CheckPanel::errorColor());
        QCOMPARE(newCode.data(Qt::BackgroundRole).value<QColor>(), CheckPanel::warningColor());
        QVERIFY(!name.data(Qt::BackgroundRole).isValid());
        QCOMPARE(account.data(Qt::ToolTipRole).toString(),
                 u8("エラー [N1] 口座番号に「A」があります。数字の項目は 0〜9 だけにしてください"));
        QVERIFY(!name.data(Qt::ToolTipRole).isValid());
        QCOMPARE(cellIndex(w.sg_trailer, TrailerColumn::Count, 1).data(Qt::BackgroundRole).value<QColor>(),
                 CheckPanel::errorColor());
        // The marks read on the style sheet's grid: black text on a light colour.
        for (const QColor &c : {CheckPanel::errorColor(), CheckPanel::warningColor()})
            QVERIFY(c.lightness() > 160);

        panelOf(w)->close();
        QVERIFY(!account.data(Qt::BackgroundRole).isValid());
        QVERIFY(!account.data(Qt::ToolTipRole).isValid());
    }

    // On the editor's style sheet the marks are painted in their colours.
    void marksOnTheStyleSheet()
    {
        QVERIFY(TrySetStyle(QStringLiteral("Smokey Quartz Kamri")));
        TF_tvMain w({recordFile(hostileLines())});
        QVERIFY(showActive(w));
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        auto colourAt = [](TStringGridX *grid, int column, int row) {
            const QRect cell = grid->visualRect(cellIndex(grid, column, row));
            const QImage image = grid->viewport()->grab().toImage();
            // The right end of the cell holds no text.
            return image.pixelColor(cell.right() - 3, cell.center().y());
        };
        w.sg_data->scrollTo(cellIndex(w.sg_data, DataColumn::NewCode, 2));
        QCOMPARE(colourAt(w.sg_data, DataColumn::Account, 2), CheckPanel::errorColor());
        QCOMPARE(colourAt(w.sg_data, DataColumn::NewCode, 2), CheckPanel::warningColor());
        QVERIFY(colourAt(w.sg_data, DataColumn::Depositor, 2) != CheckPanel::errorColor());
        qApp->setStyleSheet(QString());
    }

    // While the panel is open each edit, added and deleted record re-checks what it touched, and
    // the list equals a whole check.
    void liveRecheck()
    {
        TF_tvMain w({recordFile(hostileLines())});
        QVERIFY(showActive(w));
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        CheckPanel *panel = panelOf(w);

        typeIntoCell(w.sg_data, DataColumn::Account, 2, QStringLiteral("1000002"));
        QCOMPARE(w.sg_data->Cells(DataColumn::Account, 2), QStringLiteral("1000002"));
        QCOMPARE(panelRows(panel),
                 QStringList({u8("ヘッダ 1 委託者名 エラー C1"), u8("データ 3 新規ｺｰﾄﾞ 警告 V3"),
                              u8("トレーラ 4 合計件数 エラー T1")}));
        QVERIFY(!cellIndex(w.sg_data, DataColumn::Account, 2).data(Qt::BackgroundRole).isValid());
        QCOMPARE(panel->windowTitle(), u8("送信前チェック — エラー 2 件、警告 1 件"));

        typeIntoCell(w.sg_trailer, TrailerColumn::Count, 1, QStringLiteral("2"));
        QCOMPARE(panelFindings(panel), wholeCheckOf(w));
        QCOMPARE(panel->model()->rowCount(), 2);

        // A duplicate customer number marks both records.
        typeIntoCell(w.sg_data, DataColumn::Customer, 1, QStringLiteral("C7"));
        typeIntoCell(w.sg_data, DataColumn::Customer, 2, QStringLiteral("C7"));
        QCOMPARE(cellIndex(w.sg_data, DataColumn::Customer, 1).data(Qt::BackgroundRole).value<QColor>(),
                 CheckPanel::warningColor());
        QCOMPARE(panelFindings(panel), wholeCheckOf(w));

        w.A_AddRowExecute();
        QCOMPARE(panelFindings(panel), wholeCheckOf(w));
        QVERIFY(panelFindings(panel).contains(u8("トレーラ 5 合計件数 T1")));
        auto yes = answerBox(QMessageBox::Yes);
        clickCell(w.sg_data, 0, 1);
        w.A_DelRowExecute();
        QVERIFY(yes->shown);
        QCOMPARE(panelFindings(panel), wholeCheckOf(w));
        QVERIFY(!cellIndex(w.sg_data, DataColumn::Customer, 1).data(Qt::BackgroundRole).isValid());
    }

    // A command that changes many cells in one step (filling bank names), and its undo: the list
    // equals a whole check afterwards, whether the step was followed change by change or, being
    // large, checked whole at its end.
    void commandSteps_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("small step") << 3;
        QTest::newRow("large step") << 3000;
    }
    void commandSteps()
    {
        QFETCH(int, records);
        QStringList lines = hostileLines().mid(0, 1);
        for (int i = 0; i < records; ++i)
            lines.append(fixture::line(dataLayout(), {{1, u8("0001")},
                                                      {3, u8("001")},
                                                      {7, QString::number(1000000 + i)},
                                                      {8, u8("ﾔﾏﾀﾞ ﾀﾛｳ")},
                                                      {9, u8("1000")}}));
        lines.append(fixture::line(trailerLayout(),
                                   {{1, QString::number(records)}, {2, QString::number(records * 1000)}}));
        lines.append(fixture::line(endLayout()));
        TF_tvMain w({recordFile(lines)});
        QVERIFY(showActive(w));
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        CheckPanel *panel = panelOf(w);
        // The consignor name's C1 and, per record, K3 for both blank names.
        QCOMPARE(panel->model()->rowCount(), 1 + 2 * records);

        w.findChild<BankNamesCommand *>()->action()->trigger();
        QCOMPARE(w.sg_data->Cells(2, records), u8("ﾐｽﾞﾎ") + QString(11, QLatin1Char(' ')));
        QCOMPARE(panelFindings(panel), wholeCheckOf(w));
        QCOMPARE(panel->model()->rowCount(), 1);
        QVERIFY(!cellIndex(w.sg_data, DataColumn::BankName, records).data(Qt::BackgroundRole).isValid());

        w.Undo->undoAction()->trigger();
        QCOMPARE(panelFindings(panel), wholeCheckOf(w));
        QCOMPARE(panel->model()->rowCount(), 1 + 2 * records);
        QCOMPARE(cellIndex(w.sg_data, DataColumn::BankName, records).data(Qt::BackgroundRole).value<QColor>(),
                 CheckPanel::warningColor());
    }

    // Sorting by a column reorders the list; the current finding stays current.
    void sorting()
    {
        TF_tvMain w({recordFile(hostileLines())});
        QVERIFY(showActive(w));
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        CheckPanel *panel = panelOf(w);
        CheckFindingsView *view = panel->view();
        view->setCurrentIndex(panel->model()->index(2, 0)); // the V3 warning
        QHeaderView *header = view->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(CheckFindingsModel::SeverityColumn) + 5,
                                 header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), int(CheckFindingsModel::SeverityColumn));
        const QStringList rows = panelRows(panel);
        QVERIFY(rows.first().contains(u8("エラー")));
        QVERIFY(rows.last().contains(u8("警告")));
        QCOMPARE(panel->model()->finding(view->currentIndex().row()).code, CheckCode::V3);
        // F7 again keeps the chosen order.
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        QCOMPARE(panelRows(panel), rows);
    }

    // A file loaded while the panel is open is checked at once.
    void loadWhileOpen()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        QTest::keyClick(w.sg_header, Qt::Key_F7);
        QVERIFY(w.LoadFromTxtFile(recordFile(hostileLines())));
        QCOMPARE(panelOf(w)->model()->rowCount(), 4);
        QCOMPARE(panelFindings(panelOf(w)), wholeCheckOf(w));
    }
};

QTEST_MAIN(TestCheckPanel)
#include "tst_checkpanel.moc"
