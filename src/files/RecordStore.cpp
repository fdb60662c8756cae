/*
 * Each row is one qint32 reference in m_rows, and its value range picks where the cells live:
 * EmptyRow holds nothing, 0 to WideBase - 1 is a byte slot in m_pool, WideBase and up is a UTF-16
 * slot in m_widePool, and other negatives are ~index into m_explicit. Writes move a row between
 * these forms: setCell widens or narrows it, and tryCompact and tryNarrow move it back into a pool
 * when its cells allow. Freed slots go to free lists, except that the last slot of a pool is cut
 * off. squeeze renumbers every slot densely. reserve leaves m_reservedRows behind for newWideSlot,
 * and releaseSpareCapacity clears it.
 */
#include "RecordStore.h"

#include "Cp932.h"
#include "HugePages.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

// The single byte that stands for c in code page 932 and reads back as c, or -1.
inline int singleByteOf(char16_t c)
{
    // ASCII is its own code and needs no table.
    if (c < 0x80)
        return c;
    const int b = cp932::encodeSingle(c);
    // A byte is accepted only when it decodes back to the same character, so a lossy mapping
    // counts as having no code.
    return b >= 0 && cp932::decodeSingle(uchar(b)) == c ? b : -1;
}

// Writes the single-byte codes of n units into dst; false when a unit has none, dst then holds
// part of them.
bool toSingleBytes(char *dst, const char16_t *src, qsizetype n)
{
    // ASCII and half-width katakana, nearly every character of a record, map without a table and
    // without a branch, so that the loop vectorises; only the other characters take the table.
    unsigned others = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        const bool ascii = c < 0x80;
        // char16_t(c - 0xFF61) wraps to a large value below U+FF61, so one compare covers the
        // range U+FF61..U+FF9F (0x3F units). Any other non-ASCII unit sets others.
        others |= unsigned(!ascii) & unsigned(char16_t(c - 0xFF61) >= 0x3F);
        // Half-width katakana shift down: U+FF61 gives 0xA1 and U+FF71 gives 0xB1. Other units get
        // a meaningless byte here that the second pass overwrites, or the call returns false.
        dst[i] = char(ascii ? c : c - (0xFF61 - 0xA1));
    }
    if (others == 0)
        return true;
    // Only the units flagged above are revisited, through the table.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80 || char16_t(c - 0xFF61) < 0x3F)
            continue;
        const int b = singleByteOf(c);
        if (b < 0)
            return false;
        dst[i] = char(b);
    }
    return true;
}

// Pool bytes hold no lead bytes, so they decode one character a byte.
QString decodeSingleBytes(const char *bytes, qsizetype n)
{
    return cp932::decode(QByteArrayView(bytes, n));
}

QString wideText(const char16_t *units, qsizetype n)
{
    return QString(reinterpret_cast<const QChar *>(units), n);
}

} // namespace

// Offsets are running sums: lengths {3,5,2} give offsets {0,3,8} and recordLength 10.
RecordStore::RecordStore(QList<int> lengths) : m_lengths(std::move(lengths))
{
    m_offsets.reserve(m_lengths.size());
    for (const int length : std::as_const(m_lengths)) {
        m_offsets.append(m_recordLength);
        m_recordLength += length;
    }
}

void RecordStore::setRowCount(int rows)
{
    Q_ASSERT(rows >= 0);
    const size_t count = size_t(rows);
    // Dropped rows give their slots back before the vector shrinks. Added rows are EmptyRow and
    // take no storage.
    for (size_t i = count; i < m_rows.size(); ++i)
        release(m_rows[i]);
    m_rows.resize(count, EmptyRow);
}

void RecordStore::reserve(qsizetype rows)
{
    // Kept so that newWideSlot can size the wide pool for the rows still to come.
    m_reservedRows = rows;
    m_rows.reserve(size_t(rows));
    m_pool.reserve(rows * m_recordLength);
    adviseHugePages(m_pool.constData(), m_pool.capacity());
}

