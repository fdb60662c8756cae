/*
 * Turns a result file's four record stores into a follow-up request file. Only data records whose
 * 振替結果ｺｰﾄﾞ is not exactly "0" are copied, each with its code reset to "0", and their amounts are
 * summed through DataTotals. From those totals recomputedTrailerCells gives the trailer's count
 * and amount cells; when no record failed or the cells cannot be made, an error is set and out is
 * left as it was. Header, trailer and end are cut down to their first row, and the trailer's four
 * result fields are zero-filled before the recomputed cells go in.
 */
#include "ResultFollowUp.h"

#include "Totals.h"

namespace velmora {

namespace {

// Keeps the source's field lengths and always yields exactly one row; an empty source leaves that
// row as setRowCount made it.
RecordStore copyOfFirstRow(const RecordStore &from)
{
    RecordStore copy(from.lengths());
    copy.setRowCount(1);
    if (from.rowCount() > 0)
        for (int c = 0; c < from.columnCount(); ++c)
            copy.setCell(0, c, from.cell(0, c));
    return copy;
}

} // namespace

bool BuildFollowUp(const RecordStore &header, const RecordStore &data, const RecordStore &trailer,
                   const RecordStore &end, FollowUpRecords *out, QString *error)
{
    FollowUpRecords result;
    result.data = RecordStore(data.lengths());
    DataTotals totals;
    for (int r = 0; r < data.rowCount(); ++r) {
        const QString code = data.cell(r, DataColumn::ResultCode);
        // Only a single "0" gives index 0; empty, multi-character and non-digit codes give
        // OtherResultCode, so they count as failed and are copied.
        if (resultCodeIndex(code) == 0)
            continue;
        // The index the record is about to take, read before it is appended so the setCell calls
        // below reach the new row.
        const int row = result.data.rowCount();
        // Records held at their field lengths are copied whole.
        if (data.isCompactRow(r) || data.isWideRow(r)) {
            result.data.appendRecord(data.recordText(r));
        } else {
            // Cells of any length are copied as they are.
            result.data.insertRow(row);
            for (int c = 0; c < data.columnCount(); ++c)
                result.data.setCell(row, c, data.cell(r, c));
        }
        result.data.setCell(row, DataColumn::ResultCode, QStringLiteral("0"));
        // The code passed is "0", so every record lands in codeRecords[0], hasResults() stays
        // false, and the recompute writes only 合計件数 and 合計金額.
        totals.add(result.data.cell(row, DataColumn::Amount), u"0");
    }
    // records also counts records whose amount is not all digits, so zero here means no failed
    // record at all.
    if (totals.records == 0) {
        *error = QStringLiteral("振替不能のレコードがありません。");
        return false;
    }
    const QList<QPair<int, QString>> cells = recomputedTrailerCells(totals);
    // Empty when some amount is not all digits, the count exceeds 6 digits, or the sum exceeds 12
    // digits.
    if (cells.isEmpty()) {
        *error = totals.badAmounts > 0
                     ? QStringLiteral("引落金額が数字でない振替不能レコードが %1 件あります。"
                                      "金額を直してから書き出してください")
                           .arg(totals.badAmounts)
                     : QStringLiteral("振替不能分の件数か金額がトレーラの桁数に収まりません。");
        return false;
    }
    result.header = copyOfFirstRow(header);
    result.end = copyOfFirstRow(end);
    result.trailer = copyOfFirstRow(trailer);
    // Each result field is filled to its own length, e.g. a 6-character count becomes "000000"; a
    // column the trailer store lacks is skipped.
    for (const int column : {TrailerColumn::DoneCount, TrailerColumn::DoneAmount, TrailerColumn::FailedCount,
                             TrailerColumn::FailedAmount})
        if (column < result.trailer.columnCount())
            result.trailer.setCell(0, column, QString(result.trailer.lengths().at(column), QLatin1Char('0')));
    for (const auto &[column, text] : cells)
        result.trailer.setCell(0, column, text);
    // out is written only here, after every check has passed.
    result.amount = totals.amount;
    *out = std::move(result);
    return true;
}

} // namespace velmora
