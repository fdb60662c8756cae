#include "EncodedRow.h"

#include "Cp932.h"

namespace velmora {

EncodedRow::EncodedRow(const RecordStore &store, CsvEncoding encoding, bool trim)
    : m_store(store), m_encoding(encoding), m_trim(trim),
      m_lengths(store.lengths().begin(), store.lengths().end()), m_begin(size_t(store.columnCount())),
      m_end(size_t(store.columnCount()))
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray utf8 = QString(QChar(cp932::decodeSingle(uchar(b)))).toUtf8();
        m_utf8[size_t(b)][0] = char(utf8.size());
        for (qsizetype i = 0; i < utf8.size() && i < 3; ++i)
            m_utf8[size_t(b)][size_t(i) + 1] = utf8.at(i);
    }
    m_bytes.reserve(4 * 1024);
}

void EncodedRow::endCell(int column)
{
    qsizetype end = m_bytes.size();
    if (m_trim) {
        while (end > m_begin[size_t(column)] && m_bytes.at(end - 1) == ' ')
            --end;
        m_bytes.truncate(end);
    }
    m_end[size_t(column)] = end;
    m_bytes.append('\0');
}

void EncodedRow::load(int row)
{
    m_bytes.resize(0);
    const int columns = m_store.columnCount();
    if (m_store.isCompactRow(row)) {
        // One code-page byte a character, every cell at its field's length.
        m_raw.resize(0);
        m_store.appendEncodedRecord(row, m_raw);
        const auto *p = reinterpret_cast<const uchar *>(m_raw.constData());
        for (int c = 0; c < columns; ++c) {
            m_begin[size_t(c)] = m_bytes.size();
            const int length = m_lengths[size_t(c)];
            if (m_encoding == CsvEncoding::ShiftJis) {
                m_bytes.append(reinterpret_cast<const char *>(p), length);
            } else {
                for (int i = 0; i < length; ++i) {
                    const std::array<char, 4> &u = m_utf8[p[i]];
                    m_bytes.append(u.data() + 1, u[0]);
                }
            }
            p += length;
            endCell(c);
        }
        return;
    }
    const QStringList cells = m_store.cells(row);
    for (int c = 0; c < columns; ++c) {
        m_begin[size_t(c)] = m_bytes.size();
        if (m_encoding == CsvEncoding::ShiftJis)
            cp932::encodeAppend(cells.at(c), m_bytes);
        else
            m_bytes.append(cells.at(c).toUtf8());
        endCell(c);
    }
}

} // namespace velmora
