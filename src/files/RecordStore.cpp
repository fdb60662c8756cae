#include "RecordStore.h"

#include "Cp932.h"
#include "HugePages.h"

#include <QVarLengthArray>

#include <cstring>
#include <utility>

namespace velmora {

namespace {

// The single byte that stands for c in code page 932 and reads back as c, or -1.
inline int singleByteOf(char16_t c)
{
    if (c < 0x80)
        return c;
    const int b = cp932::encodeSingle(c);
    return b >= 0 && cp932::decodeSingle(uchar(b)) == c ? b : -1;
}

// Pool bytes hold no lead bytes, so they decode one character a byte.
QString decodeSingleBytes(const char *bytes, qsizetype n)
{
    return cp932::decode(QByteArrayView(bytes, n));
}

} // namespace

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
    for (size_t i = count; i < m_rows.size(); ++i)
        release(m_rows[i]);
    m_rows.resize(count, EmptyRow);
}

void RecordStore::reserve(qsizetype rows)
{
    m_rows.reserve(size_t(rows));
    m_pool.reserve(rows * m_recordLength);
    adviseHugePages(m_pool.constData(), m_pool.capacity());
}

void RecordStore::removeRow(int row)
{
    Q_ASSERT(row >= 0 && row < rowCount());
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
    RecordStore empty(m_lengths);
    swap(empty);
}

QString RecordStore::cell(int row, int column) const
{
    Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < columnCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return QString();
    if (ref < 0)
        return m_explicit[size_t(~ref)].at(column);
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
    if (text.size() != m_lengths[column])
        return false;
    const char *bytes = slotData(ref) + m_offsets[column];
    for (qsizetype i = 0; i < text.size(); ++i)
        if (cp932::decodeSingle(static_cast<unsigned char>(bytes[i])) != text[i].unicode())
            return false;
    return true;
}

