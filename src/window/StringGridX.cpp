#include "StringGridX.h"

#include "InplaceEdit.h"
#include "RecordGridModel.h"
#include "RecordViewModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>

TStringGridX::TStringGridX(QWidget *parent)
    : QTableView(parent), m_model(new RecordGridModel(this)), m_view(new RecordViewModel(m_model, this))
{
    setModel(m_view);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    setSelectionBehavior(SelectItems);
    setSelectionMode(ContiguousSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setShowGrid(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setMinimumSectionSize(24);
    horizontalHeader()->setFixedHeight(24);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TStringGridX::updateEditorGeometry);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { focusChangedWhileInMenus(now); });
}

TStringGridX::~TStringGridX()
{
    // The widget's own destruction still moves the focus; by then this grid can no longer follow it.
    disconnect(qApp, nullptr, this, nullptr);
}

int TStringGridX::ColCount() const
{
    return m_model->columnCount();
}

void TStringGridX::SetColCount(int columns)
{
    m_model->setColumnCount(columns);
}

int TStringGridX::RowCount() const
{
    return m_model->recordCount() + 1;
}

void TStringGridX::SetRowCount(int rows)
{
    FinishEditing();
    const bool hadCurrent = currentIndex().isValid();
    m_model->setRecordCount(qMax(rows, 1) - 1);
    if (!hadCurrent && m_model->recordCount() > 0)
        SetCurrentCell(0, 1);
}

QString TStringGridX::Cells(int column, int row) const
{
    if (row == 0)
        return m_model->title(column);
    return m_model->cell(row - 1, column);
}

void TStringGridX::SetCells(int column, int row, const QString &text)
{
    if (row == 0) {
        m_model->setTitle(column, text);
        return;
    }
    m_model->setCell(row - 1, column, text);
    // Writing the cell under the open editor places the editor on it again, except for the
    // editor's own stores.
    if (m_editing && !m_storing && !m_closing && column == m_editCol && row == m_editRow)
        placeEditor(column, row);
}

void TStringGridX::SetFieldLengths(const QList<int> &lengths)
{
    m_model->setFieldLengths(lengths);
}

void TStringGridX::DeleteRow(int row)
{
    FinishEditing();
    // The current cell keeps its row on screen, as when the rows below are copied up, or goes to
    // the new last row; the view alone would move it to a neighbour of the removed row.
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    m_model->removeRecord(row - 1);
    setCurrentViewCell(col, current);
}

void TStringGridX::InsertRow(int row)
{
    FinishEditing();
    const QModelIndex before = currentIndex();
    const int current = Row();
    m_model->insertRecord(row - 1);
    if (!before.isValid())
        setCurrentViewCell(0, 0);
    else if (row <= current)
        setCurrentIndex(viewIndex(before.column(), current + 1));
}

QString TStringGridX::TakeEditOrigin(int column, int row)
{
    QString origin = Cells(column, row);
    if (column == m_originCol && row == m_originRow)
        origin = m_origin;
    m_originCol = -1;
    m_originRow = -1;
    m_origin.clear();
    return origin;
}

void TStringGridX::ReplaceRecords(velmora::RecordStore &records)
{
    FinishEditing();
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    m_model->replaceRecords(records);
    setCurrentViewCell(col, row);
}

const velmora::RecordStore &TStringGridX::Records() const
{
    return m_model->store();
}

int TStringGridX::Col() const
{
    // The result column is no field: on it, the current field is the last one.
    const QModelIndex i = currentIndex();
    return i.isValid() ? qMin(i.column(), ColCount() - 1) : 0;
}

int TStringGridX::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? m_view->recordAt(i.row()) + 1 : 1;
}

void TStringGridX::SetCurrentCell(int column, int row)
{
    // A record the filter hides is shown when the user is taken to it.
    m_view->reveal(row - 1);
    setCurrentIndex(viewIndex(column, row));
}

QModelIndex TStringGridX::viewIndex(int column, int row) const
{
    const int viewRow = m_view->viewRow(row - 1);
    return viewRow < 0 ? QModelIndex() : m_view->index(viewRow, column);
}

void TStringGridX::setCurrentViewCell(int column, int viewRow)
{
    const int rows = m_view->rowCount();
    if (rows > 0)
        setCurrentIndex(m_view->index(qMin(viewRow, rows - 1), qMin(column, m_view->columnCount() - 1)));
}

bool TStringGridX::IsRowShown(int row) const
{
    return m_view->viewRow(row - 1) >= 0;
}

int TStringGridX::ShownRowCount() const
{
    return m_view->rowCount();
}

int TStringGridX::ShownRow(int index) const
{
    return m_view->recordAt(index) + 1;
}

void TStringGridX::SetResultCodeColumn(int column)
{
    m_view->setResultCodeColumn(column);
}

