#pragma once

#include <QTableView>

class RecordGridModel;
class RecordViewModel;
class TInplaceEdit;
namespace velmora {
class RecordStore;
}

// A record grid: a table view over a compact record model, spoken to in the string-grid
// vocabulary (ColCount, RowCount, Cells; row 0 is the title row). It places its own in-place
// editor, stores every change the user makes into the cell at once, and raises OnSetEditTextEX
// with the most recently stored cell and text when the editor loses the keyboard focus.
class TStringGridX : public QTableView
{
    Q_OBJECT
  public:
    explicit TStringGridX(QWidget *parent = nullptr);
    ~TStringGridX() override;

    int ColCount() const;
    void SetColCount(int columns);
    int RowCount() const;
    void SetRowCount(int rows);
    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString &text);
    void SetColWidths(int column, int width) { setColumnWidth(column, width); }
    // Field lengths let the grid keep its records compactly; cells of any length still work.
    void SetFieldLengths(const QList<int> &lengths);
    // Removes one record row (row >= 1); the rows below move up, keeping their order.
    void DeleteRow(int row);
    // Inserts an empty record row before row (>= 1; RowCount() appends); the current cell stays
    // on its record.
    void InsertRow(int row);
    // Replaces all record rows (rows 1..) by the given records, which then hold the previous ones.
    void ReplaceRecords(velmora::RecordStore &records);
    const velmora::RecordStore &Records() const;
    // The model of the records; the view shows it through the filter and the result column.
    RecordGridModel *RecordModel() const { return m_model; }

    // The current cell, in record rows (Row() >= 1) and field columns, filter or not.
    int Col() const;
    int Row() const;
    // Makes a cell current; a record the filter hides is shown first.
    void SetCurrentCell(int column, int row);

    // The data grid's result code column: its cells show the code's meaning as tooltip, and the
    // read-only result column and the filter read it.
    void SetResultCodeColumn(int column);
    // The read-only "振替結果" column after the fields; it is no field (ColCount, Cells and the
    // records never see it) and no editor opens on it.
    bool ResultColumnShown() const;
    void SetResultColumnShown(bool shown, int width = 180);
    // Only the records whose result code is not "0" are shown, each with its line in the file.
    // Cells, Row, SetCurrentCell, InsertRow and DeleteRow keep speaking of the records.
    bool FailedOnly() const;
    void SetFailedOnly(bool on);
    bool IsRowShown(int row) const;
    // The records shown, top to bottom: ShownRow(0) .. ShownRow(ShownRowCount() - 1).
    int ShownRowCount() const;
    int ShownRow(int index) const;

    int CellMaxLength() const { return FCellMax; }
    void SetCellMaxLength(int value) { FCellMax = value; }

    TInplaceEdit *InplaceEditor() const { return m_editor; }
    bool EditorMode() const { return m_editing; }
    // Opens the editor on the current cell: all its text selected, or the caret at the end.
    void ShowEditor(bool selectAll = true);
    // Whether the current cell takes input-method input: a text field does, a numeric one takes
    // its keys directly (decided by the cell's edit mask, as for the editor).
    bool CurrentCellTakesInputMethod() const;
    // Closes an open editor as the grid does when a cell is left: the closing store, then
    // OnSetEditTextEX. Commands call it so that they never see an unfinished edit.
    void FinishEditing();
    // The text a cell held before the editor first stored into it since the last call; the
    // cell's current text when the editor has not stored into it. Commits use it to report
    // what the edit changed.
    QString TakeEditOrigin(int column, int row);

  signals:
    void OnGetEditMask(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void OnGetEditText(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void OnSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &Value);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    int GetEditLimit() const;
    void openEditor(bool selectAll, Qt::FocusReason reason);
    void SetEditText(int column, int row, const QString &text);
    void placeEditor(int column, int row);
    void updateEditorGeometry();
    void hideEditor(bool raiseWhenUnfocused);
    void editorKey(QKeyEvent *event);
    void editorFocusLost(Qt::FocusReason reason);
    void focusChangedWhileInMenus(QWidget *now);
    // The focus left the editor: a press inside the grid closes it as Enter does; another control
    // gets the event with the most recent store, then the editor closes.
    void editorLeft(QWidget *now, Qt::FocusReason reason);
    void focusNeighbour(bool next);
    void raiseSetEditTextEX();
    // The view's index of a record cell; invalid when the filter hides the record.
    QModelIndex viewIndex(int column, int row) const;
    // Makes the cell at a view row current, clamped to the rows and columns shown.
    void setCurrentViewCell(int column, int viewRow);

    RecordGridModel *m_model;
    RecordViewModel *m_view;
    TInplaceEdit *m_editor = nullptr;
    bool m_editing = false;
    bool m_storing = false;
    bool m_closing = false;
    // The keyboard went from the open editor to the menu bar.
    bool m_inMenus = false;
    int m_editCol = -1;
    int m_editRow = -1;
    // The cell the editor has stored into since its last commit, and what it held before.
    int m_originCol = -1;
    int m_originRow = -1;
    QString m_origin;

    int FCellMax = 0;
    int FCol = 0;
    int FRow = 0;
    QString FValue;
};
