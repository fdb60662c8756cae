#pragma once

#include <QAbstractTableModel>

#include <vector>

class RecordGridModel;

// What a record grid shows of its records: every record, or only the records whose result code
// is not "0" (an index-mapping filter: a vector of record rows, no item per row), and, for the
// data grid, a read-only column with the meaning of each record's result code after the fields.
// The records and their fields stay in the grid model; the extra column is display only.
class RecordViewModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit RecordViewModel(RecordGridModel *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The record column holding the result code: its cells get the code's meaning as tooltip,
    // and the filter and the result column read it. -1: none.
    void setResultCodeColumn(int column) { m_codeColumn = column; }
    int resultCodeColumn() const { return m_codeColumn; }

    // The read-only "振替結果" column after the record's fields.
    void setResultColumnShown(bool shown);
    bool resultColumnShown() const { return m_resultShown; }
    bool isResultColumn(int viewColumn) const;

    // Only the records whose result code is not "0". Records added while the filter is on are
    // shown, and a shown record stays while its code changes, until the filter is set again.
    void setFailedOnly(bool on);
    bool failedOnly() const { return m_filtered; }

    // The view row of a record (0-based), -1 when the filter hides it.
    int viewRow(int record) const;
    // The record (0-based) shown on a view row.
    int recordAt(int viewRow) const { return m_filtered ? m_rows[size_t(viewRow)] : viewRow; }
    // Shows a hidden record among the filtered ones (a record the user is taken to).
    void reveal(int record);

  private:
    bool hasFailedCode(int record) const;
    void rebuild();
    // The view rows of the records from..to (0-based, inclusive) that are shown: [first, end).
    std::pair<int, int> shownRange(int from, int to) const;
    void shiftRecords(size_t fromPosition, int by);

    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QList<int> &roles);
    void sourceHeaderChanged(Qt::Orientation orientation, int first, int last);
    void sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);

    RecordGridModel *m_source;
    int m_codeColumn = -1;
    bool m_resultShown = false;
    bool m_filtered = false;
    // Filtered: the shown records in ascending order.
    std::vector<int> m_rows;
    // The removal under way shows rows [m_removeFirst, m_removeEnd) of the view.
    int m_removeFirst = 0;
    int m_removeEnd = 0;
};
