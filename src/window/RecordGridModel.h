#pragma once

#include "RecordStore.h"

#include <QAbstractTableModel>
#include <QStringList>

// Adds roles to the cells of a grid (a background, a tooltip) from outside the document: a
// feature that marks cells implements it and registers with the grid's model.
class CellDecorationProvider
{
  public:
    virtual ~CellDecorationProvider() = default;
    // The value of role for the cell (record from 0), or an invalid QVariant to add nothing.
    virtual QVariant cellDecoration(int record, int column, int role) const = 0;
};

// Table model over one grid's records: model row r is record row r + 1 of the grid (row 0 of the
// grid, the titles, is the horizontal header). Cells are read from the compact RecordStore on
// demand; there is no item per cell.
class RecordGridModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit RecordGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const velmora::RecordStore &store() const { return m_store; }

    void setColumnCount(int columns);
    // Gives the store its field lengths so that records can be kept compactly; keeps the cells.
    void setFieldLengths(const QList<int> &lengths);
    QString title(int column) const { return m_titles.value(column); }
    void setTitle(int column, const QString &title);

    int recordCount() const { return m_store.rowCount(); }
    void setRecordCount(int records);
    void removeRecord(int record);
    // Inserts a record with all cells empty before record (recordCount() appends).
    void insertRecord(int record);
    QString cell(int record, int column) const { return m_store.cell(record, column); }
    void setCell(int record, int column, const QString &text);
    // Replaces every record at once (a load): one reset instead of a signal per row. records
    // then holds the previous records.
    void replaceRecords(velmora::RecordStore &records);

    // Providers are asked in the order they were added: the first value wins, except tooltips,
    // which are joined line by line.
    void addDecorationProvider(const CellDecorationProvider *provider);
    void removeDecorationProvider(const CellDecorationProvider *provider);
    // The decorations of these records changed: the views repaint them.
    void decorationsChanged(int firstRecord, int lastRecord);

  private:
    velmora::RecordStore m_store;
    QStringList m_titles;
    QList<const CellDecorationProvider *> m_decorations;
};
