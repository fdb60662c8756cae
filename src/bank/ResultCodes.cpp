/*
 * Turns the bank's result codes into Japanese meanings, tells whether a data store came back from
 * the bank, and builds the per-code table and the trailer comparison from precomputed DataTotals
 * and TrailerTotals. resultSummaryText strings the other functions together into one tab-separated
 * text, so the table and the comparison match what the row and field functions give.
 */
#include "ResultCodes.h"

#include "RecordStore.h"

namespace velmora {

QString resultCodeMeaningAt(int index)
{
    // Indexes 5 to 7 and OtherResultCode fall to the default and read as "不明なコード".
    switch (index) {
    case 0:
        return QStringLiteral("振替済");
    case 1:
        return QStringLiteral("資金不足");
    case 2:
        return QStringLiteral("取引なし");
    case 3:
        return QStringLiteral("預金者の都合による振替停止");
    case 4:
        return QStringLiteral("預金口座振替依頼書なし");
    case 8:
        return QStringLiteral("委託者の都合による振替停止");
    case 9:
        return QStringLiteral("その他");
    default:
        return QStringLiteral("不明なコード");
    }
}

QString resultCodeMeaning(QStringView code)
{
    return resultCodeMeaningAt(resultCodeIndex(code));
}

bool holdsResultCodes(const RecordStore &data)
{
    // Stops at the first record whose result code cell is not exactly "0"; an empty store yields
    // false.
    for (int r = 0; r < data.rowCount(); ++r)
        if (!data.cellEquals(r, DataColumn::ResultCode, u"0"))
            return true;
    return false;
}

QList<ResultCodeRow> resultCodeRows(const DataTotals &data)
{
    QList<ResultCodeRow> rows;
    for (int i = 0; i <= OtherResultCode; ++i) {
        // Codes 0 to 4, 8 and 9 always get a row; 5 to 7 and OtherResultCode get one only when
        // some record counts under them. For example, one record with code 6 adds a row for 6
        // between 4 and 8.
        const bool used = i <= 4 || i == 8 || i == 9;
        if (!used && data.codeRecords[size_t(i)] == 0)
            continue;
        rows.append({i, i == OtherResultCode ? QStringLiteral("数字以外") : QString::number(i),
                     resultCodeMeaningAt(i), data.codeRecords[size_t(i)], data.codeAmount[size_t(i)]});
    }
    return rows;
}

QList<TrailerResultField> trailerResultFields(const DataTotals &data, const TrailerTotals &trailer)
{
    return {{TrailerColumn::DoneCount, QStringLiteral("振替済件数"), data.doneRecords(), trailer.doneCount},
            {TrailerColumn::DoneAmount, QStringLiteral("振替済金額"), data.doneAmount(), trailer.doneAmount},
            {TrailerColumn::FailedCount, QStringLiteral("振替不能件数"), data.failedRecords(),
             trailer.failedCount},
            {TrailerColumn::FailedAmount, QStringLiteral("振替不能金額"), data.failedAmount(),
             trailer.failedAmount}};
}

QString resultSummaryText(const DataTotals &data, const TrailerTotals &trailer)
{
    const QChar tab = QLatin1Char('\t');
    const QChar newline = QLatin1Char('\n');
    QString text = QStringLiteral("振替結果ｺｰﾄﾞ\t内容\t件数\t金額\n");
    for (const ResultCodeRow &row : resultCodeRows(data))
        text += row.code + tab + row.meaning + tab + QString::number(row.records) + tab +
                QString::number(row.amount) + newline;
    text += QStringLiteral("振替済\t\t%1\t%2\n").arg(data.doneRecords()).arg(data.doneAmount());
    text += QStringLiteral("振替不能\t\t%1\t%2\n").arg(data.failedRecords()).arg(data.failedAmount());
    text += QStringLiteral("合計\t\t%1\t%2\n").arg(data.records).arg(data.amount);
    // Records with a non-digit amount are only counted here, and the line says they are left out
    // of the amounts.
    if (data.badAmounts > 0)
        text +=
            QStringLiteral("引落金額が数字でないレコード\t\t%1\t金額に含めていません\n").arg(data.badAmounts);
    text += QStringLiteral("\n項目\tデータから\tトレーラ\t照合\n");
    for (const TrailerResultField &field : trailerResultFields(data, trailer))
        text += field.title + tab + QString::number(field.data) + tab +
                (field.trailer < 0 ? QStringLiteral("数字でない") : QString::number(field.trailer)) + tab +
                (field.matches() ? QStringLiteral("一致") : QStringLiteral("不一致")) + newline;
    // The closing verdict comes from trailerResultsMatch, not from the four field rows above.
    text += trailerResultsMatch(data, trailer) ? QStringLiteral("トレーラの振替結果と一致しています\n")
                                               : QStringLiteral("トレーラの振替結果と一致しません\n");
    return text;
}

} // namespace velmora
