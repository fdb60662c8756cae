// Undo and redo of the document through the real main window: each kind of step, the captions
// naming it, the changed mark around a save, the keys inside and outside the cell editor.

#include "DocumentUndo.h"
#include "InplaceEdit.h"
#include "RecordDocument.h"
#include "RecordStore.h"
#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

using namespace velmora;

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Makes (column, row) of grid the current cell and gives the grid the keyboard.
bool enter(TStringGridX *grid, int column, int row)
{
    grid->SetCurrentCell(column, row);
    grid->setFocus(Qt::OtherFocusReason);
    return focused() == grid && grid->Col() == column && grid->Row() == row;
}

// Types ASCII text into the widget with the keyboard.
void type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(focused(), char(c.unicode()));
}

void pressUndo()
{
    QTest::keyClick(focused(), Qt::Key_Z, Qt::ControlModifier);
}

QStringList rowOf(const TStringGridX *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->ColCount(); ++c)
        cells.append(grid->Cells(c, row));
    return cells;
}

QString plain(QString caption)
{
    return caption.remove(QStringLiteral("(&U)")).remove(QStringLiteral("(&R)"));
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT
    fixture::RecordFolder m_dir;

    QString recordFile(int records) { return m_dir.write(fixture::lines(records)); }

  private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
    }

    // The edit menu: the row commands, then undo and redo with their keys; nothing to undo yet.
    void menu()
    {
        TF_tvMain w({});
        QAction *undo = w.Undo->undoAction();
        QAction *redo = w.Undo->redoAction();
        const QList<QAction *> items = w.EditMenu->actions();
        QVERIFY(items.size() >= 5);
        QCOMPARE(items.at(0), w.A_AddRow);
        QCOMPARE(items.at(1), w.A_DelRow);
        QVERIFY(items.at(2)->isSeparator());
        QCOMPARE(items.at(3), undo);
        QCOMPARE(items.at(4), redo);
        QCOMPARE(undo->text(), QStringLiteral("元に戻す(&U)"));
        QCOMPARE(redo->text(), QStringLiteral("やり直し(&R)"));
        QCOMPARE(undo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)}));
        QCOMPARE(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
    }

    // Each kind of step is undone and redone exactly, the captions name it, and the current
    // cell goes to what changed.
    void eachStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("grid"); // 0 header .. 3 end
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::newRow("cell commit") << QStringLiteral("cell") << QStringLiteral("セル編集") << 1 << 9 << 2;
        QTest::newRow("add row") << QStringLiteral("add") << QStringLiteral("行追加") << 1 << 5 << 4;
        QTest::newRow("delete the middle row")
            << QStringLiteral("delete") << QStringLiteral("行削除") << 1 << 5 << 2;
        QTest::newRow("named step over two grids")
            << QStringLiteral("named") << QStringLiteral("トレーラを再計算") << 2 << 1 << 1;
        QTest::newRow("a change outside any step")
            << QStringLiteral("loose") << QStringLiteral("セル編集") << 2 << 2 << 1;
        QTest::newRow("records replaced")
            << QStringLiteral("replace") << QStringLiteral("CSV から取り込み") << 1 << 5 << 1;
    }
    void eachStep()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, grid);
        QFETCH(int, column);
        QFETCH(int, row);
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        const QStringList before = recordsOf(w);
        TStringGridX *g = w.sg_data;

        if (kind == QLatin1String("cell")) {
            QVERIFY(enter(g, 9, 2));
            type(QStringLiteral("12"));
            QTest::keyClick(focused(), Qt::Key_Return);
            QCOMPARE(g->Cells(9, 2), QStringLiteral("0000000012"));
        } else if (kind == QLatin1String("add")) {
            QVERIFY(enter(g, 5, 1));
            QTest::mouseClick(w.ActionToolBar1->widgetForAction(w.A_AddRow), Qt::LeftButton);
            QCOMPARE(g->RowCount(), 5);
        } else if (kind == QLatin1String("delete")) {
            QVERIFY(enter(g, 5, 2));
            auto question = answerBox(QMessageBox::Yes);
            QTest::mouseClick(w.ActionToolBar1->widgetForAction(w.A_DelRow), Qt::LeftButton);
            QVERIFY(question->shown);
            QCOMPARE(g->RowCount(), 3);
        } else if (kind == QLatin1String("named")) {
            // Another command's step: several cells of two grids, named by the command.
            DocumentStep step(w.Document, name);
            w.Document->setCell(w.sg_trailer, 1, 1, QStringLiteral("000009"));
            w.Document->setCell(w.sg_trailer, 2, 1, QStringLiteral("000000001234"));
            w.Document->setCell(w.sg_header, 5, 1, QStringLiteral("0101"));
        } else if (kind == QLatin1String("loose")) {
            w.Document->setCell(w.sg_trailer, 2, 1, QStringLiteral("000000000001"));
        } else if (kind == QLatin1String("replace")) {
            QVERIFY(enter(g, 5, 3));
            RecordStore records(dataLayout().lengths);
            records.appendRecord(fixture::dataLine(7));
            DocumentStep step(w.Document, name);
            w.Document->replaceRecords(g, records);
            QCOMPARE(g->RowCount(), 2);
        }
        const QStringList after = recordsOf(w);
        QVERIFY(after != before);
        QAction *undo = w.Undo->undoAction();
        QAction *redo = w.Undo->redoAction();
        QVERIFY(undo->isEnabled());
        QCOMPARE(plain(undo->text()), QStringLiteral("元に戻す: ") + name);
        QCOMPARE(undo->toolTip(), QStringLiteral("元に戻す: ") + name);
        QCOMPARE(w.Undo->stack()->count(), 1);

        TStringGridX *changed = std::array{w.sg_header, w.sg_data, w.sg_trailer, w.sg_end}.at(size_t(grid));
        // The keyboard elsewhere, in the window active again after a question.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(enter(w.sg_end, 1, 1));
        pressUndo();
        QCOMPARE(recordsOf(w), before);
        QVERIFY(!undo->isEnabled());
        QCOMPARE(plain(redo->text()), QStringLiteral("やり直し: ") + name);
        QCOMPARE(focused(), changed);
        QCOMPARE(changed->Col(), column);
        QCOMPARE(changed->Row(), qMin(row, changed->RowCount() - 1));
        QVERIFY(!w.isChanged);

        QTest::keyClick(focused(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(recordsOf(w), after);
        QCOMPARE(focused(), changed);
        QCOMPARE(changed->Row(), qMin(row, changed->RowCount() - 1));
        QVERIFY(w.isChanged);
        // Again, both ways, with the other redo key.
        pressUndo();
        QCOMPARE(recordsOf(w), before);
        QTest::keyClick(focused(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(recordsOf(w), after);
        QCOMPARE(w.Undo->stack()->count(), 1);
    }

    // A deleted record comes back exactly, at its place, whatever its cells held.
    void deletedRecordComesBackExactly()
    {
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        // A record the compact store cannot keep as single bytes, with a cell longer than its field.
        w.Document->setCell(g, 8, 2, QStringLiteral("山田　太郎ﾀﾛｳ"));
        w.Document->setCell(g, 11, 2, QString(25, QLatin1Char('9')));
        const QStringList before = recordsOf(w);
        const QStringList record = rowOf(g, 2);
        QVERIFY(enter(g, 3, 2));
        auto question = answerBox(QMessageBox::Yes);
        w.A_DelRow->trigger();
        QVERIFY(question->shown);
        QVERIFY(rowOf(g, 2) != record);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(enter(g, 0, 1));
        pressUndo();
        QCOMPARE(rowOf(g, 2), record);
        QCOMPARE(recordsOf(w), before);
    }

    // The changed mark: a save makes the current state the clean one; undo leaves it and redo
    // comes back to it. A load clears the history.
    void changedMarkAroundSave()
    {
        const QString path = recordFile(2);
        TF_tvMain w({path});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        QVERIFY(!w.isChanged);
        QVERIFY(enter(g, 9, 1));
        type(QStringLiteral("5"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(w.isChanged);
        w.A_Save->trigger();
        QVERIFY(!w.isChanged);
        const QStringList saved = recordsOf(w);

        pressUndo();
        QVERIFY(w.isChanged);
        QTest::keyClick(focused(), Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!w.isChanged);
        QCOMPARE(recordsOf(w), saved);

        // A step after the save, undone: back at the saved state.
        QVERIFY(enter(g, 9, 2));
        type(QStringLiteral("7"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(w.isChanged);
        pressUndo();
        QVERIFY(!w.isChanged);
        QCOMPARE(recordsOf(w), saved);
        pressUndo();
        QVERIFY(w.isChanged);
        QCOMPARE(recordsOf(w), fixture::lines(2));

        // Opening a file clears the history and the mark.
        auto discard = answerBox(QMessageBox::Yes);
        auto dialog = answerFileDialog(path);
        w.A_Open->trigger();
        QVERIFY(dialog->shown);
        QVERIFY(!w.isChanged);
        QCOMPARE(w.Undo->stack()->count(), 0);
        QVERIFY(!w.Undo->undoAction()->isEnabled());
        QVERIFY(!w.Undo->redoAction()->isEnabled());
    }

    // Inside an open cell editor Ctrl+Z is the editor's own undo; outside it undoes the last step.
    void ctrlZInAndOutOfTheEditor()
    {
        TF_tvMain w({recordFile(2)});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 9, 1));
        type(QStringLiteral("5"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(g->Cells(9, 1), QStringLiteral("0000000005"));

        QVERIFY(enter(g, 7, 2));
        const QString customer = g->Cells(7, 2);
        QTest::keyClick(focused(), Qt::Key_F2);
        QVERIFY(g->EditorMode());
        QTest::keyClick(focused(), Qt::Key_Backspace);
        QVERIFY(g->InplaceEditor()->text() != customer);
        pressUndo();
        QVERIFY(g->EditorMode());
        QCOMPARE(focused(), g->InplaceEditor());
        QCOMPARE(g->InplaceEditor()->text(), customer);
        QCOMPARE(g->Cells(9, 1), QStringLiteral("0000000005"));
        QCOMPARE(w.Undo->stack()->index(), 1);

        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(!g->EditorMode());
        QCOMPARE(w.Undo->stack()->count(), 1);
        pressUndo();
        QCOMPARE(g->Cells(9, 1), fixture::dataLine(1).mid(80, 10));
        QCOMPARE(g->Row(), 1);
        QCOMPARE(g->Col(), 9);
    }

    // Undo from the menu first finishes an open edit, which is then the step it takes back.
    void undoFromTheMenuWhileEditing()
    {
        TF_tvMain w({recordFile(2)});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 9, 2));
        type(QStringLiteral("5"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(enter(g, 9, 1));
        type(QStringLiteral("9"));
        QVERIFY(g->EditorMode());

        QAction *edit = w.ActionMainMenuBar1->actions().at(1);
        QTest::mouseClick(w.ActionMainMenuBar1, Qt::LeftButton, {},
                          w.ActionMainMenuBar1->actionGeometry(edit).center());
        QTRY_VERIFY(edit->menu()->isVisible());
        QTest::mouseClick(edit->menu(), Qt::LeftButton, {},
                          edit->menu()->actionGeometry(w.Undo->undoAction()).center());
        QTRY_VERIFY(!edit->menu()->isVisible());
        QVERIFY(!g->EditorMode());
        QCOMPARE(g->Cells(9, 1), fixture::dataLine(1).mid(80, 10));
        QCOMPARE(g->Cells(9, 2), QStringLiteral("0000000005"));
        QCOMPARE(plain(w.Undo->redoAction()->text()), QStringLiteral("やり直し: セル編集"));
        QCOMPARE(w.Undo->stack()->count(), 2);
        QCOMPARE(w.Undo->stack()->index(), 1);
        QVERIFY(w.isChanged);
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
