/*
 * Presents a RecordGridModel to views. It can show only the records whose result code is not "0",
 * and it can add a display-only result column after the fields. When filtered, m_rows lists the
 * shown record numbers in ascending order, and recordAt, viewRow and shownRange translate between
 * view rows and records with binary searches. When unfiltered, a view row and its record are the
 * same number. Each data, header, row and reset signal of the source is turned into the matching
 * signal here, with m_rows updated between the begin and end calls.
 */
#include "RecordViewModel.h"

#include "RecordGridModel.h"
#include "ResultCodes.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

RecordViewModel::RecordViewModel(RecordGridModel *source, QObject *parent)
    : QAbstractTableModel(parent), m_source(source)
{
    connect(source, &QAbstractItemModel::dataChanged, this, &RecordViewModel::sourceDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &RecordViewModel::sourceHeaderChanged);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &RecordViewModel::sourceRowsAboutToBeInserted);
    connect(source, &QAbstractItemModel::rowsInserted, this, &RecordViewModel::sourceRowsInserted);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &RecordViewModel::sourceRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &RecordViewModel::sourceRowsRemoved);
    // The source's reset is mirrored: m_rows is rebuilt from the new records after the source has
    // changed and before views query this model again.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
    });
}

int RecordViewModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtered ? int(m_rows.size()) : m_source->recordCount();
}

int RecordViewModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The result column sits one past the source's last field column.
    return m_source->columnCount() + (m_resultShown ? 1 : 0);
}

bool RecordViewModel::isResultColumn(int viewColumn) const
{
    return m_resultShown && viewColumn == m_source->columnCount();
}

QVariant RecordViewModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // record is the source row behind this view row. Field columns map one to one because the
    // result column comes after them.
    const int record = recordAt(index.row());
    if (isResultColumn(index.column())) {
        const QString code = m_source->cell(record, m_codeColumn);
        switch (role) {
        case Qt::DisplayRole:
            return velmora::resultCodeMeaning(code);
        case Qt::ForegroundRole:
            // Failed debits stand out; a debited record reads as plain text.
            return code == QLatin1String("0") ? QVariant() : QVariant(QBrush(QColor(0xB0, 0x10, 0x10)));
        default:
            return {};
        }
    }
    // On the code column, the meaning of the code replaces any tooltip the source's providers
    // would give.
    if (role == Qt::ToolTipRole && index.column() == m_codeColumn)
        return velmora::resultCodeMeaning(m_source->cell(record, m_codeColumn));
    return m_source->data(m_source->index(record, index.column()), role);
}

QVariant RecordViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Narrow columns cut their titles; the whole title is the section's tooltip and description.
    if (orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole))
        return isResultColumn(section) ? QStringLiteral("振替結果") : m_source->title(section);
    if (role != Qt::DisplayRole)
        return {};
    // The data record's line in the file: the header record is line 1.
    if (section < 0 || section >= rowCount())
        return {};
    return recordAt(section) + 2;
}

Qt::ItemFlags RecordViewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void RecordViewModel::setResultColumnShown(bool shown)
{
    // Nothing changes when the state is already as asked, and the column cannot appear unless a
    // result code column is set.
    if (shown == m_resultShown || (shown && m_codeColumn < 0))
        return;
    // The column is inserted or removed at index columnCount() of the source, the same position
    // isResultColumn tests.
    const int column = m_source->columnCount();
    if (shown) {
        beginInsertColumns({}, column, column);
        m_resultShown = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, column, column);
        m_resultShown = false;
        endRemoveColumns();
    }
}

bool RecordViewModel::hasFailedCode(int record) const
{
    // Any code the store does not find equal to "0" counts as failed.
    return !m_source->store().cellEquals(record, m_codeColumn, u"0");
}

void RecordViewModel::rebuild()
{
    m_rows.clear();
    if (!m_filtered) {
        // m_rows is not used while unfiltered, so its memory is released.
        m_rows.shrink_to_fit();
        return;
    }
    const int records = m_source->recordCount();
    // Scanning upward leaves m_rows sorted, which every lower_bound and upper_bound in this model
    // relies on.
    for (int r = 0; r < records; ++r)
        if (hasFailedCode(r))
            m_rows.push_back(r);
}

void RecordViewModel::setFailedOnly(bool on)
{
    // The filter cannot be switched on without a result code column, but switching it off always
    // goes through.
    if (on && m_codeColumn < 0)
        return;
    beginResetModel();
    m_filtered = on;
    rebuild();
    endResetModel();
}

int RecordViewModel::viewRow(int record) const
{
    if (!m_filtered)
        return record >= 0 && record < m_source->recordCount() ? record : -1;
    // With m_rows {2,5,9}, record 5 gives view row 1 and record 6 gives -1.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), record);
    return at != m_rows.end() && *at == record ? int(at - m_rows.begin()) : -1;
}

