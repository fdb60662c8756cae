#pragma once

#include "Exchange.h"
#include "RecordStore.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <vector>

namespace velmora {

// The cells of one record encoded for a CSV or .xlsx file: UTF-8 or code page 932, trailing
// spaces trimmed on request. A record held as single code-page bytes is encoded straight from
// those bytes.
class EncodedRow
{
  public:
    EncodedRow(const RecordStore &store, CsvEncoding encoding, bool trim);

    // Encodes the row's cells, each followed by a NUL so that it is also a C string.
    void load(int row);
    int columnCount() const { return m_store.columnCount(); }
    QByteArrayView cell(int column) const
    {
        return QByteArrayView(m_bytes.constData() + m_begin[size_t(column)],
                              m_end[size_t(column)] - m_begin[size_t(column)]);
    }
    const char *cString(int column) const { return m_bytes.constData() + m_begin[size_t(column)]; }

    // Appends the row as a CSV line: every value in quotes, a quote inside doubled, commas
    // between the values, CR LF at the end.
    void appendCsvLine(int row, QByteArray &out);

  private:
    // Writes the cell's bytes from the compact record p (length bytes) to dst, a quote doubled
    // when quoted; returns the end.
    char *encodeCompact(const uchar *p, int length, bool quoted, char *dst) const;
    int trimmedLength(const uchar *p, int length) const;
    void endCell(int column);

    const RecordStore &m_store;
    CsvEncoding m_encoding;
    bool m_trim;
    std::vector<int> m_lengths;
    QByteArray m_raw;
    QByteArray m_bytes;
    std::vector<qsizetype> m_begin;
    std::vector<qsizetype> m_end;
    // UTF-8 of each single byte of code page 932: its length, then up to three bytes.
    std::array<std::array<char, 4>, 256> m_utf8{};
};

} // namespace velmora