void RecordStore::removeRow(int row)
{
    Q_ASSERT(row >= 0 && row < rowCount());
    // Only the 4-byte references after row move; the slots stay where they are.
    release(m_rows[size_t(row)]);
    m_rows.erase(m_rows.begin() + row);
}

void RecordStore::insertRow(int row)
{
    Q_ASSERT(row >= 0 && row <= rowCount());
    m_rows.insert(m_rows.begin() + row, EmptyRow);
}

void RecordStore::clear()
{
    // The lengths are kept, but every buffer, free list and the reservation go with the
    // swapped-out store.
    RecordStore empty(m_lengths);
    swap(empty);
}

QString RecordStore::cell(int row, int column) const
{
    Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < columnCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return QString();
    // ~ maps -1 to index 0 and -2 to index 1.
    if (ref < 0)
        return m_explicit[size_t(~ref)].at(column);
    if (ref >= WideBase)
        return wideText(wideData(ref) + m_offsets[column], m_lengths[column]);
    return decodeSingleBytes(slotData(ref) + m_offsets[column], m_lengths[column]);
}

bool RecordStore::cellEquals(int row, int column, QStringView text) const
{
    Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < columnCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return text.isEmpty();
    if (ref < 0)
        return m_explicit[size_t(~ref)].at(column) == text;
    // Every cell of a pooled row is exactly its field's length, so a length mismatch cannot be
    // equal.
    if (text.size() != m_lengths[column])
        return false;
    if (ref >= WideBase)
        return QStringView(wideData(ref) + m_offsets[column], m_lengths[column]) == text;
    const char *bytes = slotData(ref) + m_offsets[column];
    // Each byte is decoded and compared without building a QString.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (cp932::decodeSingle(static_cast<unsigned char>(bytes[i])) != text[i].unicode())
            return false;
    return true;
}

QStringList RecordStore::cells(int row) const
{
    Q_ASSERT(row >= 0 && row < rowCount());
    const qint32 ref = m_rows[size_t(row)];
    // This holds columnCount() empty strings.
    if (ref == EmptyRow)
        return QStringList(columnCount());
    if (ref < 0)
        return m_explicit[size_t(~ref)];
    QStringList result;
    result.reserve(columnCount());
    if (ref >= WideBase) {
        const char16_t *units = wideData(ref);
        for (int c = 0; c < columnCount(); ++c)
            result.append(wideText(units + m_offsets[c], m_lengths[c]));
        return result;
    }
    const char *bytes = slotData(ref);
    for (int c = 0; c < columnCount(); ++c)
        result.append(decodeSingleBytes(bytes + m_offsets[c], m_lengths[c]));
    return result;
}

void RecordStore::setCell(int row, int column, const QString &text)
{
    Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < columnCount());
    qint32 &ref = m_rows[size_t(row)];
    const bool fits = text.size() == m_lengths[column];
    const size_t units = size_t(text.size()) * sizeof(char16_t);
    // Converting into a temporary keeps the slot unchanged when toSingleBytes fails, since it may
    // have written part of the bytes.
    if (ref >= 0 && ref < WideBase && fits) {
        QVarLengthArray<char, 128> bytes(text.size());
        if (toSingleBytes(bytes.data(), QStringView(text).utf16(), text.size())) {
            std::memcpy(slotData(ref) + m_offsets[column], bytes.constData(), size_t(bytes.size()));
            return;
        }
        // A character without a single-byte code makes the record wide.
        const qint32 wide = newWideSlot();
        // newWideSlot grows only m_widePool, so slotData(ref) still points at the old bytes. The
        // whole record is decoded, then the new column overwrites its part.
        cp932::decodeInto(QByteArrayView(slotData(ref), m_recordLength), wideData(wide));
        std::memcpy(wideData(wide) + m_offsets[column], text.utf16(), units);
        release(ref);
        ref = wide;
        return;
    }
    if (ref >= WideBase && fits) {
        std::memcpy(wideData(ref) + m_offsets[column], text.utf16(), units);
        // The new text may have removed the last character without a single-byte code.
        tryNarrow(row);
        return;
    }
    if (ref >= 0) {
        // The cells are read before the slot is released. A cell of another length leaves the
        // pools.
        QStringList values = cells(row);
        values[column] = text;
        release(ref);
        ref = newExplicit(std::move(values));
        return;
    }
    if (ref == EmptyRow)
        ref = newExplicit(QStringList(columnCount()));
    m_explicit[size_t(~ref)][column] = text;
    tryCompact(row);
}