bool TStringGridX::ResultColumnShown() const
{
    return m_view->resultColumnShown();
}

void TStringGridX::SetResultColumnShown(bool shown, int width)
{
    if (shown == m_view->resultColumnShown())
        return;
    FinishEditing();
    m_view->setResultColumnShown(shown);
    if (shown)
        setColumnWidth(ColCount(), width);
}

bool TStringGridX::FailedOnly() const
{
    return m_view->failedOnly();
}

void TStringGridX::SetFailedOnly(bool on)
{
    if (on == m_view->failedOnly())
        return;
    FinishEditing();
    // The current cell stays on its record when the record is still shown, else the first row.
    const QModelIndex before = currentIndex();
    const int record = before.isValid() ? m_view->recordAt(before.row()) : -1;
    const int column = before.isValid() ? before.column() : 0;
    m_view->setFailedOnly(on);
    verticalHeader()->setVisible(on);
    const int viewRow = m_view->viewRow(record);
    setCurrentViewCell(column, viewRow < 0 ? 0 : viewRow);
    if (currentIndex().isValid())
        scrollTo(currentIndex(), PositionAtCenter);
}

int TStringGridX::GetEditLimit() const
{
    return FCellMax > 0 ? FCellMax : 0;
}

void TStringGridX::SetEditText(int column, int row, const QString &text)
{
    FCol = column;
    FRow = row;
    FValue = text;
    if (column < 0 || column >= ColCount() || row < 1 || row >= RowCount())
        return;
    if (Cells(column, row) != text) {
        if (column != m_originCol || row != m_originRow) {
            m_originCol = column;
            m_originRow = row;
            m_origin = Cells(column, row);
        }
        m_storing = true;
        SetCells(column, row, text);
        m_storing = false;
    }
}

void TStringGridX::placeEditor(int column, int row)
{
    if (!m_editor) {
        m_editor = new TInplaceEdit(viewport());
        m_editor->hide();
        connect(m_editor, &TInplaceEdit::userEdited, this,
                [this](const QString &text) { SetEditText(m_editCol, m_editRow, text); });
        connect(m_editor, &TInplaceEdit::gridKey, this, &TStringGridX::editorKey);
        connect(m_editor, &TInplaceEdit::focusLost, this, &TStringGridX::editorFocusLost);
        connect(m_editor, &TInplaceEdit::tabPressed, this, &TStringGridX::focusNeighbour);
    }
    m_editCol = column;
    m_editRow = row;
    QString mask;
    emit OnGetEditMask(this, column, row, mask);
    QString text = Cells(column, row);
    emit OnGetEditText(this, column, row, text);
    m_editor->place(mask, text, GetEditLimit());
    m_editing = true;
    updateEditorGeometry();
}

void TStringGridX::updateEditorGeometry()
{
    if (!m_editing)
        return;
    const QRect r = visualRect(viewIndex(m_editCol, m_editRow));
    m_editor->setGeometry(r.adjusted(0, 0, -1, -1));
}

void TStringGridX::ShowEditor(bool selectAll)
{
    openEditor(selectAll, Qt::OtherFocusReason);
}

void TStringGridX::openEditor(bool selectAll, Qt::FocusReason reason)
{
    const QModelIndex current = currentIndex();
    // The result column is read-only: no editor opens on it.
    if (!current.isValid() || current.column() >= ColCount())
        return;
    scrollTo(current);
    placeEditor(current.column(), m_view->recordAt(current.row()) + 1);
    m_editor->show();
    m_editor->setFocus(reason);
    if (!selectAll) {
        m_editor->deselect();
        m_editor->setCursorPosition(int(m_editor->text().size()));
    }
}

void TStringGridX::FinishEditing()
{
    hideEditor(true);
}

void TStringGridX::raiseSetEditTextEX()
{
    emit OnSetEditTextEX(this, FCol, FRow, FValue);
}

void TStringGridX::hideEditor(bool raiseWhenUnfocused)
{
    if (!m_editing)
        return;
    // The closing store, then the focus goes back to the grid, which raises OnSetEditTextEX.
    SetEditText(m_editCol, m_editRow, m_editor->text());
    m_closing = true;
    m_inMenus = false;
    if (m_editor->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    } else {
        if (window()->focusWidget() == m_editor)
            setFocus(Qt::OtherFocusReason);
        if (raiseWhenUnfocused)
            raiseSetEditTextEX();
    }
    m_editing = false;
    m_editor->hide();
    m_closing = false;
}

void TStringGridX::editorFocusLost(Qt::FocusReason reason)
{
    // A menu opening takes no focus from the editor on the desktop this format comes from. The
    // keyboard menu (Alt) takes it for a while: the edit goes on when it comes back.
    if (reason == Qt::PopupFocusReason || !m_editing)
        return;
    if (m_closing) {
        raiseSetEditTextEX();
        return;
    }
    if (reason == Qt::MenuBarFocusReason) {
        m_inMenus = true;
        return;
    }
    editorLeft(QApplication::focusWidget(), reason);
}

