#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <limits>
#include <vector>

namespace velmora {

// The records of one grid, compactly: a record whose cells all have their field's length and
// whose characters all have single-byte codes in code page 932 is kept as those bytes in a pool
// (one byte a character); any other row keeps its cells as strings. Row order lives in an index
// vector, so removing a row moves 4 bytes a row and copies no cell.
class RecordStore
{
  public:
    explicit RecordStore(QList<int> lengths = {});

    const QList<int> &lengths() const { return m_lengths; }
    int columnCount() const { return int(m_lengths.size()); }
    int recordLength() const { return m_recordLength; }

    int rowCount() const { return int(m_rows.size()); }
    // Grows with rows whose cells are all empty, or drops rows from the end.
    void setRowCount(int rows);
    // Makes room for this many rows of single-byte records without further allocation.
    void reserve(qsizetype rows);
    void removeRow(int row);
    // Inserts a row whose cells are all empty before row (rowCount() appends).
    void insertRow(int row);
    void clear();

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    QStringList cells(int row) const;
    // True when the cell holds exactly text; a compact row is compared without making a string.
    bool cellEquals(int row, int column, QStringView text) const;

    // Cuts a line into cells by the field lengths, unchanged and untrimmed; a short line gives
    // short or empty trailing cells.
    void setRecord(int row, QStringView line);
    void appendRecord(QStringView line);
    // Fast path: a line of exactly recordLength() bytes with no code-page-932 lead byte.
    void appendSingleByteRecord(const char *bytes);

    // The concatenation of the row's cells.
    QString recordText(int row) const;
    // Appends the row's record encoded in code page 932.
    void appendEncodedRecord(int row, QByteArray &out) const;

    // True when the row is held as single-byte code page 932 bytes in the pool.
    bool isCompactRow(int row) const { return m_rows[size_t(row)] >= 0; }
    // Bytes held for the rows, spare capacity included.
    qsizetype allocatedBytes() const;

    // Gives back memory of removed rows.
    void squeeze();
    void swap(RecordStore &other) noexcept;

  private:
    // A row whose cells are all empty, held without any storage.
    static constexpr qint32 EmptyRow = std::numeric_limits<qint32>::min();

    // Writes line (recordLength() characters) as single bytes into dst; false when a character
    // has no single-byte code, dst then holds a partial record.
    bool storeCompact(char *dst, QStringView line) const;
    // Moves an explicit row into the pool when every cell fits there.
    void tryCompact(int row);
    qint32 newSlot();
    qint32 newExplicit(QStringList cells);
    void release(qint32 ref);
    char *slotData(qint32 slot) { return m_pool.data() + qsizetype(slot) * m_recordLength; }
    const char *slotData(qint32 slot) const { return m_pool.constData() + qsizetype(slot) * m_recordLength; }

    QList<int> m_lengths;
    QList<int> m_offsets;
    int m_recordLength = 0;
    // >= 0: slot in m_pool; < 0: ~index into m_explicit.
    std::vector<qint32> m_rows;
    QByteArray m_pool;
    std::vector<QStringList> m_explicit;
    std::vector<qint32> m_freeExplicit;
    std::vector<qint32> m_freeSlots;
};

} // namespace velmora
