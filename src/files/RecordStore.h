#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <limits>
#include <vector>

namespace velmora {

// The records of one grid, compactly. A record whose cells all have their field's length is kept
// in a pool of fixed-size slots: as single-byte code page 932 bytes (one byte a character) when
// every character has such a code, else as UTF-16 code units in a second pool. Only a row with a
// cell of another length keeps its cells as strings. Row order lives in an index vector, so
// removing a row moves 4 bytes a row and copies no cell.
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
    // Makes room for this many rows of single-byte records without further allocation; the pool of
    // wide records is sized for the rest of them when its first record arrives.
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
    // Fast path: recordLength() units of which at least one has no single-byte code, as every
    // line of code page 932 with a double-byte character decodes.
    void appendWideRecord(const char16_t *units);

    // The concatenation of the row's cells.
    QString recordText(int row) const;
    // Appends the row's record encoded in code page 932.
    void appendEncodedRecord(int row, QByteArray &out) const;

    // True when the row is held as single-byte code page 932 bytes in the pool.
    bool isCompactRow(int row) const
    {
        const qint32 ref = m_rows[size_t(row)];
        return ref >= 0 && ref < WideBase;
    }
    // True when the row is held as UTF-16 code units in the pool of wide records.
    bool isWideRow(int row) const { return m_rows[size_t(row)] >= WideBase; }
    // The recordLength() code page 932 bytes of a compact row, one a character, without decoding
    // (readers that scan every record use it); nullptr for any other row.
    const char *singleByteRecord(int row) const
    {
        const qint32 ref = m_rows[size_t(row)];
        return ref >= 0 && ref < WideBase ? slotData(ref) : nullptr;
    }
    // The recordLength() UTF-16 code units of a wide row, in place; nullptr for any other row.
    const char16_t *wideRecord(int row) const
    {
        const qint32 ref = m_rows[size_t(row)];
        return ref >= WideBase ? wideData(ref) : nullptr;
    }
    // Bytes held for the rows, spare capacity included.
    qsizetype allocatedBytes() const;

    // Gives back memory of removed rows.
    void squeeze();
    // Gives back the pools' capacity beyond their slots, without moving any row, and ends what
    // reserve() announced.
    void releaseSpareCapacity();
    void swap(RecordStore &other) noexcept;

  private:
    // A row whose cells are all empty, held without any storage.
    static constexpr qint32 EmptyRow = std::numeric_limits<qint32>::min();
    // References from here up are slots of the wide pool.
    static constexpr qint32 WideBase = qint32(1) << 30;

    // Stores a line of recordLength() units in a new slot of either pool; returns its reference.
    qint32 storeRecord(QStringView line);
    // Moves an explicit row into a pool when every cell has its field's length.
    void tryCompact(int row);
    // Moves a wide row into the single-byte pool when every character has a single-byte code.
    void tryNarrow(int row);
    qint32 newSlot();
    qint32 newWideSlot();
    qint32 newExplicit(QStringList cells);
    void release(qint32 ref);
    char *slotData(qint32 slot) { return m_pool.data() + qsizetype(slot) * m_recordLength; }
    const char *slotData(qint32 slot) const { return m_pool.constData() + qsizetype(slot) * m_recordLength; }
    char16_t *wideData(qint32 ref)
    {
        return reinterpret_cast<char16_t *>(m_widePool.data()) + qsizetype(ref - WideBase) * m_recordLength;
    }
    const char16_t *wideData(qint32 ref) const
    {
        return reinterpret_cast<const char16_t *>(m_widePool.constData()) +
               qsizetype(ref - WideBase) * m_recordLength;
    }

    QList<int> m_lengths;
    QList<int> m_offsets;
    int m_recordLength = 0;
    // 0 .. WideBase - 1: slot in m_pool; WideBase and up: WideBase + slot in m_widePool;
    // < 0: ~index into m_explicit.
    std::vector<qint32> m_rows;
    QByteArray m_pool;
    // UTF-16 code units, recordLength() a slot.
    QString m_widePool;
    std::vector<QStringList> m_explicit;
    std::vector<qint32> m_freeExplicit;
    std::vector<qint32> m_freeSlots;
    std::vector<qint32> m_freeWide; // references, not slot numbers
    // Rows announced by reserve(), for sizing the wide pool.
    qsizetype m_reservedRows = 0;
};

} // namespace velmora
