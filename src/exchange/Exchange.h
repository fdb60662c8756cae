#pragma once

#include <QtGlobal>

#include <functional>

namespace velmora {

// Told how far a long export or import has come (done of total steps, rows as a rule); returns
// false to stop the work, which then leaves nothing behind.
using ExchangeProgress = std::function<bool(qint64 done, qint64 total)>;

enum class ExchangeStatus
{
    Done,
    Cancelled,
    Failed
};

// The text encodings of a CSV file: UTF-8 (read with or without a byte-order mark, written with
// one, as spreadsheets expect) or Shift_JIS (code page 932).
enum class CsvEncoding
{
    Utf8,
    ShiftJis
};

} // namespace velmora
