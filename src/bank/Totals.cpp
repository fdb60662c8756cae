/*
 * Counts and sums the data records, compares them with a trailer's fields, and makes the
 * zero-padded text a recomputed trailer receives. fieldValue and resultCodeIndex turn a cell into
 * a value (-1 when it is not all digits) and a code index. DataTotals keeps per-record and
 * per-code counts and sums, through add/remove one record at a time or computeDataTotals over a
 * whole store. computeDataTotals reads fields in place at offsets summed from the field lengths.
 * trailerRecomputeState gates recomputedTrailerCells, so trailer text is produced only when every
 * amount parsed and the totals fit 6 and 12 digits.
 */
#include "Totals.h"

#include "RecordStore.h"

#include <numeric>

namespace velmora {

namespace {

QString zeroFilled(qint64 value, int length)
{
    // Pads on the left, e.g. 42 at length 6 gives "000042"; a longer number is not cut.
    return QString::number(value).rightJustified(length, QLatin1Char('0'));
}

bool fits(qint64 value, int digits)
{
    // limit becomes 10^digits, e.g. 1000000 for 6 digits, so 999999 fits and 1000000 does not;
    // negative values never fit.
    qint64 limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    return value >= 0 && value < limit;
}

// fieldValue and resultCodeIndex over a cell's code page 932 single bytes, whose digits are the
// ASCII bytes 0x30-0x39 and no other byte.
qint64 byteFieldValue(QByteArrayView digits)
{
    // The 18-digit cap keeps the value below 10^18, within qint64, so the loop cannot overflow.
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

int byteResultCodeIndex(QByteArrayView code)
{
    if (code.size() == 1 && code.front() >= '0' && code.front() <= '9')
        return code.front() - '0';
    return OtherResultCode;
}

} // namespace

qint64 fieldValue(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return -1;
        value = value * 10 + (u - u'0');
    }
    return value;
}

int resultCodeIndex(QStringView code)
{
    if (code.size() == 1 && code.front() >= u'0' && code.front() <= u'9')
        return code.front().unicode() - u'0';
    return OtherResultCode;
}

void DataTotals::add(QStringView amountField, QStringView resultCode)
{
    add(fieldValue(amountField), resultCodeIndex(resultCode));
}

void DataTotals::add(qint64 value, int code)
{
    ++records;
    // The record and its code are counted even when the amount does not parse, so records minus
    // badAmounts is the number of summed amounts.
    ++codeRecords[size_t(code)];
    if (value < 0) {
        ++badAmounts;
        return;
    }
    amount += value;
    codeAmount[size_t(code)] += value;
}

void DataTotals::merge(const DataTotals &other)
{
    records += other.records;
    amount += other.amount;
    badAmounts += other.badAmounts;
    for (size_t i = 0; i < codeRecords.size(); ++i) {
        codeRecords[i] += other.codeRecords[i];
        codeAmount[i] += other.codeAmount[i];
    }
}

void DataTotals::remove(QStringView amountField, QStringView resultCode)
{
    // The amount and code are parsed again, so the texts given must be those the record had when
    // it was added, or the counts drift.
    const qint64 value = fieldValue(amountField);
    const int code = resultCodeIndex(resultCode);
    --records;
    --codeRecords[size_t(code)];
    if (value < 0) {
        --badAmounts;
        return;
    }
    amount -= value;
    codeAmount[size_t(code)] -= value;
}

DataTotals computeDataTotals(const RecordStore &data)
{
    const QList<int> &lengths = data.lengths();
    // Offset of the amount within a fixed-length record: the sum of the lengths of every column
    // before it, e.g. lengths 1, 4 and 15 ahead of it put it at 20.
    const qsizetype amountAt = std::accumulate(lengths.begin(), lengths.begin() + DataColumn::Amount, 0);
    const qsizetype codeAt = std::accumulate(lengths.begin(), lengths.begin() + DataColumn::ResultCode, 0);
    const qsizetype amountLength = lengths.at(DataColumn::Amount);
    const qsizetype codeLength = lengths.at(DataColumn::ResultCode);
    DataTotals totals;
    for (int r = 0; r < data.rowCount(); ++r) {
        // Records in the pools are read in place: a code page 932 digit is the ASCII byte.
        if (const char *bytes = data.singleByteRecord(r))
            totals.add(byteFieldValue(QByteArrayView(bytes + amountAt, amountLength)),
                       byteResultCodeIndex(QByteArrayView(bytes + codeAt, codeLength)));
        else if (const char16_t *units = data.wideRecord(r))
            totals.add(QStringView(units + amountAt, amountLength), QStringView(units + codeAt, codeLength));
        else
            totals.add(data.cell(r, DataColumn::Amount), data.cell(r, DataColumn::ResultCode));
    }
    return totals;
}

TrailerTotals readTrailer(const QStringList &cells)
{
    // A column the list lacks reads as an empty string, which fieldValue turns into -1.
    auto value = [&cells](int column) { return fieldValue(cells.value(column)); };
    TrailerTotals t;
    t.count = value(TrailerColumn::Count);
    t.amount = value(TrailerColumn::Amount);
    t.doneCount = value(TrailerColumn::DoneCount);
    t.doneAmount = value(TrailerColumn::DoneAmount);
    t.failedCount = value(TrailerColumn::FailedCount);
    t.failedAmount = value(TrailerColumn::FailedAmount);
    return t;
}

bool trailerTotalsMatch(const DataTotals &data, const TrailerTotals &trailer)
{
    // Any unparsed amount makes this false even when the counts agree, since that amount is
    // missing from the sum.
    return data.badAmounts == 0 && trailer.count == data.records && trailer.amount == data.amount;
}

bool trailerResultsMatch(const DataTotals &data, const TrailerTotals &trailer)
{
    return data.badAmounts == 0 && trailer.doneCount == data.doneRecords() &&
           trailer.doneAmount == data.doneAmount() && trailer.failedCount == data.failedRecords() &&
           trailer.failedAmount == data.failedAmount();
}

TrailerRecomputeState trailerRecomputeState(const DataTotals &data)
{
    // Checked in this order, so a non-digit amount is reported before any size problem.
    if (data.badAmounts != 0)
        return TrailerRecomputeState::AmountNotDigits;
    if (!fits(data.records, 6))
        return TrailerRecomputeState::CountTooLarge;
    if (!fits(data.amount, 12))
        return TrailerRecomputeState::SumTooLarge;
    return TrailerRecomputeState::Possible;
}

QList<QPair<int, QString>> recomputedTrailerCells(const DataTotals &data)
{
    if (trailerRecomputeState(data) != TrailerRecomputeState::Possible)
        return {};
    QList<QPair<int, QString>> cells{{TrailerColumn::Count, zeroFilled(data.records, 6)},
                                     {TrailerColumn::Amount, zeroFilled(data.amount, 12)}};
    // The four result fields are written only when some record has a code other than "0".
    if (data.hasResults()) {
        cells.append({TrailerColumn::DoneCount, zeroFilled(data.doneRecords(), 6)});
        cells.append({TrailerColumn::DoneAmount, zeroFilled(data.doneAmount(), 12)});
        cells.append({TrailerColumn::FailedCount, zeroFilled(data.failedRecords(), 6)});
        cells.append({TrailerColumn::FailedAmount, zeroFilled(data.failedAmount(), 12)});
    }
    return cells;
}

QString groupedNumber(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    // Commas go in from the right every three digits: "1234567" gets one at 4, giving "1234,567",
    // then at 1, giving "1,234,567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace velmora
