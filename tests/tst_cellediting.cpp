// Cell editing through the real main window: the masked in-place editor, when the grid opens and
// closes it, the finished-edit event OnSetEditTextEX, the commit that normalises a cell, the input
// method, and commands that run while a cell is being edited.

#include "InplaceEdit.h"
#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

// A character typed on the keyboard, delivered to the widget with the focus. Characters outside
// ASCII come as a key without a key code, as a keyboard layout or compose key delivers them.
void typeChar(QChar c)
{
    if (c.unicode() < 0x7F && c.isPrint())
        QTest::keyClick(focused(), char(c.unicode()));
    else
        QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Plays a user's input into grid: plain characters are typed; {Key} presses a key ({S-Right} with
// Shift, {Undo} and {Cut} with Ctrl); {Paste:text} puts text on the clipboard and presses Ctrl+V;
// {Click} clicks the grid's current cell, {Click:c,r} the cell at column c, row r, {Title:c} the
// title of column c. Returns false for an unknown token.
bool play(TStringGridX *grid, const QString &script)
{
    static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> keys{
        {QStringLiteral("Enter"), {Qt::Key_Return, {}}},
        {QStringLiteral("F2"), {Qt::Key_F2, {}}},
        {QStringLiteral("Esc"), {Qt::Key_Escape, {}}},
        {QStringLiteral("Left"), {Qt::Key_Left, {}}},
        {QStringLiteral("Right"), {Qt::Key_Right, {}}},
        {QStringLiteral("Home"), {Qt::Key_Home, {}}},
        {QStringLiteral("End"), {Qt::Key_End, {}}},
        {QStringLiteral("BS"), {Qt::Key_Backspace, {}}},
        {QStringLiteral("Del"), {Qt::Key_Delete, {}}},
        {QStringLiteral("Up"), {Qt::Key_Up, {}}},
        {QStringLiteral("Down"), {Qt::Key_Down, {}}},
        {QStringLiteral("PgUp"), {Qt::Key_PageUp, {}}},
        {QStringLiteral("PgDn"), {Qt::Key_PageDown, {}}},
        {QStringLiteral("Tab"), {Qt::Key_Tab, {}}},
        {QStringLiteral("S-Right"), {Qt::Key_Right, Qt::ShiftModifier}},
        {QStringLiteral("Undo"), {Qt::Key_Z, Qt::ControlModifier}},
        {QStringLiteral("Cut"), {Qt::Key_X, Qt::ControlModifier}},
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i) != QLatin1Char('{')) {
            typeChar(script.at(i));
            continue;
        }
        const qsizetype close = script.indexOf(QLatin1Char('}'), i);
        if (close < 0)
            return false;
        const QString token = script.mid(i + 1, close - i - 1);
        i = close;
        const QString name = token.section(QLatin1Char(':'), 0, 0);
        const QString argument = token.section(QLatin1Char(':'), 1);
        if (keys.contains(name)) {
            QTest::keyClick(focused(), keys.value(name).first, keys.value(name).second);
        } else if (name == QLatin1String("Paste")) {
            QGuiApplication::clipboard()->setText(argument);
            QTest::keyClick(focused(), Qt::Key_V, Qt::ControlModifier);
        } else if (name == QLatin1String("Title")) {
            const int section = argument.toInt();
            QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(grid->horizontalHeader()->sectionViewportPosition(section) + 5,
                                     grid->horizontalHeader()->height() / 2));
        } else if (name == QLatin1String("Click") && argument.isEmpty()) {
            clickCell(grid, grid->Col(), grid->Row());
        } else if (name == QLatin1String("Click")) {
            clickCell(grid, argument.section(QLatin1Char(','), 0, 0).toInt(),
                      argument.section(QLatin1Char(','), 1, 1).toInt());
        } else {
            return false;
        }
    }
    return true;
}

// The arguments of the i-th spied OnSetEditTextEX after the sender: column, row, text.
QVariantList raisedAt(const QSignalSpy &spy, qsizetype i)
{
    return spy.at(i).mid(1);
}

QVariantList args(int column, int row, const QString &value)
{
    return {column, row, value};
}

// Gives window the activation, as when the user switches from one program to another.
bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Shows other, a window standing for another program's, and gives window the activation back.
bool showOther(QWidget *other, QWidget *window)
{
    other->show();
    return QTest::qWaitForWindowExposed(other) && activate(window);
}

