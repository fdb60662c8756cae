#pragma once

#include "RecordStore.h"

#include <QString>

// The follow-up of a result file: its failed records as a new request file for the next debit.
namespace velmora {

struct FollowUpRecords
{
    RecordStore header, data, trailer, end;
    qint64 amount = 0; // the sum of the data records' amounts
};

// Builds the follow-up from a document's four stores (row 0 of header, trailer and end): the
// header and end copied, every data record whose 振替結果ｺｰﾄﾞ is not "0" with that code reset to
// "0" (新規ｺｰﾄﾞ and every other field kept), and the trailer copied with 合計件数 and 合計金額
// recomputed and the four result fields set to zeros. Returns false with error set when there
// is no failed record, or when the totals cannot be computed (an amount that is not all digits,
// or a count or sum too large for its field).
bool BuildFollowUp(const RecordStore &header, const RecordStore &data, const RecordStore &trailer,
                   const RecordStore &end, FollowUpRecords *out, QString *error);

} // namespace velmora
