/*
 * Records each document change as it is reported, together with what it replaced. The changes
 * reported between a step's begin and end become one Step on a QUndoStack, and a single change
 * made outside any step becomes a Step of its own. A Step is pushed after its changes are already
 * made, so its first redo does nothing. Later undo and redo feed the recorded changes back into
 * RecordDocument, and m_applying makes the slots ignore the reports this produces. Cell texts and
 * record cells are packed into one byte buffer per step, and whole replaced record sets are held
 * as RecordStore objects. A document reset clears the history.
 */
#include "DocumentUndo.h"

#include "Messages.h"
#include "RecordDocument.h"
#include "RecordStore.h"
#include "StringGridX.h"
#include "U_TolvaneMain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <vector>

using velmora::RecordStore;

namespace {

// The captions carry an accelerator; updateActions appends the next step's name to them, and to
// the plain names used as tooltips.
const QString UndoCaption = QStringLiteral("元に戻す(&U)");
const QString RedoCaption = QStringLiteral("やり直し(&R)");
const QString UndoName = QStringLiteral("元に戻す");
const QString RedoName = QStringLiteral("やり直し");

// Names of the steps made of a single change that no command named.
const QString CellStepName = QStringLiteral("セル編集");
const QString AddStepName = QStringLiteral("行追加");
const QString DeleteStepName = QStringLiteral("行削除");
const QString ReplaceStepName = QStringLiteral("レコードの置き換え");

// Steps of more changes than this show the wait cursor while they are applied.
constexpr size_t BusyChanges = 2000;

// A character held in one byte: ASCII, and the half-width katakana block at 0xA1-0xDF as in
// code page 932. Records of the bank format are made of these, so a step keeps most texts at
// one byte a character; any other text is kept as UTF-16.
int narrowByte(char16_t c)
{
    // Worked: 'A' (0x41) stays 0x41; the half-width katakana U+FF71 maps to 0xFF71 - 0xFF61 + 0xA1
    // = 0xB1; a kanji gives -1, which makes its whole text wide.
    if (c < 0x80)
        return c;
    if (c >= 0xFF61 && c <= 0xFF9F)
        return c - 0xFF61 + 0xA1;
    return -1;
}

// Inverse of narrowByte for every byte it produces: below 0x80 the byte is the character, and
// above it the byte is moved back into U+FF61-U+FF9F, so 0xB1 gives U+FF71.
char16_t fromNarrowByte(uchar b)
{
    return b < 0x80 ? char16_t(b) : char16_t(0xFF61 + b - 0xA1);
}

} // namespace

// One undo step: the changes of one command in the order they were made, each with what it
// replaced. Texts live in one byte buffer, a change is 16 bytes.
class DocumentUndo::Step : public QUndoCommand
{
  public:
    // The owner must outlive the step, because undo and redo reach the document and the applying
    // flag through it.
    Step(DocumentUndo *owner, const QString &name) : QUndoCommand(name), m_owner(owner) {}

    bool isEmpty() const { return m_changes.empty(); }
    size_t changeCount() const { return m_changes.size(); }

    void addCell(int grid, int column, int row, QStringView before, QStringView after)
    {
        // The before and after texts are written back to back from this offset; applyOne reads the
        // first for undo and reads past it to the second for redo.
        m_changes.push_back({m_texts.size(), row, quint16(column), quint8(grid), Kind::Cell});
        appendText(before);
        appendText(after);
    }
    // The full text of every cell is kept, so a removed record can be put back on undo and an
    // inserted one re-created on redo. The cell count is written first, so readCells knows how
    // many texts follow.
    void addRecord(bool inserted, int grid, int row, const QStringList &cells)
    {
        m_changes.push_back(
            {m_texts.size(), row, 0, quint8(grid), inserted ? Kind::Inserted : Kind::Removed});
        appendNumber(quint64(cells.size()));
        for (const QString &cell : cells)
            appendText(cell);
    }
    // Takes the previous records out of previous.
    void addReplaced(int grid, RecordStore &previous)
    {
        // Here at is an index into m_stores, not a byte offset; after the swap, previous holds
        // what the fresh store held.
        m_changes.push_back({qsizetype(m_stores.size()), 0, 0, quint8(grid), Kind::Replaced});
        m_stores.push_back(std::make_unique<RecordStore>());
        m_stores.back()->swap(previous);
    }

