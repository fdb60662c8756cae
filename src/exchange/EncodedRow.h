#pragma once

#include "Exchange.h"
#include "RecordStore.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <vector>

namespace velmora {

// The cells of one record encoded for a CSV or .xlsx file: UTF-8 or code page 932, trailing
// spaces trimmed on request, each cell followed by a NUL so that it is also a C string.
class EncodedRow
{
  public:
    EncodedRow(const RecordStore &store, CsvEncoding encoding, bool trim);
    void load(int row);
    int columnCount() const { return m_store.columnCount(); }
    QByteArrayView cell(int column) const
    {
        return QByteArrayView(m_bytes.constData() + m_begin[size_t(column)],
                              m_end[size_t(column)] - m_begin[size_t(column)]);
    }
    const char *cString(int column) const { return m_bytes.constData() + m_begin[size_t(column)]; }

  private:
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
