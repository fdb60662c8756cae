#pragma once

#include "Check.h"
#include "RecordGridModel.h"

#include <QAbstractTableModel>
#include <QDockWidget>
#include <QPointer>
#include <QTableView>

#include <array>
#include <memory>
#include <vector>

class QAction;
class TF_tvMain;
class TStringGridX;

// The findings of a check as a table: レコード, 行, 項目, 重大度, 内容. Rows are findings in file
// order, or in the order of the column sorted by (an index vector, no item per finding).
class CheckFindingsModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    enum Column
    {
        RecordColumn,
        LineColumn,
        FieldColumn,
        SeverityColumn,
        MessageColumn,
        ColumnCount
    };

    explicit CheckFindingsModel(QObject *parent = nullptr);

    // Shows the findings of check (nullptr: none); called again after every change of them.
    void setCheck(const velmora::DocumentCheck *check);
    const velmora::Finding &finding(int row) const;
    // The model row of the finding, or -1.
    int rowOf(const velmora::Finding &finding) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

  private:
    qsizetype findingIndex(int row) const { return m_order.empty() ? row : m_order[size_t(row)]; }
    void applySort();

    const velmora::DocumentCheck *m_check = nullptr;
    // Model row -> index into the findings; empty while the findings stand in file order.
    std::vector<qint32> m_order;
    int m_sortColumn = LineColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The findings list: Enter or a double-click asks to show the finding's field.
class CheckFindingsView : public QTableView
{
    Q_OBJECT
  public:
    using QTableView::QTableView;

  signals:
    void jumpRequested(const QModelIndex &index);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The pre-send check in the window: ツール → 送信前チェック (F7) checks the document, lists the
// findings in this panel at the bottom, marks the offending cells in the grids (a colour and the
// message as tooltip) and writes a summary to the status bar. While the panel is open every
// change of the document re-checks what it touched. The check only reads the grids.
class CheckPanel : public QDockWidget
{
    Q_OBJECT
  public:
    explicit CheckPanel(TF_tvMain *window);
    ~CheckPanel() override;

    QAction *A_Check;

    // Runs the whole check on the document as it is (an open edit is finished first).
    void A_CheckExecute();
    const velmora::DocumentCheck *check() const { return m_check.get(); }
    CheckFindingsView *view() const { return m_view; }
    CheckFindingsModel *model() const { return m_model; }
    // "エラー 3 件、警告 5 件" or "問題は見つかりませんでした".
    QString summary() const;
    // Moves the current cell of the finding's grid to its field and shows it.
    void showFinding(const velmora::Finding &finding);

    // Cell colours of the marks.
    static QColor errorColor();
    static QColor warningColor();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    // Marks of one grid, read from the findings.
    struct GridMarks : CellDecorationProvider
    {
        CheckPanel *panel = nullptr;
        velmora::RecordKind kind = velmora::RecordKind::Header;
        // The grid model the marks are registered with; it may go first when the window closes.
        QPointer<RecordGridModel> model;
        QVariant cellDecoration(int record, int column, int role) const override;
    };

    TStringGridX *gridOf(velmora::RecordKind kind) const;
    bool kindOf(TStringGridX *grid, velmora::RecordKind *kind) const;
    void runWhole();
    void stop();
    // Shows the findings after a change (whole: checks everything first), keeping the current
    // finding selected where it can, and repaints the marks of the touched records.
    void refresh(bool whole, const std::vector<std::pair<velmora::RecordKind, int>> &touched = {});
    // Whether to follow a change now. Within a step the list is shown once, at its end; a step of
    // very many changes is checked whole at its end instead of change by change.
    bool follow();
    void changeFollowed();
    void stepEnded();
    void onCellChanged(TStringGridX *grid, int column, int row, const QString &oldText);
    void onRecordInserted(TStringGridX *grid, int row);
    void onRecordRemoved(TStringGridX *grid, int row, const QStringList &cells);

    TF_tvMain *m_window;
    CheckFindingsView *m_view;
    CheckFindingsModel *m_model;
    std::unique_ptr<velmora::DocumentCheck> m_check;
    std::array<GridMarks, 4> m_marks;
    QList<QMetaObject::Connection> m_live;
    // The step in progress: changes followed, records touched, and whether it outgrew following.
    int m_stepChanges = 0;
    bool m_stepWhole = false;
    bool m_stepPending = false;
    std::vector<std::pair<velmora::RecordKind, int>> m_stepTouched;
};