    // Where the first change of the step took place; column -1 for a whole record, row 0 for
    // all records of the grid.
    void firstChange(int *grid, int *column, int *row) const
    {
        // Only called on steps taken from the stack, and stepEnded pushes only non-empty steps, so
        // front() always has an element.
        const Change &c = m_changes.front();
        *grid = c.grid;
        *column = c.kind == Kind::Cell ? c.column : -1;
        *row = c.kind == Kind::Replaced ? 0 : c.row;
    }

    void undo() override { apply(false); }
    // QUndoStack::push calls redo on the command it receives; m_pushed absorbs that call because
    // the document already holds the changes.
    void redo() override
    {
        // Pushed after its changes were made: the first redo has nothing to do.
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        apply(true);
    }

  private:
    enum class Kind : quint8
    {
        Cell,
        Inserted,
        Removed,
        Replaced
    };
    // An 8-byte offset on a 64-bit build, a 4-byte row, a 2-byte column, and one byte each for
    // grid and kind make 16 bytes. Columns up to 65535 and grid indexes up to 255 fit.
    struct Change
    {
        qsizetype at; // offset of the change's texts, or the index of its records
        qint32 row;
        quint16 column;
        quint8 grid;
        Kind kind;
    };

    // Writes n seven bits at a time, low bits first, with the high bit set on every byte but the
    // last. Worked: 300 is 0x12C and is written as 0xAC then 0x02; any value below 128 takes a
    // single byte.
    void appendNumber(quint64 n)
    {
        do {
            const uchar low = uchar(n & 0x7F);
            n >>= 7;
            m_texts.append(char(n ? low | 0x80 : low));
        } while (n);
    }
    // Reads what appendNumber wrote, starting at at and leaving at just past the last byte: 0xAC,
    // 0x02 gives 0x2C | 2 << 7 = 300.
    quint64 readNumber(qsizetype &at) const
    {
        quint64 n = 0;
        for (int shift = 0;; shift += 7) {
            const uchar b = uchar(m_texts.at(at++));
            n |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                return n;
        }
    }
    // The header is the length shifted left once, with its low bit set for a wide text. Worked:
    // "AB" is stored as 4, 'A', 'B'; one kanji is stored as 3 followed by its UTF-16 unit, low
    // byte first; an empty text is the single byte 0.
    void appendText(QStringView text)
    {
        const bool narrow =
            std::all_of(text.begin(), text.end(), [](QChar c) { return narrowByte(c.unicode()) >= 0; });
        appendNumber(quint64(text.size()) << 1 | (narrow ? 0 : 1));
        if (narrow) {
            for (const QChar c : text)
                m_texts.append(char(narrowByte(c.unicode())));
        } else {
            for (const QChar c : text)
                m_texts.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        }
    }
    // Decodes one appendText entry at at and moves at past it, so consecutive calls walk the
    // before and after texts of a cell change.
    QString readText(qsizetype &at) const
    {
        const quint64 header = readNumber(at);
        const qsizetype length = qsizetype(header >> 1);
        QString text(length, Qt::Uninitialized);
        QChar *out = text.data();
        const auto *in = reinterpret_cast<const uchar *>(m_texts.constData()) + at;
        if (header & 1) {
            for (qsizetype i = 0; i < length; ++i)
                out[i] = QChar(char16_t(in[2 * i] | in[2 * i + 1] << 8));
            at += 2 * length;
        } else {
            for (qsizetype i = 0; i < length; ++i)
                out[i] = QChar(fromNarrowByte(in[i]));
            at += length;
        }
        return text;
    }
    // Takes at by value, so the change's own offset stays intact for the next undo or redo.
    QStringList readCells(qsizetype at) const
    {
        QStringList cells;
        const auto count = qsizetype(readNumber(at));
        cells.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            cells.append(readText(at));
        return cells;
    }

    // The grid is looked up by the index stored when the change was recorded each time the change
    // is applied, rather than held as a pointer.
    void applyOne(const Change &c, bool forward)
    {
        RecordDocument *document = m_owner->m_document;
        TStringGridX *grid = m_owner->m_document->grid(c.grid);
        switch (c.kind) {
        case Kind::Cell: {
            qsizetype at = c.at;
            QString text = readText(at);
            if (forward)
                text = readText(at);
            document->setCell(grid, c.column, c.row, text);
            break;
        }
        case Kind::Inserted:
        case Kind::Removed:
            // Undoing a removal and redoing an insertion both insert the stored cells; the other
            // two cases remove the row.
            if ((c.kind == Kind::Inserted) == forward)
                document->insertRecord(grid, c.row, readCells(c.at));
            else
                document->removeRecord(grid, c.row);
            break;
        case Kind::Replaced:
            // The grid takes the held records and hands over the ones it had, for the way back.
            document->replaceRecords(grid, *m_stores[size_t(c.at)]);
            break;
        }
    }

