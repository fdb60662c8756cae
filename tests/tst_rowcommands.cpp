// The row commands Add row and Delete row, and the guard against losing changes when the window
// closes or the session ends, driven through the real window.

#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

using namespace velmora;

namespace {

const QString DeleteQuestion = QStringLiteral("削除します。よろしいですか？");
const QString CloseQuestion = QStringLiteral("内容が変更されていますが終了してもよろしいですか？");

// A data record's cells, cut by the data layout's field lengths.
QStringList cellsOf(const QString &record)
{
    QStringList cells;
    int at = 0;
    for (int length : dataLayout().lengths) {
        cells.append(record.mid(at, length));
        at += length;
    }
    return cells;
}

QStringList rowOf(const TStringGridX *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->ColCount(); ++c)
        cells.append(grid->Cells(c, row));
    return cells;
}

QList<QStringList> dataRowsOf(const TF_tvMain &w)
{
    QList<QStringList> rows;
    for (int r = 1; r < w.sg_data->RowCount(); ++r)
        rows.append(rowOf(w.sg_data, r));
    return rows;
}

// The header, trailer and end records, which no row command touches.
QList<QStringList> otherRecordsOf(const TF_tvMain &w)
{
    return {rowOf(w.sg_header, 1), rowOf(w.sg_trailer, 1), rowOf(w.sg_end, 1)};
}

void verifyQuestion(const SeenBox &box, const QString &text)
{
    QVERIFY(box.shown);
    QCOMPARE(box.title, QStringLiteral("確認"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons.size(), 2);
    QVERIFY(box.buttons.contains(QMessageBox::Yes));
    QVERIFY(box.buttons.contains(QMessageBox::No));
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
}

// The session manager's query before a log-off; true when it was answered without a question.
bool queryEndSession(TF_tvMain &w)
{
    auto boxes = answerBoxes({QMessageBox::No});
    w.WMQueryEndSettion();
    return boxes->boxes.isEmpty();
}

} // namespace

class TestRowCommands : public QObject
{
    Q_OBJECT
    fixture::RecordFolder m_dir;

    // A record file with the data records dataLine(1) .. dataLine(records).
    QString recordFile(int records) { return m_dir.write(fixture::lines(records)); }

