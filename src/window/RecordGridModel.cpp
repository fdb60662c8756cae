/*
 * Serves one grid's records to Qt views as a flat table. Rows and cells come from m_store, the
 * column count and horizontal titles come from m_titles, and the background and tooltip roles come
 * from the registered decoration providers. Every change to the records goes through its matching
 * begin/end pair or a dataChanged signal, so views and models connected to these signals stay in
 * step. A new store is built first and then swapped in during a model reset.
 */
#include "RecordGridModel.h"

using velmora::RecordStore;

RecordGridModel::RecordGridModel(QObject *parent) : QAbstractTableModel(parent) {}

int RecordGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_store.rowCount();
}

int RecordGridModel::columnCount(const QModelIndex &parent) const
{
    // Columns follow m_titles, not the store, so a store swapped in by replaceRecords keeps the
    // current column count.
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant RecordGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // Display and edit text come straight from the store, and providers are never asked for these
    // roles.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_store.cell(index.row(), index.column());
    // Every provider's tooltip is collected, so two providers returning "a" and "b" give "a\nb".
    // Empty tooltips are skipped, and if none is left the result is an invalid QVariant.
    if (role == Qt::ToolTipRole) {
        QStringList tips;
        for (const CellDecorationProvider *provider : m_decorations) {
            const QString tip = provider->cellDecoration(index.row(), index.column(), role).toString();
            if (!tip.isEmpty())
                tips.append(tip);
        }
        return tips.isEmpty() ? QVariant() : QVariant(tips.join(QLatin1Char('\n')));
    }
    // For any other role, the first provider in registration order that returns a valid value
    // decides.
    for (const CellDecorationProvider *provider : m_decorations) {
        QVariant value = provider->cellDecoration(index.row(), index.column(), role);
        if (value.isValid())
            return value;
    }
    return {};
}

void RecordGridModel::addDecorationProvider(const CellDecorationProvider *provider)
{
    // A provider already registered is not added twice, but the repaint below is still announced.
    if (!m_decorations.contains(provider))
        m_decorations.append(provider);
    decorationsChanged(0, m_store.rowCount() - 1);
}

void RecordGridModel::removeDecorationProvider(const CellDecorationProvider *provider)
{
    if (m_decorations.removeAll(provider) > 0)
        decorationsChanged(0, m_store.rowCount() - 1);
}

void RecordGridModel::decorationsChanged(int firstRecord, int lastRecord)
{
    // Clamps the range to the existing records. With no records, lastRecord becomes -1, so
    // firstRecord 0 > -1 and nothing is emitted. With no columns there is no valid index to emit
    // either.
    firstRecord = qMax(firstRecord, 0);
    lastRecord = qMin(lastRecord, m_store.rowCount() - 1);
    if (firstRecord > lastRecord || m_titles.isEmpty())
        return;
    emit dataChanged(index(firstRecord, 0), index(lastRecord, columnCount() - 1),
                     {Qt::BackgroundRole, Qt::ToolTipRole});
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_titles.value(section);
    // Vertical headers number records from 1, so section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void RecordGridModel::setColumnCount(int columns)
{
    // A fresh store with a zero length per column and the current record count replaces the old
    // one; the old cell text is not carried over.
    beginResetModel();
    m_titles.resize(columns);
    RecordStore fresh(QList<int>(columns, 0));
    fresh.setRowCount(m_store.rowCount());
    m_store.swap(fresh);
    endResetModel();
}

void RecordGridModel::setFieldLengths(const QList<int> &lengths)
{
    // The fresh store is filled before the reset begins. Only columns present in both the old
    // store and lengths are copied: 5 old columns and 3 lengths copy columns 0 to 2.
    RecordStore fresh(lengths);
    fresh.setRowCount(m_store.rowCount());
    for (int r = 0; r < m_store.rowCount(); ++r)
        for (int c = 0; c < lengths.size() && c < m_store.columnCount(); ++c)
            fresh.setCell(r, c, m_store.cell(r, c));
    beginResetModel();
    m_store.swap(fresh);
    endResetModel();
}

void RecordGridModel::setTitle(int column, const QString &title)
{
    // column must lie within the titles sized by setColumnCount, because QStringList::operator[]
    // does not grow the list.
    m_titles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void RecordGridModel::setRecordCount(int records)
{
    const int old = m_store.rowCount();
    // Growing announces rows old..records-1 as inserted, so going from 3 to 5 inserts rows 3 and
    // 4. Shrinking announces rows records..old-1 as removed.
    if (records > old) {
        beginInsertRows({}, old, records - 1);
        m_store.setRowCount(records);
        endInsertRows();
    } else if (records < old) {
        beginRemoveRows({}, records, old - 1);
        m_store.setRowCount(records);
        endRemoveRows();
        // squeeze is called only once every record is gone.
        if (records == 0)
            m_store.squeeze();
    }
}

void RecordGridModel::removeRecord(int record)
{
    beginRemoveRows({}, record, record);
    m_store.removeRow(record);
    endRemoveRows();
}

void RecordGridModel::insertRecord(int record)
{
    beginInsertRows({}, record, record);
    m_store.insertRow(record);
    endInsertRows();
}

void RecordGridModel::setCell(int record, int column, const QString &text)
{
    m_store.setCell(record, column, text);
    const QModelIndex i = index(record, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void RecordGridModel::replaceRecords(RecordStore &records)
{
    beginResetModel();
    // After the swap, records holds what the model showed before, and m_titles is left as it was.
    m_store.swap(records);
    endResetModel();
}