void RecordViewModel::reveal(int record)
{
    // Only a record that exists and is currently hidden by the filter is added.
    if (!m_filtered || record < 0 || record >= m_source->recordCount() || viewRow(record) >= 0)
        return;
    // The insertion point keeps m_rows sorted: revealing 5 in {2,9} gives position 1 and {2,5,9}.
    const int position = int(std::lower_bound(m_rows.begin(), m_rows.end(), record) - m_rows.begin());
    beginInsertRows({}, position, position);
    m_rows.insert(m_rows.begin() + position, record);
    endInsertRows();
}

std::pair<int, int> RecordViewModel::shownRange(int from, int to) const
{
    // Unfiltered, every record is shown, so the range is the records themselves, made half-open.
    if (!m_filtered)
        return {from, to + 1};
    // With m_rows {2,5,9}, records 3..9 give [1, 3), the view rows of records 5 and 9.
    const auto first = std::lower_bound(m_rows.begin(), m_rows.end(), from);
    const auto end = std::upper_bound(first, m_rows.end(), to);
    return {int(first - m_rows.begin()), int(end - m_rows.begin())};
}

void RecordViewModel::shiftRecords(size_t fromPosition, int by)
{
    // Records after an insert or removal change their numbers, so the entries from fromPosition on
    // are moved by the same count.
    for (size_t i = fromPosition; i < m_rows.size(); ++i)
        m_rows[i] += by;
}

void RecordViewModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                        const QList<int> &roles)
{
    // True only when the changed columns include a result code column that has been set.
    const bool codeChanged =
        m_codeColumn >= topLeft.column() && m_codeColumn <= bottomRight.column() && m_codeColumn >= 0;
    // A record that gets a failed code while the filter is on shows up; one that gets "0" stays
    // in view until the filter is set again, so no row vanishes under the user's hands.
    if (m_filtered && codeChanged)
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            if (hasFailedCode(r))
                reveal(r);
    const auto [first, end] = shownRange(topLeft.row(), bottomRight.row());
    if (first >= end)
        return;
    // When the code changed, the notice is extended to the result column so its text and colour
    // repaint.
    const int lastColumn = codeChanged && m_resultShown ? m_source->columnCount() : bottomRight.column();
    emit dataChanged(index(first, topLeft.column()), index(end - 1, lastColumn), roles);
}

void RecordViewModel::sourceHeaderChanged(Qt::Orientation orientation, int first, int last)
{
    if (orientation == Qt::Horizontal)
        emit headerDataChanged(orientation, first, last);
}

void RecordViewModel::sourceRowsAboutToBeInserted(const QModelIndex &, int first, int last)
{
    // Added records are shown, filter or not: the user sees what was added.
    const int position = m_filtered ? shownRange(first, first).first : first;
    // position is the number of shown records before first. With m_rows {2,5,9}, inserting records
    // 4..5 announces view rows 1..2.
    beginInsertRows({}, position, position + last - first);
}

void RecordViewModel::sourceRowsInserted(const QModelIndex &, int first, int last)
{
    if (m_filtered) {
        const int count = last - first + 1;
        const size_t position = size_t(shownRange(first, first).first);
        // Later entries are moved first so the new numbers stay in order: {2,5,9} becomes
        // {2,7,11}. Records 4 and 5 then go in at position 1, giving {2,4,5,7,11}.
        shiftRecords(position, count);
        m_rows.insert(m_rows.begin() + qsizetype(position), size_t(count), 0);
        for (int i = 0; i < count; ++i)
            m_rows[position + size_t(i)] = first + i;
    }
    endInsertRows();
    // The rows below now stand on other lines of the file.
    if (m_filtered && !m_rows.empty())
        emit headerDataChanged(Qt::Vertical, 0, int(m_rows.size()) - 1);
}

void RecordViewModel::sourceRowsAboutToBeRemoved(const QModelIndex &, int first, int last)
{
    // The view rows of the removed records are kept so that sourceRowsRemoved erases and ends
    // exactly the range announced here. Removing only hidden records announces nothing.
    std::tie(m_removeFirst, m_removeEnd) = shownRange(first, last);
    if (m_removeFirst < m_removeEnd)
        beginRemoveRows({}, m_removeFirst, m_removeEnd - 1);
}

void RecordViewModel::sourceRowsRemoved(const QModelIndex &, int first, int last)
{
    const bool removing = m_removeFirst < m_removeEnd;
    if (m_filtered) {
        // With m_rows {2,4,5,7,11} and records 4..5 removed, [1, 3) is erased, leaving {2,7,11},
        // and the shift by -2 gives {2,5,9}.
        m_rows.erase(m_rows.begin() + m_removeFirst, m_rows.begin() + m_removeEnd);
        shiftRecords(size_t(m_removeFirst), -(last - first + 1));
    }
    if (removing)
        endRemoveRows();
    // Emptied so that a later call does not reuse this range.
    m_removeFirst = m_removeEnd = 0;
    // The remaining filtered rows keep their places, but their file line numbers change, so all
    // vertical headers are refreshed.
    if (m_filtered && !m_rows.empty())
        emit headerDataChanged(Qt::Vertical, 0, int(m_rows.size()) - 1);
}