void RecordStore::setRecord(int row, QStringView line)
{
    Q_ASSERT(row >= 0 && row < rowCount());
    // Any earlier storage of the row is given back first.
    release(m_rows[size_t(row)]);
    m_rows[size_t(row)] = EmptyRow;
    // Slots require recordLength > 0, since newSlot divides by it.
    if (m_recordLength > 0 && line.size() == m_recordLength) {
        m_rows[size_t(row)] = storeRecord(line);
        return;
    }
    QStringList values;
    values.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values.append(line.mid(qMin(qsizetype(m_offsets[c]), line.size()), m_lengths[c]).toString());
    m_rows[size_t(row)] = newExplicit(std::move(values));
}

void RecordStore::appendRecord(QStringView line)
{
    // The placeholder makes setRecord's release a no-op.
    m_rows.push_back(EmptyRow);
    setRecord(rowCount() - 1, line);
}

void RecordStore::appendSingleByteRecord(const char *bytes)
{
    Q_ASSERT(m_recordLength > 0);
    if (m_freeSlots.empty()) {
        // With no free slot, the next slot is at the end of the pool, and appending the bytes both
        // grows the pool and fills the slot.
        const qint32 slot = qint32(m_pool.size() / m_recordLength);
        Q_ASSERT(slot < WideBase);
        m_pool.append(bytes, m_recordLength);
        m_rows.push_back(slot);
        return;
    }
    const qint32 slot = newSlot();
    std::memcpy(slotData(slot), bytes, size_t(m_recordLength));
    m_rows.push_back(slot);
}

void RecordStore::appendWideRecord(const char16_t *units)
{
    Q_ASSERT(m_recordLength > 0);
#ifndef QT_NO_DEBUG
    // In debug builds this checks the caller's promise that the units cannot be narrowed, so wide
    // rows stay ones that need UTF-16.
    QVarLengthArray<char, 128> bytes(m_recordLength);
    Q_ASSERT(!toSingleBytes(bytes.data(), units, m_recordLength));
#endif
    // The row is pushed before newWideSlot, whose first reservation counts this row through
    // rowCount(). With 100 reserved and this as row 40, it reserves 61 slots.
    m_rows.push_back(EmptyRow);
    const qint32 ref = newWideSlot();
    std::memcpy(wideData(ref), units, size_t(m_recordLength) * sizeof(char16_t));
    m_rows.back() = ref;
}

