#pragma once

#include "Exchange.h"
#include "RecordStore.h"

#include <QString>

namespace velmora {

// Writes the document as an Excel workbook: sheets ヘッダ, データ, トレーラ, エンド, each with the
// field titles as its first row (frozen) and then one row a record; every value a text cell,
// columns as wide as their fields. Values are written as held, or without their trailing spaces
// when trim is set. Written in the library's constant-memory mode, row after row; progress is told
// every row count and, last, done == total before the workbook is put together, which cannot be
// cancelled. The file
// replaces path only when complete: a failure (error set) or a cancel leaves no file behind.
ExchangeStatus WriteXlsxFile(const QString &path, const RecordStore &header, const RecordStore &data,
                             const RecordStore &trailer, const RecordStore &end, bool trim, QString *error,
                             const ExchangeProgress &progress = {});

} // namespace velmora
