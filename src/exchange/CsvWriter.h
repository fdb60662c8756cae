#pragma once

#include "Exchange.h"
#include "RecordStore.h"

#include <QString>

namespace velmora {

// Writes data records as CSV: the data layout's titles first, then one line a record, every value
// in quotes (a quote inside doubled), CR LF after every line; UTF-8 with a byte-order mark or
// Shift_JIS. Values are written as held, or without their trailing spaces when trim is set. The
// file replaces path only when complete: a failure (error set) or a cancel leaves no file behind.
ExchangeStatus WriteCsvFile(const QString &path, const RecordStore &data, CsvEncoding encoding, bool trim,
                            QString *error, const ExchangeProgress &progress = {});

} // namespace velmora
