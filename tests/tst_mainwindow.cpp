// The main window at start-up, its grids, the hint rule and loading/saving through the window.

#include "Messages.h"
#include "RecordViewModel.h"
#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"
#include "VisualStyle.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

// Builds TF_tvMain blank, from start-up arguments, or loaded through LoadFromTxtFile, and checks
// its grids, actions, status hints and error boxes. Files are written under m_dir, a temporary
// directory that QTemporaryDir removes when the test object is destroyed.
class TestMainWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Puts every fixture under m_dir, so runs share no files with each other.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QList<TStringGridX *> grids(TF_tvMain &w)
    {
        // The order is header, data, trailer, end, matching the index g that blankDocument uses
        // with its layouts and columns lists.
        return {w.sg_header, w.sg_data, w.sg_trailer, w.sg_end};
    }
    static QStringList rowOf(TStringGridX *grid, int row)
    {
        QStringList cells;
        // Cells takes the column first and then the row.
        for (int c = 0; c < grid->ColCount(); ++c)
            cells.append(grid->Cells(c, row));
        return cells;
    }

  private slots:
    void initTestCase()
    {
        // Set before any window is built; the window titles and message-box titles checked below
        // are compared with this name.
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
    }

    // With no arguments, each grid shows the titles in row 0 and a blank record in row 1.
    void blankDocument()
    {
        TF_tvMain w({});
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(w.statusText(), QString());
        QVERIFY(w.openfilename.isEmpty());
        QVERIFY(!w.isChanged);
        QVERIFY(!w.isOsShutdown);
        QCOMPARE(QApplication::focusWidget(), w.sg_header);

        const QList<const RecordLayout *> layouts{&headerLayout(), &dataLayout(), &trailerLayout(),
                                                  &endLayout()};
        const QList<int> columns{13, 14, 8, 2};
        for (int g = 0; g < 4; ++g) {
            TStringGridX *grid = grids(w).at(g);
            QCOMPARE(grid->ColCount(), columns.at(g));
            QCOMPARE(grid->RowCount(), 2);
            QCOMPARE(rowOf(grid, 0), layouts.at(g)->titles());
            QCOMPARE(rowOf(grid, 1), layouts.at(g)->blankRecord());
            QCOMPARE(grid->CellMaxLength(), 0);
            for (int c = 0; c < grid->ColCount(); ++c)
                QCOMPARE(grid->columnWidth(c), 6 * layouts.at(g)->lengths.at(c) + 20);
            QCOMPARE(grid->rowHeight(0), 24);
            QCOMPARE(grid->horizontalHeader()->height(), 24);
            // Only the header grid allows a single cell; the other three allow a rectangular
            // range.
            QCOMPARE(grid->selectionMode(),
                     g == 0 ? QAbstractItemView::SingleSelection : QAbstractItemView::ContiguousSelection);
        }
        QCOMPARE(w.maskd.at(9), QStringLiteral("0000000000;1; "));
        // 124 is '>' plus 119 'c' plus ";1; ", the end record's filler mask.
        QCOMPARE(w.maske.at(1).size(), 124);
        // The header, trailer and end grids have fixed heights, and the data grid takes the rest.
        QCOMPARE(w.sg_header->height(), 78);
        QCOMPARE(w.sg_trailer->height(), 86);
        QCOMPARE(w.sg_end->height(), 86);
        QVERIFY(w.sg_data->height() > 200);
        QVERIFY(w.acceptDrops());
    }

    // Saving a blank document writes the four blank records as CP932 lines. isChanged is set first
    // so that the save can be seen to clear it.
    void blankDocumentSaves()
    {
        TF_tvMain w({});
        w.isChanged = true;
        QVERIFY(w.SaveToTxtFile(path(QStringLiteral("blank.txt"))));
        const QStringList blank{
            headerLayout().blankRecord().join(QString()), dataLayout().blankRecord().join(QString()),
            trailerLayout().blankRecord().join(QString()), endLayout().blankRecord().join(QString())};
        QCOMPARE(fixture::read(path(QStringLiteral("blank.txt"))), fixture::cp932Lines(blank));
        QCOMPARE(w.statusText(),
                 path(QStringLiteral("blank.txt")) + QStringLiteral(" ファイルを保存しました"));
        QVERIFY(!w.isChanged);
    }

    void actionsMenusAndToolBar()
    {
        TF_tvMain w({});
        // The editor's two menus and five actions keep their places; what later features add
        // follows them. A separator reads "-".
        QStringList menuBar;
        for (QAction *menu : w.ActionMainMenuBar1->actions()) {
            QStringList items;
            for (QAction *a : menu->menu()->actions())
                items.append(a->isSeparator() ? QStringLiteral("-") : a->text());
            menuBar.append(menu->text() + QStringLiteral(": ") + items.join(QStringLiteral(" | ")));
        }
        const QStringList expected{
            QStringLiteral(
                "ファイル(&F): 開く(&O) | 保存(&S) | 名前を付けて保存(&A) | - | 振替不能分を書き出す(&F)..."),
            QStringLiteral(
                "編集(&E): 行追加(&A) | 行削除(&D) | - | 元に戻す(&U) | やり直し(&R) | - | 検索(&F) | - | "
                "トレーラを再計算(&T) | 銀行名・支店名を補完(&B)"),
            QStringLiteral("表示(&V): 振替不能のみ表示(&F) | 振替結果の列(&R)"),
            QStringLiteral("ツール(&T): 送信前チェック(&C) | 振替結果の集計(&R)"),
            QStringLiteral("ヘルプ(&H): バージョン情報(&A)"),
        };
        QCOMPARE(menuBar, expected);
        const QList<QAction *> menus = w.ActionMainMenuBar1->actions();
        // The first items in the menus are the same QAction objects as the window's members, not
        // merely items with the same text.
        QCOMPARE(menus.at(0)->menu()->actions().mid(0, 3),
                 (QList<QAction *>{w.A_Open, w.A_Save, w.A_SaveAs}));
        QCOMPARE(menus.at(1)->menu()->actions().mid(0, 2), (QList<QAction *>{w.A_AddRow, w.A_DelRow}));
        const QList<QAction *> bar = w.ActionToolBar1->actions();
        QCOMPARE(bar.size(), 5);
        QCOMPARE(bar.at(0), w.A_Open);
        QCOMPARE(bar.at(1), w.A_Save);
        QVERIFY(bar.at(2)->isSeparator());
        QCOMPARE(bar.at(3), w.A_AddRow);
        QCOMPARE(bar.at(4), w.A_DelRow);
        QCOMPARE(w.ActionToolBar1->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(w.A_Open->text(), QStringLiteral("開く(&O)"));
        QCOMPARE(w.A_Save->text(), QStringLiteral("保存(&S)"));
        QCOMPARE(w.A_SaveAs->text(), QStringLiteral("名前を付けて保存(&A)"));
        QCOMPARE(w.A_AddRow->text(), QStringLiteral("行追加(&A)"));
        QCOMPARE(w.A_DelRow->text(), QStringLiteral("行削除(&D)"));
        QCOMPARE(w.A_AddRow->toolTip(), QStringLiteral("行追加"));
        QCOMPARE(w.A_DelRow->statusTip(), QStringLiteral("データレコードの選択されている行を削除します。"));
        // Eight icons, each of which must give a 16x16 pixmap.
        QCOMPARE(w.ImageList1.size(), 8);
        for (const QIcon &icon : w.ImageList1)
            QVERIFY(!icon.pixmap(16, 16).isNull());
        // None of the five actions has a shortcut.
        for (QAction *a : {w.A_Open, w.A_Save, w.A_SaveAs, w.A_AddRow, w.A_DelRow})
            QVERIFY(a->shortcut().isEmpty());
    }

    void startWithFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("errorShown");
        // lines(1).mid(1) drops the first line and leaves three, which the window rejects without
        // a box. Of these rows, only the malformed UTF-8 one raises an error box.
        QTest::newRow("valid") << "valid.txt" << fixture::cp932Lines(fixture::lines(3)) << true << false;
        QTest::newRow("rejected: 3 lines")
            << "three.txt" << fixture::cp932Lines(fixture::lines(1).mid(1)) << false << false;
        QTest::newRow("missing") << "" << QByteArray() << false << false;
        QTest::newRow("unreadable: malformed UTF-8")
            << "bad-utf8.txt"
            << (QByteArray("\xEF\xBB\xBF") + fixture::lines(1).join(QStringLiteral("\r\n")).toUtf8() + "\xC3")
            << false << true;
    }
    void startWithFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, loaded);
        QFETCH(bool, errorShown);
        // An empty name stands for a path that is never written.
        const QString file = name.isEmpty() ? path(QStringLiteral("does-not-exist.txt")) : path(name);
        if (!name.isEmpty())
            QVERIFY(fixture::write(file, content));
        // box reports whether the window raised a message box and with which title, icon and text,
        // answering it with Ok.
        auto box = answerBox(QMessageBox::Ok);
        // Only the first argument is opened; the second names a file that is never written, yet a
        // valid first file still loads without a box.
        TF_tvMain w({file, path(QStringLiteral("ignored-second.txt"))});
        // Lets a queued error box appear before box->shown is checked.
        QCoreApplication::processEvents();
        QCOMPARE(box->shown, errorShown);
        if (errorShown) {
            QCOMPARE(box->title, QStringLiteral("Velmora"));
            QCOMPARE(box->icon, QMessageBox::Critical);
            QCOMPARE(box->text,
                     QStringLiteral(
                         "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません."));
        }
        QCOMPARE(w.windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(w.statusText(), QString());
        QVERIFY(!w.isChanged);
        QVERIFY(w.acceptDrops());
        // openfilename is set only when the file loads.
        QCOMPARE(w.openfilename, loaded ? file : QString());
        if (loaded) {
            // Three data records plus the title row make four rows.
            QCOMPARE(w.sg_data->RowCount(), 4);
            QCOMPARE(rowOf(w.sg_data, 2).join(QString()), fixture::dataLine(2));
            // Field 8 is padded with spaces to 30 characters: 9 characters of name and 21 spaces.
            QCOMPARE(w.sg_data->Cells(8, 2), QString::fromUtf8("ﾔﾏﾀﾞ ﾀﾛｳ2                     "));
        } else {
            QCOMPARE(w.sg_data->RowCount(), 2);
            QCOMPARE(rowOf(w.sg_data, 1), dataLayout().blankRecord());
        }
    }

    void loadReplacesAllGrids()
    {
        TF_tvMain w({});
        const QString ten = path(QStringLiteral("ten.txt"));
        const QString two = path(QStringLiteral("two.txt"));
        QVERIFY(fixture::write(ten, fixture::cp932Lines(fixture::lines(10))));
        QVERIFY(fixture::write(two, fixture::cp932Lines(fixture::lines(2), "\n")));
        QVERIFY(w.LoadFromTxtFile(ten));
        // Ten records give 11 rows, and the trailer count cell reads "000010".
        QCOMPARE(w.sg_data->RowCount(), 11);
        QCOMPARE(w.sg_trailer->Cells(1, 1), QStringLiteral("000010"));
        QVERIFY(w.LoadFromTxtFile(two));
        // Loading a smaller file shrinks the grid to 3 rows, so no rows are left over from the
        // larger one. two.txt ends its lines with "\n" alone and still loads.
        QCOMPARE(w.sg_data->RowCount(), 3);
        QCOMPARE(w.sg_trailer->Cells(1, 1), QStringLiteral("000002"));
        QCOMPARE(rowOf(w.sg_data, 2).join(QString()), fixture::dataLine(2));
        QCOMPARE(w.openfilename, two);
        QVERIFY(w.LoadFromTxtFile(ten));
        QCOMPARE(w.sg_data->RowCount(), 11);
        QCOMPARE(rowOf(w.sg_data, 10).join(QString()), fixture::dataLine(10));
        QCOMPARE(w.sg_header->RowCount(), 2);

        // A rejected file touches nothing.
        const QString bad = path(QStringLiteral("bad.txt"));
        QStringList lines = fixture::lines(2);
        // Cutting one character from the first data record makes it shorter than a record, which
        // rejects the file.
        lines[2].chop(1);
        QVERIFY(fixture::write(bad, fixture::cp932Lines(lines)));
        // Set so that the check below shows the rejection left the flag alone.
        w.isChanged = true;
        QVERIFY(!w.LoadFromTxtFile(bad));
        QCOMPARE(w.sg_data->RowCount(), 11);
        QCOMPARE(w.openfilename, ten);
        QVERIFY(w.isChanged);

        // A read error leaves the document as it was, too.
        bool raised = false;
        // A file that cannot be opened throws VelmoraError instead of returning false, and the
        // grids keep their rows.
        try {
            w.LoadFromTxtFile(path(QStringLiteral("missing.txt")));
        } catch (const VelmoraError &e) {
            raised = true;
            QVERIFY(e.message().startsWith(QStringLiteral("ファイル ")));
            QVERIFY(e.message().contains(QStringLiteral("は開けません。")));
        }
        QVERIFY(raised);
        QCOMPARE(w.sg_data->RowCount(), 11);
    }

    void hintRule()
    {
        TF_tvMain w({});
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto button = [&](QAction *a) {
            return qobject_cast<QToolButton *>(w.ActionToolBar1->widgetForAction(a));
        };
        // Processing events lets the hover's status-tip event reach the status bar before it is
        // read.
        auto hover = [&](QWidget *target) {
            QTest::mouseMove(target, target->rect().center());
            QCoreApplication::processEvents();
        };
        // A grid viewport has no hint, so the status bar stays empty.
        hover(w.sg_data->viewport());
        QCOMPARE(w.statusText(), QString());
        hover(button(w.A_AddRow));
        QCOMPARE(w.statusText(), QStringLiteral("データレコードの一番下に行を追加します"));
        hover(w.sg_data->viewport());
        QCOMPARE(w.statusText(), QString());
        hover(button(w.A_DelRow));
        QCOMPARE(w.statusText(), QStringLiteral("データレコードの選択されている行を削除します。"));

        // A command's message stays over places without a hint, and goes when a hint appears.
        hover(w.sg_header->viewport());
        w.setStatusText(QStringLiteral("ファイルの読み込みが完了しました"));
        // Grid viewports and the Open and Save buttons leave the command's message in place.
        for (QWidget *place :
             {static_cast<QWidget *>(w.sg_data->viewport()), static_cast<QWidget *>(button(w.A_Open)),
              static_cast<QWidget *>(button(w.A_Save)), static_cast<QWidget *>(w.sg_end->viewport())}) {
            hover(place);
            QCOMPARE(w.statusText(), QStringLiteral("ファイルの読み込みが完了しました"));
        }
        hover(button(w.A_AddRow));
        QCOMPARE(w.statusText(), QStringLiteral("データレコードの一番下に行を追加します"));

        // Highlighting a menu item with a hint shows it; after the menu closes, the pointer over
        // a grid empties the status bar again.
        hover(w.sg_data->viewport());
        QMenu *edit = w.ActionMainMenuBar1->actions().at(1)->menu();
        w.ActionMainMenuBar1->setActiveAction(w.ActionMainMenuBar1->actions().at(1));
        // The menu opens through the event loop, so QTRY waits for it.
        QTRY_VERIFY(edit->isVisible());
        QTest::mouseMove(edit, edit->actionGeometry(w.A_DelRow).center());
        QTRY_COMPARE(w.statusText(), QStringLiteral("データレコードの選択されている行を削除します。"));
        // The first Escape closes the menu and the second leaves the menu bar.
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(w.ActionMainMenuBar1, Qt::Key_Escape);
        QTRY_VERIFY(!edit->isVisible());
        hover(w.sg_trailer->viewport());
        QCOMPARE(w.statusText(), QString());
    }

    void tabRunsThroughTheGrids()
    {
        TF_tvMain w({});
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.sg_header->setFocus();
        // Tab moves from header to data, trailer and end, then wraps to the header; Backtab from
        // the header goes to the end grid.
        const QList<TStringGridX *> order{w.sg_data, w.sg_trailer, w.sg_end, w.sg_header};
        for (TStringGridX *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), w.sg_end);
    }

    void selectionShapes()
    {
        TF_tvMain w({});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.LoadFromTxtFile([&] {
            const QString f = path(QStringLiteral("sel.txt"));
            fixture::write(f, fixture::cp932Lines(fixture::lines(4)));
            return f;
        }()));
        auto drag = [](TStringGridX *grid, QModelIndex from, QModelIndex to) {
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(from).center());
            QTest::mouseMove(grid->viewport(), grid->visualRect(to).center());
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(to).center());
        };
        // A drag from (0,0) to (2,1) covers 3 rows and 2 columns, which is 6 cells in the data
        // grid.
        drag(w.sg_data, w.sg_data->model()->index(0, 0), w.sg_data->model()->index(2, 1));
        QCOMPARE(w.sg_data->selectionModel()->selectedIndexes().size(), 6);
        drag(w.sg_header, w.sg_header->model()->index(0, 0), w.sg_header->model()->index(0, 2));
        // The header grid allows a single cell, so the same kind of drag selects 1.
        QCOMPARE(w.sg_header->selectionModel()->selectedIndexes().size(), 1);
    }

    void modelContract()
    {
        TF_tvMain w({});
        auto *model = qobject_cast<RecordViewModel *>(w.sg_data->model());
        QVERIFY(model);
        // The tester checks every signal the model sends while the grid changes below, and fails
        // the test on a broken contract.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString f = path(QStringLiteral("tester.txt"));
        QVERIFY(fixture::write(f, fixture::cp932Lines(fixture::lines(5))));
        QVERIFY(w.LoadFromTxtFile(f));
        w.sg_data->SetRowCount(8);
        w.sg_data->SetCells(3, 7, QStringLiteral("123"));
        w.sg_data->DeleteRow(2);
        w.sg_data->SetRowCount(3);
        // The model leaves out the grid's title row, so three grid rows give 2 model rows.
        QCOMPARE(model->rowCount(), 2);
        // The filter and the result column keep the contract too.
        w.sg_data->SetResultColumnShown(true);
        w.sg_data->SetCells(12, 2, QStringLiteral("1"));
        w.sg_data->SetFailedOnly(true);
        QCOMPARE(model->rowCount(), 1);
        // Rows are added, filled and deleted while the failed-only filter is on, so the tester
        // sees inserts and removals through the filter.
        w.sg_data->SetRowCount(5);
        w.sg_data->SetCells(12, 1, QStringLiteral("3"));
        w.sg_data->DeleteRow(2);
        QCOMPARE(model->rowCount(), 3);
        w.sg_data->SetFailedOnly(false);
        w.sg_data->SetResultColumnShown(false);
        QCOMPARE(model->rowCount(), 3);
    }

    void defaultErrorDisplay_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // By these rows, a full stop is added unless the message ends in a space or already ends
        // in '.'.
        QTest::newRow("Japanese text gets a full stop")
            << QStringLiteral("アクセスが拒否されました") << QStringLiteral("アクセスが拒否されました.");
        QTest::newRow("trailing space keeps none") << QStringLiteral("ファイル x は開けません。 y ")
                                                   << QStringLiteral("ファイル x は開けません。 y ");
        QTest::newRow("a full stop stays single")
            << QStringLiteral("I/O error.") << QStringLiteral("I/O error.");
        QTest::newRow("a letter gets one")
            << QStringLiteral("I/O エラー 112") << QStringLiteral("I/O エラー 112.");
    }
    void defaultErrorDisplay()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        auto box = answerBox(QMessageBox::Ok);
        // RunGuarded catches the thrown VelmoraError and shows it in a critical box with an Ok
        // button; no parent widget is given.
        RunGuarded(nullptr, [&] { throw VelmoraError(message); });
        QVERIFY(box->shown);
        QCOMPARE(box->text, shown);
        QCOMPARE(box->title, QStringLiteral("Velmora"));
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(box->buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    }

    void visualStyle()
    {
        QVERIFY(TrySetStyle(QStringLiteral("Smokey Quartz Kamri")));
        QVERIFY(!qApp->styleSheet().isEmpty());
        // Cleared so that the failed call below can be seen to leave the sheet empty.
        qApp->setStyleSheet(QString());
        auto box = answerBox(QMessageBox::Close);
        // An unknown style returns false, shows a box with only a Close button, and sets no style
        // sheet.
        QVERIFY(!TrySetStyle(QStringLiteral("Nowhere Style")));
        QVERIFY(box->shown);
        QCOMPARE(box->text, QStringLiteral("スタイル 'Nowhere Style' が見つかりません"));
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(box->buttons, QList<QMessageBox::StandardButton>{QMessageBox::Close});
        QVERIFY(qApp->styleSheet().isEmpty());
    }
};

// The window needs a full QApplication, unlike the GUI-less format test.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