void TStringGridX::focusChangedWhileInMenus(QWidget *now)
{
    if (!m_inMenus || !now || qobject_cast<QMenuBar *>(now))
        return;
    m_inMenus = false;
    // From the menus the keyboard went elsewhere: the edit ends as if it had gone there directly.
    if (m_editing && now != m_editor)
        editorLeft(now, Qt::OtherFocusReason);
}

void TStringGridX::editorLeft(QWidget *now, Qt::FocusReason reason)
{
    if (now && (now == this || isAncestorOf(now))) {
        // A mouse press inside the grid: close the editor first, as Enter would.
        hideEditor(true);
        return;
    }
    // The focus left for another control or another window: report the most recent store.
    raiseSetEditTextEX();
    if (reason == Qt::ActiveWindowFocusReason || !m_editing)
        return;
    // Leaving the grid closes the editor; the editor has no focus now, so no second event.
    hideEditor(false);
}

void TStringGridX::editorKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        hideEditor(false);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const CursorAction action = event->key() == Qt::Key_Up       ? MoveUp
                                    : event->key() == Qt::Key_Down   ? MoveDown
                                    : event->key() == Qt::Key_PageUp ? MovePageUp
                                                                     : MovePageDown;
        const QModelIndex target = moveCursor(action, event->modifiers());
        // With no row to move to, the editor stays open.
        if (!target.isValid() || target.row() == currentIndex().row())
            break;
        hideEditor(false);
        QTableView::keyPressEvent(event);
        break;
    }
    default:
        // Escape and F2 leave the editor and its text as they are.
        break;
    }
    event->accept();
}

void TStringGridX::keyPressEvent(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ShowEditor(true);
        return;
    case Qt::Key_F2:
        ShowEditor(false);
        return;
    default:
        break;
    }
    if (plain && !event->text().isEmpty() && event->text().front().isPrint() && currentIndex().isValid()) {
        // Typing on a cell opens the editor with that character in its first position.
        ShowEditor(true);
        if (m_editing)
            QApplication::sendEvent(m_editor, event);
        else
            QApplication::beep();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TStringGridX::inputMethodEvent(QInputMethodEvent *event)
{
    if ((event->commitString().isEmpty() && event->preeditString().isEmpty()) || !currentIndex().isValid()) {
        QTableView::inputMethodEvent(event);
        return;
    }
    // A composition started on a text cell goes on in the editor it opens. The focus moves with
    // a reason that keeps Qt from committing the composition on the way (which would end it).
    openEditor(true, Qt::PopupFocusReason);
    if (m_editing)
        QApplication::sendEvent(m_editor, event);
}

bool TStringGridX::CurrentCellTakesInputMethod() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return false;
    // Asking for the mask changes nothing; the signal is only not declared const.
    auto *self = const_cast<TStringGridX *>(this);
    QString mask;
    emit self->OnGetEditMask(self, Col(), Row(), mask);
    return TInplaceEdit::MaskTakesInputMethod(mask);
}

QVariant TStringGridX::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Keys on a numeric cell reach the grid directly, so typing opens the editor with them.
    if (query == Qt::ImEnabled)
        return CurrentCellTakesInputMethod();
    return QTableView::inputMethodQuery(query);
}

void TStringGridX::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void TStringGridX::mousePressEvent(QMouseEvent *event)
{
    hideEditor(false);
    const QModelIndex pressed = indexAt(event->position().toPoint());
    const bool onCurrent = pressed.isValid() && pressed == currentIndex();
    QTableView::mousePressEvent(event);
    if (onCurrent && event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier))
        ShowEditor(true);
}

void TStringGridX::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (!m_editing && pressed.isValid() && pressed == currentIndex() && event->button() == Qt::LeftButton) {
        ShowEditor(true);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool TStringGridX::focusNextPrevChild(bool next)
{
    focusNeighbour(next);
    return true;
}

void TStringGridX::focusNeighbour(bool next)
{
    // Tab is not used inside a grid: it moves the focus to the next control in the tab order.
    QWidget *w = this;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        if (isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window()) ||
            !w->isEnabled())
            continue;
        // A focus proxy's child (a view's viewport) stands for its owner.
        while (w->focusProxy())
            w = w->focusProxy();
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

bool TStringGridX::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress)
        hideEditor(false);
    return QTableView::eventFilter(watched, event);
}

void TStringGridX::updateGeometries()
{
    QTableView::updateGeometries();
    updateEditorGeometry();
}

void TStringGridX::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    updateEditorGeometry();
}
