#include "InplaceEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

TInplaceEdit::TInplaceEdit(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAcceptDrops(true);
    setDragEnabled(false);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Only the unmasked editor lets QLineEdit edit; its changes are the user's.
        if (!isMasked())
            emit userEdited(text);
    });
}

bool TInplaceEdit::MaskTakesInputMethod(const QString &editMask)
{
    return editMask.isEmpty() || editMask.front() == QLatin1Char('>');
}

void TInplaceEdit::place(const QString &editMask, const QString &text, int limit)
{
    m_preedit.clear();
    m_positions.clear();
    m_blank = QLatin1Char(' ');
    m_hasUndo = false;
    m_composeLength = 0;
    const QStringList parts = editMask.split(QLatin1Char(';'));
    if (!editMask.isEmpty()) {
        bool upper = false;
        for (QChar m : parts.first()) {
            if (m == QLatin1Char('>'))
                upper = true;
            else
                m_positions.append({m == QLatin1Char('0'), upper});
        }
        if (parts.size() > 2 && !parts.at(2).isEmpty())
            m_blank = parts.at(2).front();
    }
    if (isMasked()) {
        setMaxLength(32767);
        QString fitted = text.left(positionCount());
        fitted += QString(positionCount() - fitted.size(), m_blank);
        setText(fitted);
    } else {
        setMaxLength(limit > 0 ? limit : 32767);
        setText(text);
    }
    selectAll();
}

QChar TInplaceEdit::accept(int pos, QChar c) const
{
    const Position &p = m_positions.at(pos);
    if (p.digit)
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c : QChar();
    if (c.isNull() || c.category() == QChar::Other_Control)
        return {};
    return p.upper ? c.toUpper() : c;
}

void TInplaceEdit::applyUserText(const QString &newText, int cursor)
{
    const QString old = text();
    if (newText != old) {
        m_undoText = old;
        m_undoCursor = cursorPosition();
        m_hasUndo = true;
        setText(newText);
    }
    setCursorPosition(cursor);
    if (newText != old)
        emit userEdited(newText);
}

QString TInplaceEdit::textWithSelectionBlanked(int *insertAt) const
{
    QString t = text();
    *insertAt = cursorPosition();
    if (hasSelectedText()) {
        *insertAt = selectionStart();
        for (qsizetype i = *insertAt; i < *insertAt + selectedText().size() && i < t.size(); ++i)
            t[i] = m_blank;
    }
    return t;
}

void TInplaceEdit::blankSelection()
{
    if (!hasSelectedText())
        return;
    int start = 0;
    const QString t = textWithSelectionBlanked(&start);
    applyUserText(t, start);
}

void TInplaceEdit::blankAt(int pos)
{
    QString t = text();
    if (pos < 0 || pos >= t.size())
        return;
    t[pos] = m_blank;
    applyUserText(t, cursorPosition());
}

void TInplaceEdit::typeText(const QString &typed)
{
    // Typing over a selection blanks it first; a refused character leaves it blank and beeps.
    int pos = 0;
    QString t = textWithSelectionBlanked(&pos);
    bool refused = false;
    for (QChar c : typed) {
        const QChar stored = pos < positionCount() ? accept(pos, c) : QChar();
        if (stored.isNull()) {
            refused = true;
            break;
        }
        t[pos++] = stored;
    }
    applyUserText(t, pos);
    if (refused)
        QApplication::beep();
}

void TInplaceEdit::pasteText(const QString &pasted)
{
    // A single-line editor takes the clipboard's first line only.
    qsizetype lineEnd = 0;
    while (lineEnd < pasted.size() && pasted[lineEnd] != QLatin1Char('\r') &&
           pasted[lineEnd] != QLatin1Char('\n'))
        ++lineEnd;
    int pos = 0;
    QString t = textWithSelectionBlanked(&pos);
    for (qsizetype i = 0; i < lineEnd && pos < positionCount(); ++i, ++pos) {
        const QChar stored = accept(pos, pasted[i]);
        t[pos] = stored.isNull() ? m_blank : stored;
    }
    applyUserText(t, pos);
}

void TInplaceEdit::cutSelection()
{
    if (!hasSelectedText())
        return;
    QApplication::clipboard()->setText(selectedText());
    blankSelection();
}

void TInplaceEdit::undoLast()
{
    if (!m_hasUndo)
        return;
    const QString target = m_undoText;
    const int cursor = m_undoCursor;
    applyUserText(target, cursor);
}

void TInplaceEdit::pasteFromClipboard()
{
    if (isMasked())
        pasteText(QApplication::clipboard()->text());
    else
        paste();
}

void TInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape during a composition gives the composition up, as the input method's own Escape does.
    if (event->key() == Qt::Key_Escape && !m_preedit.isEmpty()) {
        cancelComposition();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_F2:
        emit gridKey(event);
        return;
    default:
        break;
    }
    if (!isMasked()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Paste) {
        pasteFromClipboard();
    } else if (event == QKeySequence::Cut) {
        cutSelection();
    } else if (event == QKeySequence::Undo) {
        undoLast();
    } else if (event->key() == Qt::Key_Backspace) {
        if (hasSelectedText())
            blankSelection();
        else if (cursorPosition() > 0) {
            const int pos = cursorPosition() - 1;
            setCursorPosition(pos);
            blankAt(pos);
        }
    } else if (event->key() == Qt::Key_Delete) {
        if (hasSelectedText())
            blankSelection();
        else
            blankAt(cursorPosition());
    } else if (event == QKeySequence::Copy || event == QKeySequence::SelectAll ||
               event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
               event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        // Caret movement and selection only; they never change the text.
        QLineEdit::keyPressEvent(event);
    } else if (!event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
               event->text().front().isPrint()) {
        typeText(event->text());
    } else {
        // Other keys do nothing while a cell is edited; they must not reach the grid, where they
        // could move the selection under the open editor.
        event->accept();
    }
}

void TInplaceEdit::cancelComposition()
{
    m_preedit.clear();
    QInputMethodEvent clearShown;
    QLineEdit::inputMethodEvent(&clearShown);
    // The selection the composition covered comes back unchanged.
    if (m_composeLength > 0)
        setSelection(m_composeStart, m_composeLength);
    m_composeLength = 0;
    // Some input methods keep a composition given up on screen and commit it when the focus
    // moves on (Qt's ibus plugin does); a reset makes them drop it.
    QGuiApplication::inputMethod()->reset();
}

void TInplaceEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    if (commit.isEmpty() && preedit.isEmpty() && event->replacementLength() == 0 && !m_preedit.isEmpty()) {
        // An empty event after a composition: the user gave the composition up.
        cancelComposition();
        event->accept();
        return;
    }
    m_preedit = preedit;
    if (!isMasked()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // A composition is only shown, never stored: the selection it covers is set aside unchanged
    // and comes back for the committed characters, which then go in like typed ones.
    if (hasSelectedText() && (!commit.isEmpty() || !preedit.isEmpty())) {
        m_composeStart = selectionStart();
        m_composeLength = int(selectedText().size());
        setCursorPosition(m_composeStart);
    }
    QInputMethodEvent clearShown;
    QLineEdit::inputMethodEvent(&clearShown);
    if (!commit.isEmpty() || preedit.isEmpty()) {
        if (m_composeLength > 0)
            setSelection(m_composeStart, m_composeLength);
        m_composeLength = 0;
        if (!commit.isEmpty())
            typeText(commit);
    }
    if (!preedit.isEmpty()) {
        // Only the look of the composition is passed on; its selection attribute would select text.
        QList<QInputMethodEvent::Attribute> shownAttributes;
        for (const QInputMethodEvent::Attribute &a : event->attributes())
            if (a.type != QInputMethodEvent::Selection)
                shownAttributes.append(a);
        QInputMethodEvent shown(preedit, shownAttributes);
        QLineEdit::inputMethodEvent(&shown);
    }
    event->accept();
}

QVariant TInplaceEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // A line edit answers that it takes input-method input whatever its attribute says; the
    // platform asks this, so the attribute must be the answer.
    if (query == Qt::ImEnabled)
        return testAttribute(Qt::WA_InputMethodEnabled) && QLineEdit::inputMethodQuery(query).toBool();
    return QLineEdit::inputMethodQuery(query);
}

void TInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    emit focusLost(event->reason());
}

bool TInplaceEdit::focusNextPrevChild(bool next)
{
    emit tabPressed(next);
    return true;
}

void TInplaceEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (!isMasked()) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction *undo = menu.addAction(QStringLiteral("元に戻す(&U)"), this, &TInplaceEdit::undoLast);
    undo->setEnabled(m_hasUndo);
    menu.addSeparator();
    QAction *cut = menu.addAction(QStringLiteral("切り取り(&T)"), this, &TInplaceEdit::cutSelection);
    QAction *copyAction = menu.addAction(QStringLiteral("コピー(&C)"), this, &QLineEdit::copy);
    menu.addAction(QStringLiteral("貼り付け(&P)"), this, &TInplaceEdit::pasteFromClipboard)
        ->setEnabled(!QApplication::clipboard()->text().isEmpty());
    QAction *del = menu.addAction(QStringLiteral("削除(&D)"), this, &TInplaceEdit::blankSelection);
    menu.addSeparator();
    menu.addAction(QStringLiteral("すべて選択(&A)"), this, &QLineEdit::selectAll);
    cut->setEnabled(hasSelectedText());
    copyAction->setEnabled(hasSelectedText());
    del->setEnabled(hasSelectedText());
    menu.exec(event->globalPos());
}

void TInplaceEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // Middle-click paste of the X11 selection goes in position by position like any paste.
    if (isMasked() && event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QApplication::clipboard();
        if (clipboard->supportsSelection()) {
            deselect();
            setCursorPosition(cursorPositionAt(event->position().toPoint()));
            pasteText(clipboard->text(QClipboard::Selection));
        }
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TInplaceEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (isMasked() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else if (!isMasked())
        QLineEdit::dragEnterEvent(event);
    else
        event->ignore();
}

void TInplaceEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (isMasked())
        event->acceptProposedAction();
    else
        QLineEdit::dragMoveEvent(event);
}

void TInplaceEdit::dropEvent(QDropEvent *event)
{
    if (!isMasked()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // Dropped text is pasted at the drop position; nothing is moved out of the editor.
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    pasteText(event->mimeData()->text());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
