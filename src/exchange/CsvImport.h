#pragma once

#include "Exchange.h"
#include "RecordStore.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace velmora {

// The most data records a CSV may bring: the record file's batch limit.
constexpr int MaxImportRecords = 999999;

// A value that the field's rule changed beyond padding.
struct ImportChange
{
    enum Kind : unsigned
    {
        Converted = 1, // made half-width or upper case, leading blanks gone; nothing lost
        Dropped = 2,   // characters the field cannot hold were left out
        Cut = 4,       // longer than the field: cut to its length
        NonDigits = 8  // a number held other characters than digits; they were left out
    };
    qint64 line = 0; // the CSV line on which the record begins
    int column = 0;  // the data layout's column
    QString value;   // as the CSV held it
    QString stored;  // as it will be stored
    unsigned kinds = 0;
};
// "半角に変換", "文字を削除" ... joined with "・".
QString ImportChangeText(unsigned kinds);

struct CsvImport
{
    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator;
    bool titled = false;    // the first row held the titles; columns matched by them
    bool kindColumn = true; // the CSV has a ﾃﾞｰﾀ区分 column
    RecordStore records;    // the data records, every cell at its field's length
    qint64 changeCount = 0; // values the rules changed beyond padding
    QString error;          // Failed: what is wrong and on which line
};

// Reads a CSV of data records in the given encoding into out->records. Columns are matched by
// the data layout's titles when the first row holds titles, else taken by position (14 columns,
// or 13 without ﾃﾞｰﾀ区分, which then is "2"). A value the field may already hold (no longer than
// the field; characters the field allows; digits only in a number) is kept and padded; any other
// goes through the field's rule as a typed value does and is told to onChange. Failed, with
// out->error naming the line, for input that is not such a CSV; nothing is kept then. The bytes
// are let go once decoded: a caller that has no further use for them moves them in.
ExchangeStatus ImportCsv(QByteArray bytes, CsvEncoding encoding, CsvImport *out,
                         const std::function<void(const ImportChange &)> &onChange = {},
                         const ExchangeProgress &progress = {});

} // namespace velmora