QString spaces(int n)
{
    return QString(n, QLatin1Char(' '));
}

} // namespace

class TestCellEditing : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Loads a record file of `records` data records into w, as the loader does; returns its path.
    QString load(TF_tvMain &w, int records)
    {
        const QString path = m_dir.filePath(QStringLiteral("records-%1.txt").arg(records));
        if (!fixture::write(path, fixture::cp932Lines(fixture::lines(records))) || !w.LoadFromTxtFile(path))
            return {};
        w.isChanged = false;
        return path;
    }

    // Makes (column, row) of grid the current cell and gives the grid the keyboard focus.
    static bool enter(TStringGridX *grid, int column, int row)
    {
        grid->SetCurrentCell(column, row);
        grid->setFocus(Qt::OtherFocusReason);
        return focused() == grid && grid->Col() == column && grid->Row() == row;
    }

  private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
    }

    // What the editor stores into the cell while typing (raw, blanks as spaces), and what the
    // commit makes of it when Enter closes the editor.
    void keystrokes_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("committed");

        // sg_data column 1: numeric, 4 positions; column 5: text, 4 positions.
        const auto row = [](const char *name, int column, const char *initial, const char *keys,
                            const char *raw, const char *committed) {
            QTest::newRow(name) << QStringLiteral("sg_data") << column << QString::fromUtf8(initial)
                                << QString::fromUtf8(keys) << QString::fromUtf8(raw)
                                << QString::fromUtf8(committed);
        };
        // clang-format off
        row("numeric: Enter opens, digits fill from the left",   1, "0000", "{Enter}12",      "12  ", "0012");
        row("numeric: typing opens a closed cell with it",       1, "9876", "12",             "12  ", "0012");
        row("numeric: a click on the current cell opens it",     1, "9876", "{Click}3",       "3   ", "0003");
        row("numeric: a fifth digit is refused",                 1, "0000", "{Enter}12345",   "1234", "1234");
        row("numeric: letter at the caret refused",              1, "1234", "{F2}{Home}a",    "1234", "1234");
        row("numeric: space at the caret refused",               1, "1234", "{F2}{Home} ",    "1234", "1234");
        row("numeric: full-width digit at the caret refused",    1, "1234", "{F2}{Home}１",   "1234", "1234");
        row("numeric: letter over the selection blanks it",      1, "1234", "{Enter}a",       "    ", "0000");
        row("numeric: space over the selection blanks it",       1, "1234", "{Enter} ",       "    ", "0000");
        row("numeric: full-width digit over the selection",      1, "1234", "{Enter}１",      "    ", "0000");
        row("numeric: a letter typed on a closed cell blanks it", 1, "1234", "x",             "    ", "0000");
        row("numeric: digit over a partial selection",           1, "1234", "{F2}{Home}{S-Right}{S-Right}9", "9 34", "0934");
        row("numeric: letter over a partial selection",          1, "1234", "{F2}{Home}{S-Right}{S-Right}a", "  34", "0034");
        row("numeric: Home and Right, then overwrite",           1, "1234", "{F2}{Home}{Right}9", "1934", "1934");
        row("numeric: Left from the end, then overwrite",        1, "1234", "{F2}{Left}8",    "1238", "1238");
        row("numeric: nothing goes after the last position",     1, "1234", "{F2}5",          "1234", "1234");
        row("numeric: End, then Backspace",                      1, "1234", "{Enter}{End}{BS}", "123 ", "0123");
        row("numeric: Backspace blanks without shifting",        1, "1234", "{F2}{Left}{Left}{BS}", "1 34", "0134");
        row("numeric: Delete blanks without shifting",           1, "1234", "{F2}{Home}{Right}{Del}{Del}", "1 34", "0134");
        row("numeric: Delete over the selection",                1, "1234", "{Enter}{Del}",   "    ", "0000");
        row("numeric: paste over the selection",                 1, "9999", "{Enter}{Paste:12a4}", "12 4", "0124");
        row("numeric: paste from the caret to the field's end",  1, "1234", "{F2}{Home}{Right}{Right}{Paste:987}", "1298", "1298");
        row("numeric: Ctrl+Z takes back the last change",       1, "0000", "{Enter}12{Undo}", "1   ", "0001");
        row("numeric: Ctrl+X blanks the selection",              1, "1234", "{F2}{Home}{S-Right}{S-Right}{Cut}", "  34", "0034");
        row("numeric: Escape keeps the text and the editor",     1, "0000", "{Enter}12{Esc}", "12  ", "0012");
        row("text: letters become capitals",                     5, "    ", "{Enter}abc",     "ABC ", "ABC ");
        row("text: overwrite at the caret",                      5, "WXYZ", "{F2}{Home}{Right}q", "WQYZ", "WQYZ");
        row("text: full-width small letters become capitals",    5, "    ", "{Enter}ａｂ",    "ＡＢ  ", "AB  ");
        row("text: pasted letters become capitals",              5, "    ", "{Enter}{Paste:x-y}", "X-Y ", "XY  ");
        row("text: Backspace blanks inside",                     5, "ABCD", "{F2}{Left}{BS}", "AB D", "AB D");
        // clang-format on
        QTest::newRow("sg_trailer amount: numeric, 12 positions")
            << QStringLiteral("sg_trailer") << 2 << QStringLiteral("000000000000")
            << QStringLiteral("{Enter}5") << QStringLiteral("5") + spaces(11)
            << QStringLiteral("000000000005");
        QTest::newRow("sg_end filler: text, 119 positions")
            << QStringLiteral("sg_end") << 1 << spaces(119) << QString::fromUtf8("ﾀﾛｳ")
            << QString::fromUtf8("ﾀﾛｳ") + spaces(116) << QString::fromUtf8("ﾀﾛｳ") + spaces(116);
    }
    void keystrokes()
    {
        QFETCH(QString, grid);
        QFETCH(int, column);
        QFETCH(QString, initial);
        QFETCH(QString, keys);
        QFETCH(QString, raw);
        QFETCH(QString, committed);

        TF_tvMain w({});
        QVERIFY(showActive(w));
        auto *g = w.findChild<TStringGridX *>(grid);
        QVERIFY(g);
        g->SetCells(column, 1, initial);
        QVERIFY(enter(g, column, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);

        QVERIFY(play(g, keys));
        QVERIFY(g->EditorMode());
        QCOMPARE(focused(), g->InplaceEditor());
        QCOMPARE(g->InplaceEditor()->text(), raw);
        QCOMPARE(g->Cells(column, 1), raw);
        QCOMPARE(spy.size(), 0);
        QVERIFY(!w.isChanged);

        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(!g->EditorMode());
        QVERIFY(!g->InplaceEditor()->isVisible());
        QCOMPARE(focused(), g);
        QCOMPARE(g->Col(), column);
        QCOMPARE(g->Row(), 1);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<TStringGridX *>(), g);
        QCOMPARE(raisedAt(spy, 0), args(column, 1, raw));
        QCOMPARE(g->Cells(column, 1), committed);
        QVERIFY(w.isChanged);
    }

    // Enter opens and closes in turn on the same cell, F2 opens with the caret at the end, the
    // caret keys stay inside the cell, Escape changes nothing.
    void openAndCloseKeys()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 9, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);
        TInplaceEdit *editor = nullptr;

        QTest::keyClick(focused(), Qt::Key_Return);
        editor = g->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(focused(), editor);
        QCOMPARE(editor->selectedText(), QStringLiteral("0000000000"));

        // Closing an unchanged cell still raises the event and commits.
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QCOMPARE(focused(), g);
        QCOMPARE(g->Col(), 9);
        QCOMPARE(g->Row(), 1);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(raisedAt(spy, 0), args(9, 1, QStringLiteral("0000000000")));
        QVERIFY(w.isChanged);

        QTest::keyClick(focused(), Qt::Key_F2);
        QCOMPARE(focused(), editor);
        QVERIFY(!editor->hasSelectedText());
        QCOMPARE(editor->cursorPosition(), 10);
        for (const auto &[key, position] : {std::pair{Qt::Key_Home, 0}, std::pair{Qt::Key_Right, 1},
                                            std::pair{Qt::Key_End, 10}, std::pair{Qt::Key_Left, 9}}) {
            QTest::keyClick(focused(), key);
            QCOMPARE(editor->cursorPosition(), position);
            QCOMPARE(g->Col(), 9);
        }
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTest::keyClick(focused(), Qt::Key_F2);
        QCOMPARE(focused(), editor);
        QCOMPARE(spy.size(), 1);

        // A click on another cell closes the editor; a second click on that cell opens it there.
        clickCell(g, 7, 1);
        QVERIFY(!editor->isVisible());
        QCOMPARE(spy.size(), 2);
        QCOMPARE(g->Col(), 7);
        clickCell(g, 7, 1);
        QVERIFY(editor->isVisible());
        QCOMPARE(focused(), editor);
        QCOMPARE(editor->text(), QStringLiteral("0000000"));
        QCOMPARE(spy.size(), 2);
    }

    // Up, Down, Page Up and Page Down close the editor and move when there is a row to move to;
    // with no such row the editor stays open and nothing is raised. A click on another cell of
    // the same grid closes and moves as well.
    void movingKeys_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("toColumn");
        QTest::addColumn<int>("toRow"); // 0: the editor stays open on the cell
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("committed");

        const auto row = [](const char *name, const char *grid, int column, int row, const char *move,
                            int toColumn, int toRow, const char *raw, const char *committed) {
            QTest::newRow(name) << QString::fromUtf8(grid) << column << row << QString::fromUtf8(move)
                                << toColumn << toRow << QString::fromUtf8(raw)
                                << QString::fromUtf8(committed);
        };
        // clang-format off
        row("Down to the row below",     "sg_data",    1, 1, "{Down}",      1, 2, "7   ",   "0007");
        row("Up to the row above",       "sg_data",    1, 2, "{Up}",        1, 1, "7   ",   "0007");
        row("Page Down to the last row", "sg_data",    1, 1, "{PgDn}",      1, 3, "7   ",   "0007");
        row("Page Up to the first row",  "sg_data",    1, 3, "{PgUp}",      1, 1, "7   ",   "0007");
        row("click on another cell",     "sg_data",    1, 1, "{Click:3,2}", 3, 2, "7   ",   "0007");
        row("click on a title",          "sg_data",    1, 2, "{Title:3}",   1, 2, "7   ",   "0007");
        row("Down on the last row",      "sg_data",    1, 3, "{Down}",      1, 0, "7   ",   "");
        row("Up on the first row",       "sg_data",    1, 1, "{Up}",        1, 0, "7   ",   "");
        row("Page Up on the first row",  "sg_data",    1, 1, "{PgUp}",      1, 0, "7   ",   "");
        row("sg_header: Down",           "sg_header",  5, 1, "{Down}",      5, 0, "7   ",   "");
        row("sg_header: Up",             "sg_header",  5, 1, "{Up}",        5, 0, "7   ",   "");
        row("sg_trailer: Page Down",     "sg_trailer", 1, 1, "{PgDn}",      1, 0, "7     ", "");
        row("sg_end: Page Up",           "sg_end",     0, 1, "{PgUp}",      0, 0, "7",      "");
        // clang-format on
    }
    void movingKeys()
    {
        QFETCH(QString, grid);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QString, move);
        QFETCH(int, toColumn);
        QFETCH(int, toRow);
        QFETCH(QString, raw);
        QFETCH(QString, committed);

        TF_tvMain w({});
        QVERIFY(showActive(w));
        QVERIFY(!load(w, 3).isEmpty());
        auto *g = w.findChild<TStringGridX *>(grid);
        QVERIFY(enter(g, column, row));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);
        QVERIFY(play(g, QStringLiteral("7")));
        QVERIFY(play(g, move));

        if (toRow == 0) {
            QVERIFY(g->EditorMode());
            QCOMPARE(focused(), g->InplaceEditor());
            QCOMPARE(spy.size(), 0);
            QCOMPARE(g->Cells(column, row), raw);
            QCOMPARE(g->Row(), row);
            QVERIFY(!w.isChanged);
        } else {
            QVERIFY(!g->EditorMode());
            QCOMPARE(focused(), g);
            QCOMPARE(spy.size(), 1);
            QCOMPARE(raisedAt(spy, 0), args(column, row, raw));
            QCOMPARE(g->Cells(column, row), committed);
            QCOMPARE(g->Col(), toColumn);
            QCOMPARE(g->Row(), toRow);
            QVERIFY(w.isChanged);
        }
    }

    // The focus leaves the open editor for another grid (Tab, a click) or another window. The
    // event comes first and carries the most recent store: the edited cell, an earlier cell, or
    // column 0, row 0 and no text when the grid has stored nothing yet. Leaving the window raises
    // the event but leaves the editor open.
    void focusLeaves_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<int>("earlier"); // events raised before leaving
        QTest::addColumn<QVariantList>("raised");
        QTest::addColumn<int>("cellColumn"); // the cell the commit rewrote
        QTest::addColumn<int>("cellRow");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("edited"); // the edited cell's text after leaving

        const QString typed = QStringLiteral("12") + spaces(8);
        const QString title = QString::fromUtf8("ﾃﾞｰﾀ区分");
        for (const QString &leave :
             {QStringLiteral("Tab"), QStringLiteral("click"), QStringLiteral("window")}) {
            QTest::addRow("%s after typing", qPrintable(leave))
                << "12" << leave << 0 << args(9, 1, typed) << 9 << 1 << "0000000012"
                << "0000000012";
            QTest::addRow("%s without typing: an earlier cell", qPrintable(leave))
                << "7{Enter}{Right}{F2}" << leave << 1 << args(9, 1, QStringLiteral("7") + spaces(9)) << 9
                << 1 << "0000000007"
                << "0";
            QTest::addRow("%s on a fresh grid: column 0, row 0", qPrintable(leave))
                << (leave == QLatin1String("window") ? "{F2}" : "{Enter}") << leave << 0
                << args(0, 0, QString()) << 0 << 0 << title << "0000000000";
        }
    }
    void focusLeaves()
    {
        QFETCH(QString, keys);
        QFETCH(QString, leave);
        QFETCH(int, earlier);
        QFETCH(QVariantList, raised);
        QFETCH(int, cellColumn);
        QFETCH(int, cellRow);
        QFETCH(QString, cell);
        QFETCH(QString, edited);

        TF_tvMain w({});
        QVERIFY(showActive(w));
        QWidget other;
        other.resize(200, 100);
        QVERIFY(showOther(&other, &w));

        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 9, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);
        QVERIFY(play(g, keys));
        TInplaceEdit *editor = g->InplaceEditor();
        QCOMPARE(focused(), editor);
        QCOMPARE(spy.size(), earlier);
        w.isChanged = false;
        const int editedColumn = g->Col();

        if (leave == QLatin1String("Tab"))
            QTest::keyClick(focused(), Qt::Key_Tab);
        else if (leave == QLatin1String("click"))
            clickCell(w.sg_trailer, 3, 1);
        else
            QVERIFY(activate(&other));
        QCoreApplication::processEvents();

        QCOMPARE(spy.size(), earlier + 1);
        QCOMPARE(raisedAt(spy, earlier), raised);
        QCOMPARE(g->Cells(cellColumn, cellRow), cell);
        QVERIFY(w.isChanged);
        if (leave == QLatin1String("window")) {
            QVERIFY(g->EditorMode());
            QVERIFY(editor->isVisible());
            QCOMPARE(w.focusWidget(), editor);
            QVERIFY(activate(&w));
            QCOMPARE(focused(), editor);
            QCOMPARE(spy.size(), earlier + 1);
        } else {
            QVERIFY(!g->EditorMode());
            QVERIFY(!editor->isVisible());
            QCOMPARE(focused(), w.sg_trailer);
            QVERIFY(!w.sg_trailer->EditorMode());
        }
        // The edited cell holds its committed or its unchanged text, never raw text.
        QCOMPARE(g->Cells(editedColumn, 1), edited);
    }

    // The commit names a cell that is no longer in the grid: nothing is read or written, and the
    // document is marked changed all the same.
    void commitOutsideTheGrid()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        QWidget other;
        QVERIFY(showOther(&other, &w));
        QVERIFY(!load(w, 3).isEmpty());
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 1, 3));
        QVERIFY(play(g, QStringLiteral("5{Enter}")));
        QCOMPARE(g->Cells(1, 3), QStringLiteral("0005"));

        QVERIFY(!load(w, 1).isEmpty());
        QCOMPARE(g->RowCount(), 2);
        QStringList before;
        for (int c = 0; c < g->ColCount(); ++c)
            before.append(g->Cells(c, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);
        QVERIFY(enter(g, 2, 1));
        QVERIFY(play(g, QStringLiteral("{F2}")));
        QVERIFY(activate(&other));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(raisedAt(spy, 0), args(1, 3, QStringLiteral("5   ")));
        QVERIFY(w.isChanged);
        QCOMPARE(g->RowCount(), 2);
        for (int c = 0; c < g->ColCount(); ++c)
            QCOMPARE(g->Cells(c, 1), before.at(c));
    }

    // Kana arrive through the input method: the composition is only shown, the committed text is
    // typed into the positions, and the text rule makes half-width katakana of it.
    void kanaThroughTheInputMethod()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        const QString bank = QString::fromUtf8("ﾐｽﾞﾎ") + spaces(11);
        g->SetCells(2, 1, bank);
        QVERIFY(enter(g, 2, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);

        for (const char *preedit : {"が", "がんば", "がんばる"}) {
            QInputMethodEvent composing(QString::fromUtf8(preedit), {});
            QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composing);
            QVERIFY(g->EditorMode());
            QCOMPARE(g->InplaceEditor()->text(), bank);
            QCOMPARE(g->Cells(2, 1), bank);
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("がんばる"));
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
        QCOMPARE(g->Cells(2, 1), QString::fromUtf8("がんばる") + spaces(11));
        QCOMPARE(spy.size(), 0);

        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(g->Cells(2, 1), QString::fromUtf8("ｶﾞﾝﾊﾞﾙ") + spaces(9));

        // A composition given up leaves the text and the selection it covered as they were.
        QTest::keyClick(focused(), Qt::Key_Return);
        QInputMethodEvent composing(QString::fromUtf8("やま"), {});
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composing);
        QVERIFY(!g->InplaceEditor()->hasSelectedText());
        QInputMethodEvent cancelled;
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &cancelled);
        QCOMPARE(g->Cells(2, 1), QString::fromUtf8("ｶﾞﾝﾊﾞﾙ") + spaces(9));
        QCOMPARE(g->InplaceEditor()->selectedText(), QString::fromUtf8("ｶﾞﾝﾊﾞﾙ") + spaces(9));
        QCOMPARE(spy.size(), 1);
    }

    // The text rule drops a leading space when it commits its own result again: the event comes a
    // second time for a cell when the window is left and then the editor closed.
    void secondCommitOfATextField()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        QWidget other;
        QVERIFY(showOther(&other, &w));
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 2, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("山田　タロウ"));
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);

        QVERIFY(activate(&other));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(g->Cells(2, 1), QString::fromUtf8(" ﾀﾛｳ") + spaces(11));
        // The editor was placed again on the rewritten cell.
        QCOMPARE(g->InplaceEditor()->text(), QString::fromUtf8(" ﾀﾛｳ") + spaces(11));

        QVERIFY(activate(&w));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(raisedAt(spy, 1), args(2, 1, QString::fromUtf8(" ﾀﾛｳ") + spaces(11)));
        QCOMPARE(g->Cells(2, 1), QString::fromUtf8("ﾀﾛｳ") + spaces(12));
    }

    // Numeric cells ask for direct input; text cells leave the input method as it is, so it stays
    // closed after a numeric cell.
    void inputMethodHints()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        const Qt::InputMethodHints direct = Qt::ImhDigitsOnly | Qt::ImhLatinOnly;
        auto hints = [g] {
            return g->InplaceEditor()->inputMethodHints() & (Qt::ImhDigitsOnly | Qt::ImhLatinOnly);
        };

        QVERIFY(enter(g, 2, 1));
        QVERIFY(play(g, QStringLiteral("{Enter}")));
        QCOMPARE(hints(), Qt::InputMethodHints());
        QVERIFY(play(g, QStringLiteral("{Enter}{Right}{Enter}")));
        QCOMPARE(g->Col(), 3);
        QCOMPARE(hints(), direct);
        QVERIFY(play(g, QStringLiteral("{Enter}{Right}{Enter}")));
        QCOMPARE(g->Col(), 4);
        QCOMPARE(hints(), direct);
    }

    // A command started while a cell is being edited, from the tool bar or the menu, neither of
    // which takes the focus: the edit is finished first (closing store, event, commit), then the
    // command runs on normalised cells.
    void saveWhileEditing_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("tool bar button") << false;
        QTest::newRow("menu item") << true;
    }
    void saveWhileEditing()
    {
        QFETCH(bool, fromMenu);
        TF_tvMain w({});
        QVERIFY(showActive(w));
        const QString path = load(w, 2);
        QVERIFY(!path.isEmpty());
        QCOMPARE(w.openfilename, path);
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 9, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);
        QVERIFY(play(g, QStringLiteral("12")));
        QCOMPARE(g->Cells(9, 1), QStringLiteral("12") + spaces(8));

        if (fromMenu) {
            QAction *file = w.ActionMainMenuBar1->actions().at(0);
            QTest::mouseClick(w.ActionMainMenuBar1, Qt::LeftButton, {},
                              w.ActionMainMenuBar1->actionGeometry(file).center());
            QTRY_VERIFY(file->menu()->isVisible());
            QTest::mouseClick(file->menu(), Qt::LeftButton, {},
                              file->menu()->actionGeometry(w.A_Save).center());
            QTRY_VERIFY(!file->menu()->isVisible());
        } else {
            auto *save = qobject_cast<QToolButton *>(w.ActionToolBar1->widgetForAction(w.A_Save));
            QVERIFY(save);
            QTest::mouseClick(save, Qt::LeftButton);
        }

        QStringList expected = fixture::lines(2);
        expected[1].replace(80, 10, QStringLiteral("0000000012"));
        QTRY_COMPARE(fixture::read(path), fixture::cp932Lines(expected));
        QCOMPARE(w.statusText(), path + QStringLiteral(" ファイルを保存しました"));
        QVERIFY(!w.isChanged);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(raisedAt(spy, 0), args(9, 1, QStringLiteral("12") + spaces(8)));
        QVERIFY(!g->EditorMode());
        QCOMPARE(g->Cells(9, 1), QStringLiteral("0000000012"));
        QCOMPARE(focused(), g);
        QCoreApplication::processEvents();
        QVERIFY(!w.isChanged);
        QCOMPARE(spy.size(), 1);
    }

    // Closing the window while editing finds the edit committed, so it asks before discarding it.
    void closeWhileEditing()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 9, 1));
        QVERIFY(play(g, QStringLiteral("12")));
        auto box = answerBox(QMessageBox::No);
        QVERIFY(!w.close());
        QVERIFY(box->shown);
        QVERIFY(w.isVisible());
        QVERIFY(w.isChanged);
        QCOMPARE(g->Cells(9, 1), QStringLiteral("0000000012"));
    }

    void addRowWhileEditing()
    {
        TF_tvMain w({});
        QVERIFY(showActive(w));
        TStringGridX *g = w.sg_data;
        QVERIFY(enter(g, 9, 1));
        QSignalSpy spy(g, &TStringGridX::OnSetEditTextEX);
        QVERIFY(play(g, QStringLiteral("12")));

        QTest::mouseClick(w.ActionToolBar1->widgetForAction(w.A_AddRow), Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
        QVERIFY(!g->EditorMode());
        QCOMPARE(g->RowCount(), 3);
        QCOMPARE(g->Cells(9, 1), QStringLiteral("0000000012"));
        QCOMPARE(g->Cells(9, 2), QStringLiteral("0000000000"));
        QVERIFY(w.isChanged);
    }

    // The editor's limit: CellMaxLength in a cell without an edit mask (0 or less: no limit), the
    // mask's number of positions in a masked cell.
    void cellMaxLength_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no mask, limit 5") << QString() << 5 << QStringLiteral("abcde");
        QTest::newRow("no mask, limit 0") << QString() << 0 << QStringLiteral("abcdefg");
        QTest::newRow("no mask, limit -1") << QString() << -1 << QStringLiteral("abcdefg");
        QTest::newRow("mask of 3 positions, limit 5")
            << QStringLiteral(">ccc;1; ") << 5 << QStringLiteral("ABC");
    }
    void cellMaxLength()
    {
        QFETCH(QString, mask);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        TStringGridX grid;
        grid.SetColCount(2);
        grid.SetRowCount(2);
        grid.SetCells(0, 1, QString());
        grid.SetCellMaxLength(limit);
        connect(&grid, &TStringGridX::OnGetEditMask, this,
                [&mask](TStringGridX *, int, int, QString &value) { value = mask; });
        QSignalSpy spy(&grid, &TStringGridX::OnSetEditTextEX);
        grid.show();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        QVERIFY(enter(&grid, 0, 1));
        QVERIFY(play(&grid, QStringLiteral("{Enter}abcdefg")));
        QCOMPARE(grid.InplaceEditor()->text(), shown);
        QCOMPARE(grid.Cells(0, 1), shown);
        QCOMPARE(spy.size(), 0);
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(raisedAt(spy, 0), args(0, 1, shown));
        QCOMPARE(grid.Cells(0, 1), shown);
    }
};

QTEST_MAIN(TestCellEditing)
#include "tst_cellediting.moc"