QString RecordStore::recordText(int row) const
{
    Q_ASSERT(row >= 0 && row < rowCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return QString();
    // Explicit cells may be of any length, so the joined text need not be recordLength long.
    if (ref < 0)
        return m_explicit[size_t(~ref)].join(QString());
    if (ref >= WideBase)
        return wideText(wideData(ref), m_recordLength);
    return decodeSingleBytes(slotData(ref), m_recordLength);
}

void RecordStore::appendEncodedRecord(int row, QByteArray &out) const
{
    Q_ASSERT(row >= 0 && row < rowCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return;
    if (ref >= WideBase) {
        cp932::encodeAppend(QStringView(wideData(ref), m_recordLength), out);
        return;
    }
    if (ref >= 0) {
        // Pool bytes are already code page 932.
        out.append(slotData(ref), m_recordLength);
        return;
    }
    for (const QString &value : m_explicit[size_t(~ref)])
        cp932::encodeAppend(value, out);
}

qsizetype RecordStore::allocatedBytes() const
{
    // Capacities, not sizes, are summed, so free-list holes and spare room count too.
    qsizetype bytes = m_pool.capacity() + m_widePool.capacity() * qsizetype(sizeof(QChar)) +
                      qsizetype(m_rows.capacity() * sizeof(qint32)) +
                      qsizetype(m_freeSlots.capacity() * sizeof(qint32)) +
                      qsizetype(m_freeWide.capacity() * sizeof(qint32)) +
                      qsizetype(m_freeExplicit.capacity() * sizeof(qint32)) +
                      qsizetype(m_explicit.capacity() * sizeof(QStringList));
    for (const QStringList &values : m_explicit) {
        bytes += values.capacity() * qsizetype(sizeof(QString));
        for (const QString &value : values)
            bytes += value.capacity() * qsizetype(sizeof(QChar));
    }
    return bytes;
}

void RecordStore::squeeze()
{
    // Counting first lets each new buffer be reserved to its exact size.
    qsizetype compactRows = 0;
    qsizetype wideRows = 0;
    qsizetype explicitRows = 0;
    for (const qint32 ref : m_rows) {
        if (ref >= WideBase)
            ++wideRows;
        else if (ref >= 0)
            ++compactRows;
        else if (ref != EmptyRow)
            ++explicitRows;
    }
    QByteArray pool;
    pool.reserve(compactRows * m_recordLength);
    QString widePool;
    widePool.reserve(wideRows * m_recordLength);
    std::vector<QStringList> explicitCells;
    explicitCells.reserve(size_t(explicitRows));
    // Rows are walked in order, so slots are renumbered by row and the holes in the free lists
    // disappear.
    for (qint32 &ref : m_rows) {
        if (ref >= WideBase) {
            const qint32 slot = WideBase + qint32(widePool.size() / m_recordLength);
            widePool.append(reinterpret_cast<const QChar *>(wideData(ref)), m_recordLength);
            ref = slot;
        } else if (ref >= 0) {
            const qint32 slot = qint32(pool.size() / m_recordLength);
            pool.append(slotData(ref), m_recordLength);
            ref = slot;
        } else if (ref != EmptyRow) {
            explicitCells.push_back(std::move(m_explicit[size_t(~ref)]));
            ref = ~qint32(explicitCells.size() - 1);
        }
    }
    m_pool = std::move(pool);
    m_widePool = std::move(widePool);
    m_explicit = std::move(explicitCells);
    m_rows.shrink_to_fit();
    // Swapping with an empty vector frees the capacity; after the rebuild no slot is free.
    std::vector<qint32>().swap(m_freeSlots);
    std::vector<qint32>().swap(m_freeWide);
    std::vector<qint32>().swap(m_freeExplicit);
}

void RecordStore::releaseSpareCapacity()
{
    // Large buffers shrink in place.
    m_pool.squeeze();
    m_widePool.squeeze();
    // Later wide records then no longer reserve room for rows announced earlier.
    m_reservedRows = 0;
}

void RecordStore::swap(RecordStore &other) noexcept
{
    m_lengths.swap(other.m_lengths);
    m_offsets.swap(other.m_offsets);
    std::swap(m_recordLength, other.m_recordLength);
    m_rows.swap(other.m_rows);
    m_pool.swap(other.m_pool);
    m_widePool.swap(other.m_widePool);
    m_explicit.swap(other.m_explicit);
    m_freeExplicit.swap(other.m_freeExplicit);
    m_freeSlots.swap(other.m_freeSlots);
    m_freeWide.swap(other.m_freeWide);
    std::swap(m_reservedRows, other.m_reservedRows);
}

qint32 RecordStore::storeRecord(QStringView line)
{
    Q_ASSERT(m_recordLength > 0 && line.size() == m_recordLength);
    const qint32 slot = newSlot();
    // The narrow form is tried first. On failure the slot goes back, and since a new slot is the
    // pool's last, it is cut off again.
    if (toSingleBytes(slotData(slot), line.utf16(), m_recordLength))
        return slot;
    release(slot);
    const qint32 wide = newWideSlot();
    std::memcpy(wideData(wide), line.utf16(), size_t(m_recordLength) * sizeof(char16_t));
    return wide;
}

void RecordStore::tryCompact(int row)
{
    qint32 &ref = m_rows[size_t(row)];
    Q_ASSERT(ref < 0 && ref != EmptyRow);
    const QStringList &values = m_explicit[size_t(~ref)];
    // A store of zero-length records has no slots.
    if (m_recordLength == 0)
        return;
    for (int c = 0; c < columnCount(); ++c) {
        if (values.at(c).size() != m_lengths[c])
            return;
    }
    QVarLengthArray<char16_t, 128> line(m_recordLength);
    for (int c = 0; c < columnCount(); ++c)
        std::memcpy(line.data() + m_offsets[c], values.at(c).constData(),
                    size_t(m_lengths[c]) * sizeof(char16_t));
    // The record is stored before the explicit entry is released, because values refers to that
    // entry and release empties it.
    const qint32 stored = storeRecord(QStringView(line.constData(), m_recordLength));
    release(ref);
    ref = stored;
}

void RecordStore::tryNarrow(int row)
{
    qint32 &ref = m_rows[size_t(row)];
    Q_ASSERT(ref >= WideBase);
    const qint32 slot = newSlot();
    // toSingleBytes may have written part of the slot, but the slot is discarded then.
    if (!toSingleBytes(slotData(slot), wideData(ref), m_recordLength)) {
        release(slot);
        return;
    }
    release(ref);
    ref = slot;
}

qint32 RecordStore::newSlot()
{
    if (!m_freeSlots.empty()) {
        const qint32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    const qint32 slot = qint32(m_pool.size() / m_recordLength);
    // Staying below WideBase keeps byte references apart from wide ones.
    Q_ASSERT(slot < WideBase);
    m_pool.resize(m_pool.size() + m_recordLength);
    return slot;
}

qint32 RecordStore::newWideSlot()
{
    if (!m_freeWide.empty()) {
        const qint32 ref = m_freeWide.back();
        m_freeWide.pop_back();
        return ref;
    }
    // The pool is reserved only once per load, when reserve() announced rows and no wide capacity
    // exists yet.
    if (m_widePool.capacity() == 0 && m_reservedRows > 0) {
        // The first wide record of a load: the rows still to come are likely wide too.
        m_widePool.reserve(std::max<qsizetype>(m_reservedRows - rowCount() + 1, 1) * m_recordLength);
        adviseHugePages(m_widePool.constData(), m_widePool.capacity() * qsizetype(sizeof(QChar)));
    }
    const qsizetype slot = m_widePool.size() / m_recordLength;
    // WideBase + slot must still fit in qint32.
    Q_ASSERT(slot < std::numeric_limits<qint32>::max() - WideBase);
    m_widePool.resize(m_widePool.size() + m_recordLength);
    return WideBase + qint32(slot);
}

qint32 RecordStore::newExplicit(QStringList cells)
{
    if (!m_freeExplicit.empty()) {
        const qint32 index = m_freeExplicit.back();
        m_freeExplicit.pop_back();
        // A freed index is reused, so m_explicit grows only when none is free.
        m_explicit[size_t(index)] = std::move(cells);
        return ~index;
    }
    m_explicit.push_back(std::move(cells));
    return ~qint32(m_explicit.size() - 1);
}

void RecordStore::release(qint32 ref)
{
    if (ref == EmptyRow)
        return;
    if (ref < 0) {
        // The list is emptied to free its strings; the index stays until it is reused.
        m_explicit[size_t(~ref)] = QStringList();
        m_freeExplicit.push_back(~ref);
        return;
    }
    if (ref >= WideBase) {
        // As in the single-byte pool, the last slot is cut off rather than kept for reuse.
        const qsizetype start = qsizetype(ref - WideBase) * m_recordLength;
        // With recordLength 120 and a wide pool of 360 units, releasing the third slot gives start
        // 240, and 240 + 120 = 360 cuts the pool to 240.
        if (start + m_recordLength == m_widePool.size())
            m_widePool.truncate(start);
        else
            m_freeWide.push_back(ref);
        return;
    }
    // The last slot of the pool is cut off rather than kept for reuse.
    if ((qsizetype(ref) + 1) * m_recordLength == m_pool.size())
        m_pool.truncate(m_pool.size() - m_recordLength);
    else
        m_freeSlots.push_back(ref);
}

} // namespace velmora