  private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
    }

    // Add row appends the blank data record at the bottom, wherever the current cell is.
    void addRow_data()
    {
        QTest::addColumn<int>("currentRow");
        QTest::newRow("current cell in the top record") << 1;
        QTest::newRow("current cell in the middle record") << 2;
        QTest::newRow("current cell in the bottom record") << 3;
    }
    void addRow()
    {
        QFETCH(int, currentRow);
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        clickCell(w.sg_data, 4, currentRow);
        const QList<QStringList> others = otherRecordsOf(w);
        QVERIFY(!w.isChanged);

        auto anyBox = answerBox(QMessageBox::Yes);
        clickToolButton(w, w.A_AddRow);
        QVERIFY(!anyBox->shown);
        QCOMPARE(w.sg_data->RowCount(), 5);
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(rowOf(w.sg_data, r), cellsOf(fixture::dataLine(r)));
        const QStringList added = rowOf(w.sg_data, 4);
        QCOMPARE(added, dataLayout().blankRecord());
        QCOMPARE(added.at(0), QStringLiteral("2"));
        QCOMPARE(added.at(6), QStringLiteral("1"));
        QCOMPARE(added.at(7), QStringLiteral("0000000"));     // customer number: zeros
        QCOMPARE(added.at(8), QString(30, QLatin1Char(' '))); // depositor name: spaces
        QCOMPARE(added.at(9), QStringLiteral("0000000000"));  // amount: zeros
        QCOMPARE(added.join(QString()).size(), RecordLength);
        QCOMPARE(w.sg_data->Row(), currentRow);
        QCOMPARE(w.sg_data->Col(), 4);
        QCOMPARE(otherRecordsOf(w), others);
        QVERIFY(w.isChanged);

        // Each use appends one more.
        w.A_AddRow->trigger();
        QCOMPARE(w.sg_data->RowCount(), 6);
        QCOMPARE(rowOf(w.sg_data, 5), dataLayout().blankRecord());
    }

    // Delete row asks, then removes only the current cell's record; the others keep their order
    // and every field.
    void deleteRow_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<bool>("rangeSelected");
        QTest::addColumn<QList<int>>("remaining");
        QTest::newRow("top of three") << 3 << 1 << false << QList<int>{2, 3};
        QTest::newRow("middle of three") << 3 << 2 << false << QList<int>{1, 3};
        QTest::newRow("bottom of three") << 3 << 3 << false << QList<int>{1, 2};
        QTest::newRow("middle of three, all rows selected") << 3 << 2 << true << QList<int>{1, 3};
        QTest::newRow("bottom of two") << 2 << 2 << false << QList<int>{1};
        QTest::newRow("top of two") << 2 << 1 << false << QList<int>{2};
    }
    void deleteRow()
    {
        QFETCH(int, records);
        QFETCH(int, currentRow);
        QFETCH(bool, rangeSelected);
        QFETCH(QList<int>, remaining);
        TF_tvMain w({recordFile(records)});
        QVERIFY(showActive(w));
        clickCell(w.sg_data, 5, currentRow);
        if (rangeSelected) {
            const QAbstractItemModel *model = w.sg_data->model();
            w.sg_data->selectionModel()->select(
                QItemSelection(model->index(0, 0), model->index(records - 1, model->columnCount() - 1)),
                QItemSelectionModel::ClearAndSelect);
            QCOMPARE(w.sg_data->Row(), currentRow);
        }
        const QList<QStringList> others = otherRecordsOf(w);

        auto question = answerBox(QMessageBox::Yes);
        clickToolButton(w, w.A_DelRow);
        verifyQuestion(*question, DeleteQuestion);
        QList<QStringList> expected;
        for (int i : remaining)
            expected.append(cellsOf(fixture::dataLine(i)));
        QCOMPARE(dataRowsOf(w), expected);
        QCOMPARE(otherRecordsOf(w), others);
        QVERIFY(w.isChanged);
        // The current cell stays in its row, now holding the record that moved up (or the new
        // last row when the last one went), so a second Delete takes the next record.
        QCOMPARE(w.sg_data->Row(), qMin(currentRow, records - 1));
        QCOMPARE(w.sg_data->Col(), 5);
    }

    // No to the question changes nothing, not even the changed mark.
    void deleteRowAnsweredNo_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("unchanged document") << false;
        QTest::newRow("changed document") << true;
    }
    void deleteRowAnsweredNo()
    {
        QFETCH(bool, changed);
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        if (changed)
            w.A_AddRow->trigger();
        clickCell(w.sg_data, 3, 2);
        const QList<QStringList> rows = dataRowsOf(w);
        const QList<QStringList> others = otherRecordsOf(w);

        auto question = answerBox(QMessageBox::No);
        w.A_DelRow->trigger();
        verifyQuestion(*question, DeleteQuestion);
        QCOMPARE(dataRowsOf(w), rows);
        QCOMPARE(otherRecordsOf(w), others);
        QCOMPARE(w.isChanged, changed);
        QCOMPARE(w.sg_data->Row(), 2);
    }

    // The last data record cannot be deleted: no question, no change.
    void deleteLastRecord_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("unchanged document") << false;
        QTest::newRow("changed document") << true;
    }
    void deleteLastRecord()
    {
        QFETCH(bool, changed);
        TF_tvMain w({recordFile(1)});
        QVERIFY(showActive(w));
        if (changed) {
            w.A_AddRow->trigger();
            auto yes = answerBox(QMessageBox::Yes);
            w.A_DelRow->trigger();
            QVERIFY(yes->shown);
        }
        const QList<QStringList> rows = dataRowsOf(w);
        QCOMPARE(rows.size(), 1);

        auto anyBox = answerBox(QMessageBox::Yes);
        clickToolButton(w, w.A_DelRow);
        QVERIFY(!anyBox->shown);
        QCOMPARE(dataRowsOf(w), rows);
        QCOMPARE(w.isChanged, changed);
    }

    // Closing asks only with unsaved changes; No keeps the window with its data. Every way of
    // closing goes through the same question.
    void close_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        const auto Yes = QMessageBox::Yes;
        const auto No = QMessageBox::No;
        QTest::newRow("unchanged, close()") << "none"
                                            << "close()" << Yes;
        QTest::newRow("unchanged, window manager") << "none"
                                                   << "window manager" << Yes;
        QTest::newRow("after Add row, close(), No") << "add"
                                                    << "close()" << No;
        QTest::newRow("after Add row, window manager, Yes") << "add"
                                                            << "window manager" << Yes;
        QTest::newRow("after Delete row, window manager, No") << "delete"
                                                              << "window manager" << No;
        QTest::newRow("after Delete row, quitting, Yes") << "delete"
                                                         << "quitting" << Yes;
        QTest::newRow("after a cell edit, quitting, No") << "edit"
                                                         << "quitting" << No;
        QTest::newRow("after a cell edit, close(), Yes") << "edit"
                                                         << "close()" << Yes;
        QTest::newRow("after a save, close()") << "saved"
                                               << "close()" << Yes;
    }
    void close()
    {
        QFETCH(QString, change);
        QFETCH(QString, how);
        QFETCH(QMessageBox::StandardButton, answer);
        const QString file = recordFile(3);
        TF_tvMain w({file});
        QVERIFY(showActive(w));
        if (change == QLatin1String("add") || change == QLatin1String("saved")) {
            w.A_AddRow->trigger();
        } else if (change == QLatin1String("delete")) {
            auto yes = answerBox(QMessageBox::Yes);
            w.A_DelRow->trigger();
        } else if (change == QLatin1String("edit")) {
            clickCell(w.sg_data, 9, 2);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(w.sg_data->Cells(9, 2), QStringLiteral("0000000005"));
        }
        if (change == QLatin1String("saved"))
            w.A_Save->trigger();
        const bool asks = change != QLatin1String("none") && change != QLatin1String("saved");
        QCOMPARE(w.isChanged, asks);
        const QList<QStringList> rows = dataRowsOf(w);

        auto question = answerBox(answer);
        if (how == QLatin1String("close()"))
            w.close();
        else if (how == QLatin1String("window manager"))
            w.windowHandle()->close(); // the path of the window manager's close request
        else
            QApplication::closeAllWindows(); // what quitting the application does first
        QCOMPARE(question->shown, asks);
        if (asks)
            verifyQuestion(*question, CloseQuestion);
        const bool closes = !asks || answer == QMessageBox::Yes;
        QCOMPARE(w.isVisible(), !closes);
        if (!closes) {
            QCOMPARE(dataRowsOf(w), rows);
            QVERIFY(w.isChanged);
        }
    }

    // The session end: the query is answered yes without a question, and the close that
    // follows does not ask either.
    void sessionEnd()
    {
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        w.A_AddRow->trigger();
        QVERIFY(queryEndSession(w));
        QVERIFY(w.isOsShutdown);
        QVERIFY(w.isVisible());
        auto anyBoxes = answerBoxes({QMessageBox::No});
        w.windowHandle()->close();
        QCOMPARE(anyBoxes->boxes.size(), 0);
        QVERIFY(!w.isVisible());
    }

    // A session end that was called off: once the user works in the window again, closing asks
    // as usual. What happens elsewhere does not count.
    void sessionEndCalledOff_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("asks");
        QTest::newRow("key press in the window") << "key" << true;
        QTest::newRow("mouse press in the window") << "mouse" << true;
        QTest::newRow("window activated again") << "activate" << true;
        QTest::newRow("nothing") << "none" << false;
        QTest::newRow("key press in another window") << "key elsewhere" << false;
    }
    void sessionEndCalledOff()
    {
        QFETCH(QString, action);
        QFETCH(bool, asks);
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        w.A_AddRow->trigger();
        QLineEdit other;
        QVERIFY(queryEndSession(w));
        QVERIFY(w.isOsShutdown);

        if (action == QLatin1String("key")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        } else if (action == QLatin1String("mouse")) {
            clickCell(w.sg_data, 2, 3);
        } else if (action != QLatin1String("none")) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            if (action == QLatin1String("activate")) {
                w.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&w));
            } else {
                QTest::keyClick(&other, Qt::Key_A);
            }
        }
        QCOMPARE(w.isOsShutdown, !asks);

        const QList<QStringList> rows = dataRowsOf(w);
        auto question = answerBox(QMessageBox::No);
        w.windowHandle()->close();
        QCOMPARE(question->shown, asks);
        if (asks) {
            verifyQuestion(*question, CloseQuestion);
            QVERIFY(w.isVisible());
            QCOMPARE(dataRowsOf(w), rows);
            QVERIFY(w.isChanged);
            // A second session end is again answered without a question.
            QVERIFY(queryEndSession(w));
            auto none = answerBoxes({QMessageBox::No});
            w.windowHandle()->close();
            QCOMPARE(none->boxes.size(), 0);
        }
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestRowCommands)
#include "tst_rowcommands.moc"