    // m_applying stays set for the whole run and the guard clears it even if a change throws, so
    // the reports the document sends back are not recorded as new changes.
    void apply(bool forward)
    {
        m_owner->m_applying = true;
        const auto done = qScopeGuard([this] { m_owner->m_applying = false; });
        // The same test is repeated in the guard, so the cursor is restored exactly when it was
        // overridden; a step holding replaced record sets always counts as long.
        if (m_changes.size() > BusyChanges || !m_stores.empty())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([this] {
            if (m_changes.size() > BusyChanges || !m_stores.empty())
                QApplication::restoreOverrideCursor();
        });
        DocumentStep group(m_owner->m_document, text());
        if (forward) {
            for (const Change &c : m_changes)
                applyOne(c, true);
        } else {
            // Undo runs backwards so each change meets the state it left. For example, with a
            // record inserted at row 5 and then edited, the edit is reverted before the row is
            // removed.
            for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it)
                applyOne(*it, false);
        }
    }

    DocumentUndo *m_owner;
    std::vector<Change> m_changes;
    QByteArray m_texts;
    std::vector<std::unique_ptr<RecordStore>> m_stores;
    // True until the first redo, which is the one QUndoStack::push makes.
    bool m_pushed = true;
};

// The actions belong to the window and are added after a separator in its edit menu; the stack is
// a child of this object.
DocumentUndo::DocumentUndo(TF_tvMain *window)
    : QObject(window), m_window(window), m_document(window->Document), m_stack(new QUndoStack(this))
{
    m_undo = new QAction(UndoCaption, window);
    m_undo->setObjectName(QStringLiteral("A_Undo"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_undo->setStatusTip(QStringLiteral("直前の変更を取り消します"));
    m_redo = new QAction(RedoCaption, window);
    m_redo->setObjectName(QStringLiteral("A_Redo"));
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_redo->setStatusTip(QStringLiteral("取り消した変更をやり直します"));
    connect(m_undo, &QAction::triggered, this, [this] { RunGuarded(m_window, [this] { undo(); }); });
    connect(m_redo, &QAction::triggered, this, [this] { RunGuarded(m_window, [this] { redo(); }); });
    window->EditMenu->addSeparator();
    window->EditMenu->addActions({m_undo, m_redo});
    updateActions();

    connect(m_stack, &QUndoStack::indexChanged, this, &DocumentUndo::updateActions);
    // The window's changed mark follows whether the stack index is at its clean index, so undoing
    // back to the saved state clears it.
    connect(m_stack, &QUndoStack::cleanChanged, this, [this](bool clean) { m_window->isChanged = !clean; });

    connect(m_document, &RecordDocument::stepBegun, this, &DocumentUndo::stepBegun);
    connect(m_document, &RecordDocument::stepEnded, this, &DocumentUndo::stepEnded);
    connect(m_document, &RecordDocument::cellChanged, this, &DocumentUndo::cellChanged);
    connect(m_document, &RecordDocument::recordInserted, this, &DocumentUndo::recordInserted);
    connect(m_document, &RecordDocument::recordRemoved, this, &DocumentUndo::recordRemoved);
    connect(m_document, &RecordDocument::recordsReplaced, this, &DocumentUndo::recordsReplaced);
    connect(m_document, &RecordDocument::documentReset, this, &DocumentUndo::documentReset);
}

DocumentUndo::~DocumentUndo() = default;

void DocumentUndo::setClean()
{
    m_stack->setClean();
}

// finishCellEdits comes first because committing an open edit can report a change and push a step,
// which is then the one undone. For that reason canUndo is checked only afterwards.
void DocumentUndo::undo()
{
    m_window->finishCellEdits();
    if (!m_stack->canUndo())
        return;
    // The step is taken before undo moves the index, since the command just below the index is the
    // one undone. The stack still owns it afterwards, so the pointer remains valid for showChange.
    const auto *step = static_cast<const Step *>(m_stack->command(m_stack->index() - 1));
    m_stack->undo();
    showChange(*step);
}

void DocumentUndo::redo()
{
    m_window->finishCellEdits();
    if (!m_stack->canRedo())
        return;
    // At redo time the step to apply sits at the index itself.
    const auto *step = static_cast<const Step *>(m_stack->command(m_stack->index()));
    m_stack->redo();
    showChange(*step);
}

void DocumentUndo::showChange(const Step &step)
{
    int index = 0;
    int column = 0;
    int row = 0;
    step.firstChange(&index, &column, &row);
    TStringGridX *grid = m_document->grid(index);
    // With fewer than two rows, the current cell and scroll position are left as they are.
    if (grid->RowCount() < 2)
        return;
    // Row 0 comes from a Replaced step and means the whole grid, so only the view scrolls. Column
    // -1 keeps the current column. The row is clamped because the change may have removed the last
    // rows: row 8 on a grid of 6 rows selects row 5.
    if (row > 0)
        grid->SetCurrentCell(column >= 0 ? column : grid->Col(), qMin(row, grid->RowCount() - 1));
    grid->scrollTo(grid->currentIndex());
    // The keyboard follows the change when it was in one of the grids.
    QWidget *focus = QApplication::focusWidget();
    for (TStringGridX *g :
         {m_document->header(), m_document->data(), m_document->trailer(), m_document->end()}) {
        // Focus moves to the changed grid only when it was already inside one of the four grids.
        if (focus && (focus == g || g->isAncestorOf(focus))) {
            grid->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// Runs on every index change of the stack and once at construction.
void DocumentUndo::updateActions()
{
    m_undo->setEnabled(m_stack->canUndo());
    m_redo->setEnabled(m_stack->canRedo());
    const QString undoText = m_stack->undoText();
    const QString redoText = m_stack->redoText();
    const QString separator = QStringLiteral(": ");
    m_undo->setText(m_stack->canUndo() ? UndoCaption + separator + undoText : UndoCaption);
    m_undo->setToolTip(m_stack->canUndo() ? UndoName + separator + undoText : UndoName);
    m_redo->setText(m_stack->canRedo() ? RedoCaption + separator + redoText : RedoCaption);
    m_redo->setToolTip(m_stack->canRedo() ? RedoName + separator + redoText : RedoName);
}

// Outside a named step m_open is null here, because pushLoose already pushed the last loose step,
// so each loose change gets a fresh Step named after its kind.
DocumentUndo::Step &DocumentUndo::collecting(const QString &fallbackName)
{
    if (!m_open)
        m_open = std::make_unique<Step>(this, fallbackName);
    return *m_open;
}

void DocumentUndo::pushLoose()
{
    if (!m_inNamedStep)
        stepEnded();
}

void DocumentUndo::stepBegun(const QString &name)
{
    if (m_applying)
        return;
    m_open = std::make_unique<Step>(this, name);
    m_inNamedStep = true;
}

// Empty steps are dropped; a pushed step passes to the stack, which owns it from then on. m_open
// is left null either way.
void DocumentUndo::stepEnded()
{
    if (m_applying)
        return;
    m_inNamedStep = false;
    std::unique_ptr<Step> step = std::move(m_open);
    if (step && !step->isEmpty())
        m_stack->push(step.release());
}

void DocumentUndo::cellChanged(TStringGridX *grid, int column, int row, const QString &oldText,
                               const QString &newText)
{
    if (m_applying)
        return;
    // The grid is stored by its index in the document.
    collecting(CellStepName).addCell(m_document->indexOf(grid), column, row, oldText, newText);
    pushLoose();
}

void DocumentUndo::recordInserted(TStringGridX *grid, int row)
{
    if (m_applying)
        return;
    QStringList cells;
    // The inserted record is read back from the grid, all ColCount columns at row, because the
    // report carries only its position.
    cells.reserve(grid->ColCount());
    for (int c = 0; c < grid->ColCount(); ++c)
        cells.append(grid->Cells(c, row));
    collecting(AddStepName).addRecord(true, m_document->indexOf(grid), row, cells);
    pushLoose();
}

void DocumentUndo::recordRemoved(TStringGridX *grid, int row, const QStringList &cells)
{
    if (m_applying)
        return;
    collecting(DeleteStepName).addRecord(false, m_document->indexOf(grid), row, cells);
    pushLoose();
}

void DocumentUndo::recordsReplaced(TStringGridX *grid, RecordStore &previous)
{
    if (m_applying)
        return;
    // previous is emptied into the step.
    collecting(ReplaceStepName).addReplaced(m_document->indexOf(grid), previous);
    pushLoose();
}

void DocumentUndo::documentReset()
{
    // What a step in progress changed before the load is gone with the document it changed.
    if (m_open)
        m_open = std::make_unique<Step>(this, m_open->text());
    // An open named step survives as a fresh empty Step with the same name, so its stepEnded still
    // closes it and pushes only the changes made after the load.
    m_stack->clear();
}
