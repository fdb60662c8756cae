#pragma once

#include "Totals.h"

#include <QList>
#include <QString>
#include <QStringView>

// What the bank's 振替結果ｺｰﾄﾞ says about a data record, and the per-code table of a result file
// set against its trailer.
namespace velmora {

class RecordStore;

// The meaning of a result code: "振替済" for "0", the reason of a failed debit for 1-4, 8 and 9,
// "不明なコード" for anything else.
QString resultCodeMeaning(QStringView code);
// The same by the index of resultCodeIndex (0-9, OtherResultCode).
QString resultCodeMeaningAt(int index);

// True when some data record holds a result code other than "0": a file the bank returned.
bool holdsResultCodes(const RecordStore &data);

// One line of the per-code table.
struct ResultCodeRow
{
    int index = 0;   // 0-9, OtherResultCode
    QString code;    // the digit, or "その他" for values that are not one digit
    QString meaning; // resultCodeMeaningAt(index)
    qint64 records = 0;
    qint64 amount = 0;
};
// The codes the bank uses (0, 1, 2, 3, 4, 8, 9) always, then any other value that occurs, in
// code order.
QList<ResultCodeRow> resultCodeRows(const DataTotals &data);

// One of the trailer's four result fields set against the value the data records give.
struct TrailerResultField
{
    int column = 0;  // TrailerColumn::DoneCount ...
    QString title;   // the field's title, "振替済件数" ...
    qint64 data = 0; // from the data records
    qint64 trailer;  // the trailer field; -1 when it is not all digits
    bool matches() const { return data == trailer; }
};
QList<TrailerResultField> trailerResultFields(const DataTotals &data, const TrailerTotals &trailer);

// The whole table as tab-separated lines (plain digits, no separators), ready to paste into a
// spreadsheet: per code, the totals of 振替済 and 振替不能, then the trailer comparison.
QString resultSummaryText(const DataTotals &data, const TrailerTotals &trailer);

} // namespace velmora
