/*
 * Applies each change to the grids, then emits a signal for it, so listeners always see a grid
 * that already holds the change. Writes that would store equal text emit nothing. A depth counter
 * makes nested beginStep/endStep pairs emit stepBegun and stepEnded only once, around the
 * outermost pair.
 */
#include "RecordDocument.h"

#include "RecordStore.h"
#include "StringGridX.h"

#include <algorithm>
#include <array>

RecordDocument::RecordDocument(TStringGridX *header, TStringGridX *data, TStringGridX *trailer,
                               TStringGridX *end, QObject *parent)
    : QObject(parent), m_header(header), m_data(data), m_trailer(trailer), m_end(end)
{
}

TStringGridX *RecordDocument::grid(int index) const
{
    const std::array<TStringGridX *, 4> grids{m_header, m_data, m_trailer, m_end};
    // at() throws std::out_of_range for an index outside 0 to 3 instead of reading past the array.
    return grids.at(size_t(index));
}

int RecordDocument::indexOf(const TStringGridX *grid) const
{
    const std::array<const TStringGridX *, 4> grids{m_header, m_data, m_trailer, m_end};
    const auto found = std::find(grids.begin(), grids.end(), grid);
    // A grid not among the four fails the assertion; with assertions off, the result is 4.
    Q_ASSERT(found != grids.end());
    return int(found - grids.begin());
}

void RecordDocument::setCell(TStringGridX *grid, int column, int row, const QString &text)
{
    const QString old = grid->Cells(column, row);
    if (old == text)
        return;
    grid->SetCells(column, row, text);
    emit cellChanged(grid, column, row, old, text);
}

void RecordDocument::reportCell(TStringGridX *grid, int column, int row, const QString &oldText,
                                const QString &newText)
{
    if (oldText != newText)
        emit cellChanged(grid, column, row, oldText, newText);
}

void RecordDocument::insertRecord(TStringGridX *grid, int row, const QStringList &cells)
{
    grid->InsertRow(row);
    for (int c = 0; c < cells.size(); ++c)
        grid->SetCells(c, row, cells.at(c));
    emit recordInserted(grid, row);
}

void RecordDocument::removeRecord(TStringGridX *grid, int row)
{
    // The cells are read before DeleteRow so that the signal carries what the record held and
    // listeners can put it back.
    QStringList cells;
    cells.reserve(grid->ColCount());
    for (int c = 0; c < grid->ColCount(); ++c)
        cells.append(grid->Cells(c, row));
    grid->DeleteRow(row);
    emit recordRemoved(grid, row, cells);
}

void RecordDocument::replaceRecords(TStringGridX *grid, velmora::RecordStore &records)
{
    grid->ReplaceRecords(records);
    emit recordsReplaced(grid, records);
}

void RecordDocument::reportReset()
{
    emit documentReset();
}

void RecordDocument::beginStep(const QString &name)
{
    // The post-increment makes only the step from depth 0 to 1 emit; a step begun inside another
    // adds nothing of its own.
    if (m_stepDepth++ == 0)
        emit stepBegun(name);
}

void RecordDocument::endStep()
{
    Q_ASSERT(m_stepDepth > 0);
    if (--m_stepDepth == 0)
        emit stepEnded();
}
