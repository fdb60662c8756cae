#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// Counts and sums of a record file: what the trailer should say about the data records.
namespace velmora {

class RecordStore;

// Columns of the fields the totals read and write.
namespace DataColumn {
constexpr int BankCode = 1, BankName = 2, BranchCode = 3, BranchName = 4, DepositType = 6, Account = 7,
              Depositor = 8, Amount = 9, NewCode = 10, Customer = 11, ResultCode = 12;
}
namespace HeaderColumn {
constexpr int TypeCode = 1, CodeKind = 2, Consignor = 3, ConsignorName = 4, DebitDate = 5, BankCode = 6,
              BankName = 7, BranchCode = 8, BranchName = 9, DepositType = 10, Account = 11;
}
namespace TrailerColumn {
constexpr int Count = 1, Amount = 2, DoneCount = 3, DoneAmount = 4, FailedCount = 5, FailedAmount = 6;
}

// The value of a numeric field; -1 when it is empty or holds anything but the digits 0-9, or
// more than 18 of them.
qint64 fieldValue(QStringView digits);

// The digit of a 振替結果ｺｰﾄﾞ (0-9), or OtherResultCode for anything else.
constexpr int OtherResultCode = 10;
int resultCodeIndex(QStringView code);

// Counts and sums of the data records, kept up to date one record at a time: add and remove
// cost O(1), so a change of one cell never rescans the document.
struct DataTotals
{
    qint64 records = 0;
    qint64 amount = 0;     // sum of the amounts that are all digits
    qint64 badAmounts = 0; // amounts that are not, left out of the sum
    // Records and their amounts by result code: 0-9 by digit, OtherResultCode for the rest.
    std::array<qint64, 11> codeRecords{};
    std::array<qint64, 11> codeAmount{};

    void add(QStringView amountField, QStringView resultCode);
    // The same with the amount's value (fieldValue) and the code's index (resultCodeIndex).
    void add(qint64 amountValue, int codeIndex);
    void remove(QStringView amountField, QStringView resultCode);
    // Adds the counts and sums of other.
    void merge(const DataTotals &other);

    // A result file: some record has a code other than "0".
    bool hasResults() const { return codeRecords[0] != records; }
    qint64 doneRecords() const { return codeRecords[0]; }
    qint64 doneAmount() const { return codeAmount[0]; }
    qint64 failedRecords() const { return records - codeRecords[0]; }
    qint64 failedAmount() const { return amount - codeAmount[0]; }
};

DataTotals computeDataTotals(const RecordStore &data);

// The six counts and amounts a trailer holds; -1 where a field is not all digits.
struct TrailerTotals
{
    qint64 count = -1, amount = -1;
    qint64 doneCount = -1, doneAmount = -1;
    qint64 failedCount = -1, failedAmount = -1;
};

TrailerTotals readTrailer(const QStringList &trailerCells);

// True when the trailer's 合計件数 and 合計金額 equal the data's count and sum.
bool trailerTotalsMatch(const DataTotals &data, const TrailerTotals &trailer);
// True when the trailer's 振替済/振替不能 counts and amounts equal those of the result codes.
bool trailerResultsMatch(const DataTotals &data, const TrailerTotals &trailer);

// Whether the trailer can be recomputed from the data: the count must fit 6 digits, the sum 12
// digits, and every amount must be all digits.
enum class TrailerRecomputeState
{
    Possible,
    AmountNotDigits,
    CountTooLarge,
    SumTooLarge,
};
TrailerRecomputeState trailerRecomputeState(const DataTotals &data);

// The trailer cells a recompute writes, as (column, text): 合計件数 and 合計金額, and the four
// result fields too when the data holds result codes. Empty unless the recompute is Possible.
QList<QPair<int, QString>> recomputedTrailerCells(const DataTotals &data);

// A number with thousands separators: 1234567 -> "1,234,567".
QString groupedNumber(qint64 value);

} // namespace velmora
