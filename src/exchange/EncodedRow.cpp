/*
 * Turns one row of a record store into encoded bytes, either as a CSV line or for access cell by
 * cell through cell() and cString(). Some rows are held compact, one code-page byte a character,
 * and are converted byte by byte. For Shift_JIS these bytes are copied as they are; for UTF-8 they
 * are mapped through a 256-entry table built once in the constructor. Other rows go through their
 * QString cells and the code-page or UTF-8 encoder, with trimming done on the encoded bytes.
 */
#include "EncodedRow.h"

#include "Cp932.h"

namespace velmora {

EncodedRow::EncodedRow(const RecordStore &store, CsvEncoding encoding, bool trim)
    : m_store(store), m_encoding(encoding), m_trim(trim),
      m_lengths(store.lengths().begin(), store.lengths().end()), m_begin(size_t(store.columnCount())),
      m_end(size_t(store.columnCount()))
{
    // Only entries from 0x80 up are ever read, since encodeCompact copies lower bytes itself. A
    // character from U+0800 up needs three UTF-8 bytes, the most an entry holds.
    for (int b = 0; b < 256; ++b) {
        const QByteArray utf8 = QString(QChar(cp932::decodeSingle(uchar(b)))).toUtf8();
        m_utf8[size_t(b)][0] = char(utf8.size());
        for (qsizetype i = 0; i < utf8.size() && i < 3; ++i)
            m_utf8[size_t(b)][size_t(i) + 1] = utf8.at(i);
    }
}

int EncodedRow::trimmedLength(const uchar *p, int length) const
{
    if (m_trim) {
        while (length > 0 && p[length - 1] == ' ')
            --length;
    }
    return length;
}

char *EncodedRow::encodeCompact(const uchar *p, int length, bool quoted, char *dst) const
{
    for (int i = 0; i < length; ++i) {
        const uchar b = p[i];
        // Bytes below 0x80 are the same in both encodings. Inside quotes, a quote is written
        // twice.
        if (b < 0x80) {
            if (quoted && b == '"')
                *dst++ = '"';
            *dst++ = char(b);
        } else if (m_encoding == CsvEncoding::ShiftJis) {
            *dst++ = char(b);
        } else {
            const std::array<char, 4> &u = m_utf8[b];
            for (int k = 1; k <= u[0]; ++k)
                *dst++ = u[size_t(k)];
        }
    }
    return dst;
}

void EncodedRow::endCell(int column)
{
    qsizetype end = m_bytes.size();
    // Trimming the encoded bytes also holds for Shift_JIS, because a space byte never occurs as
    // the second byte of a double-byte character.
    if (m_trim) {
        while (end > m_begin[size_t(column)] && m_bytes.at(end - 1) == ' ')
            --end;
        m_bytes.truncate(end);
    }
    m_end[size_t(column)] = end;
    // The NUL lies past m_end, so cell() leaves it out while cString() sees a terminated string.
    m_bytes.append('\0');
}

void EncodedRow::load(int row)
{
    const int columns = m_store.columnCount();
    if (m_store.isCompactRow(row)) {
        // One code-page byte a character, every cell at its field's length.
        m_raw.resize(0);
        m_store.appendEncodedRecord(row, m_raw);
        // This is an upper bound: each raw byte becomes at most three bytes, plus one NUL a
        // column. For example, 10 raw bytes in 2 columns reserve 32, and the truncate below drops
        // the unused tail.
        m_bytes.resize(3 * m_raw.size() + columns);
        char *const begin = m_bytes.data();
        char *dst = begin;
        const auto *p = reinterpret_cast<const uchar *>(m_raw.constData());
        for (int c = 0; c < columns; ++c) {
            const int length = m_lengths[size_t(c)];
            m_begin[size_t(c)] = dst - begin;
            dst = encodeCompact(p, trimmedLength(p, length), false, dst);
            m_end[size_t(c)] = dst - begin;
            *dst++ = '\0';
            // The raw offset advances by the full field length even when trimming shortened what
            // was encoded.
            p += length;
        }
        m_bytes.truncate(dst - begin);
        return;
    }
    m_bytes.resize(0);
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

void EncodedRow::appendCsvLine(int row, QByteArray &out)
{
    const int columns = m_store.columnCount();
    if (m_store.isCompactRow(row)) {
        m_raw.resize(0);
        m_store.appendEncodedRecord(row, m_raw);
        // At most three bytes a character, a quote doubled, and the quotes, commas and CR LF.
        const qsizetype start = out.size();
        // Example: 4 raw bytes in 2 columns reserve 24 + 6 + 2 = 32 bytes, and the truncate keeps
        // only what dst reached.
        out.resize(start + 6 * m_raw.size() + 3 * columns + 2);
        char *const begin = out.data();
        char *dst = begin + start;
        const auto *p = reinterpret_cast<const uchar *>(m_raw.constData());
        for (int c = 0; c < columns; ++c) {
            const int length = m_lengths[size_t(c)];
            if (c > 0)
                *dst++ = ',';
            *dst++ = '"';
            dst = encodeCompact(p, trimmedLength(p, length), true, dst);
            *dst++ = '"';
            p += length;
        }
        *dst++ = '\r';
        *dst++ = '\n';
        out.truncate(dst - begin);
        return;
    }
    load(row);
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append(',');
        out.append('"');
        // Neither encoding has '"' (0x22) inside a multi-byte character.
        const QByteArrayView value = cell(c);
        for (qsizetype from = 0;;) {
            const qsizetype quote = value.indexOf('"', from);
            if (quote < 0) {
                out.append(value.sliced(from));
                break;
            }
            // The slice keeps the quote it found and one more quote is appended, so a"b is written
            // as a""b.
            out.append(value.sliced(from, quote + 1 - from)).append('"');
            from = quote + 1;
        }
        out.append('"');
    }
    out.append("\r\n");
}

} // namespace velmora