QStringList RecordStore::cells(int row) const
{
    Q_ASSERT(row >= 0 && row < rowCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return QStringList(columnCount());
    if (ref < 0)
        return m_explicit[size_t(~ref)];
    QStringList result;
    result.reserve(columnCount());
    const char *bytes = slotData(ref);
    for (int c = 0; c < columnCount(); ++c)
        result.append(decodeSingleBytes(bytes + m_offsets[c], m_lengths[c]));
    return result;
}

void RecordStore::setCell(int row, int column, const QString &text)
{
    Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < columnCount());
    qint32 &ref = m_rows[size_t(row)];
    if (ref >= 0) {
        if (text.size() == m_lengths[column]) {
            QVarLengthArray<char, 128> bytes(text.size());
            if (storeCompact(bytes.data(), text)) {
                std::memcpy(slotData(ref) + m_offsets[column], bytes.constData(), size_t(bytes.size()));
                return;
            }
        }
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
    release(m_rows[size_t(row)]);
    m_rows[size_t(row)] = EmptyRow;
    if (m_recordLength > 0 && line.size() == m_recordLength) {
        const qint32 slot = newSlot();
        if (storeCompact(slotData(slot), line)) {
            m_rows[size_t(row)] = slot;
            return;
        }
        release(slot);
    }
    QStringList values;
    values.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values.append(line.mid(qMin(qsizetype(m_offsets[c]), line.size()), m_lengths[c]).toString());
    m_rows[size_t(row)] = newExplicit(std::move(values));
}

void RecordStore::appendRecord(QStringView line)
{
    m_rows.push_back(EmptyRow);
    setRecord(rowCount() - 1, line);
}

void RecordStore::appendSingleByteRecord(const char *bytes)
{
    Q_ASSERT(m_recordLength > 0);
    if (m_freeSlots.empty()) {
        const qint32 slot = qint32(m_pool.size() / m_recordLength);
        m_pool.append(bytes, m_recordLength);
        m_rows.push_back(slot);
        return;
    }
    const qint32 slot = newSlot();
    std::memcpy(slotData(slot), bytes, size_t(m_recordLength));
    m_rows.push_back(slot);
}

QString RecordStore::recordText(int row) const
{
    Q_ASSERT(row >= 0 && row < rowCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return QString();
    if (ref < 0)
        return m_explicit[size_t(~ref)].join(QString());
    return decodeSingleBytes(slotData(ref), m_recordLength);
}

void RecordStore::appendEncodedRecord(int row, QByteArray &out) const
{
    Q_ASSERT(row >= 0 && row < rowCount());
    const qint32 ref = m_rows[size_t(row)];
    if (ref == EmptyRow)
        return;
    if (ref >= 0) {
        out.append(slotData(ref), m_recordLength);
        return;
    }
    for (const QString &value : m_explicit[size_t(~ref)])
        cp932::encodeAppend(value, out);
}

qsizetype RecordStore::allocatedBytes() const
{
    qsizetype bytes = m_pool.capacity() + qsizetype(m_rows.capacity() * sizeof(qint32)) +
                      qsizetype(m_freeSlots.capacity() * sizeof(qint32)) +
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
    QByteArray pool;
    qsizetype compactRows = 0;
    qsizetype explicitRows = 0;
    for (const qint32 ref : m_rows) {
        if (ref >= 0)
            ++compactRows;
        else if (ref != EmptyRow)
            ++explicitRows;
    }
    pool.reserve(compactRows * m_recordLength);
    std::vector<QStringList> explicitCells;
    explicitCells.reserve(size_t(explicitRows));
    for (qint32 &ref : m_rows) {
        if (ref >= 0) {
            const qint32 slot = qint32(pool.size() / m_recordLength);
            pool.append(slotData(ref), m_recordLength);
            ref = slot;
        } else if (ref != EmptyRow) {
            explicitCells.push_back(std::move(m_explicit[size_t(~ref)]));
            ref = ~qint32(explicitCells.size() - 1);
        }
    }
    m_pool = std::move(pool);
    m_explicit = std::move(explicitCells);
    m_rows.shrink_to_fit();
    std::vector<qint32>().swap(m_freeSlots);
    std::vector<qint32>().swap(m_freeExplicit);
}

void RecordStore::swap(RecordStore &other) noexcept
{
    m_lengths.swap(other.m_lengths);
    m_offsets.swap(other.m_offsets);
    std::swap(m_recordLength, other.m_recordLength);
    m_rows.swap(other.m_rows);
    m_pool.swap(other.m_pool);
    m_explicit.swap(other.m_explicit);
    m_freeExplicit.swap(other.m_freeExplicit);
    m_freeSlots.swap(other.m_freeSlots);
}

bool RecordStore::storeCompact(char *dst, QStringView line) const
{
    for (const QChar c : line) {
        const int b = singleByteOf(c.unicode());
        if (b < 0)
            return false;
        *dst++ = char(b);
    }
    return true;
}

void RecordStore::tryCompact(int row)
{
    qint32 &ref = m_rows[size_t(row)];
    Q_ASSERT(ref < 0 && ref != EmptyRow);
    const QStringList &values = m_explicit[size_t(~ref)];
    if (m_recordLength == 0)
        return;
    for (int c = 0; c < columnCount(); ++c) {
        if (values.at(c).size() != m_lengths[c])
            return;
    }
    const qint32 slot = newSlot();
    char *dst = slotData(slot);
    for (int c = 0; c < columnCount(); ++c) {
        if (!storeCompact(dst + m_offsets[c], values.at(c))) {
            release(slot);
            return;
        }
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
    m_pool.resize(m_pool.size() + m_recordLength);
    return slot;
}

qint32 RecordStore::newExplicit(QStringList cells)
{
    if (!m_freeExplicit.empty()) {
        const qint32 index = m_freeExplicit.back();
        m_freeExplicit.pop_back();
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
        m_explicit[size_t(~ref)] = QStringList();
        m_freeExplicit.push_back(~ref);
        return;
    }
    // The last slot of the pool is cut off rather than kept for reuse.
    if ((qsizetype(ref) + 1) * m_recordLength == m_pool.size())
        m_pool.truncate(m_pool.size() - m_recordLength);
    else
        m_freeSlots.push_back(ref);
}

} // namespace velmora
