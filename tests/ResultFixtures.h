#pragma once

// A result file as the bank returns it: one data record for every result code the bank uses, one
// with a code it does not, and a trailer whose result fields agree with the records.

#include "RecordFixtures.h"
#include "Totals.h"

namespace fixture {

struct ResultRecord
{
    QString code;
    int amount;
    QString newCode = QStringLiteral("0");
};

// Records 1-9 (file lines 2-10): codes 0, 1, 0, 2, 3, 4, 8, 9 and the unknown 5.
inline const QList<ResultRecord> &resultRecords()
{
    static const QList<ResultRecord> records{
        {QStringLiteral("0"), 100},
        {QStringLiteral("1"), 200, QStringLiteral("1")},
        {QStringLiteral("0"), 300},
        {QStringLiteral("2"), 400},
        {QStringLiteral("3"), 500, QStringLiteral("2")},
        {QStringLiteral("4"), 600},
        {QStringLiteral("8"), 700},
        {QStringLiteral("9"), 800},
        {QStringLiteral("5"), 900},
    };
    return records;
}

inline QString resultDataLine(int number, const ResultRecord &r)
{
    return line(dataLayout(), {{DataColumn::BankCode, QStringLiteral("0001")},
                               {DataColumn::BankName, QString::fromUtf8("ﾐｽﾞﾎ")},
                               {DataColumn::Account, QString::number(1000000 + number)},
                               {DataColumn::Depositor, QString::fromUtf8("ﾔﾏﾀﾞ ﾀﾛｳ%1").arg(number)},
                               {DataColumn::Amount, QString::number(r.amount)},
                               {DataColumn::NewCode, r.newCode},
                               {DataColumn::Customer, QStringLiteral("C%1").arg(number)},
                               {DataColumn::ResultCode, r.code}});
}

// The trailer of a result file: counts and amounts, then 振替済 and 振替不能.
inline QString trailerLine(qint64 count, qint64 amount, qint64 doneCount, qint64 doneAmount,
                           qint64 failedCount, qint64 failedAmount)
{
    return line(trailerLayout(), {{TrailerColumn::Count, QString::number(count)},
                                  {TrailerColumn::Amount, QString::number(amount)},
                                  {TrailerColumn::DoneCount, QString::number(doneCount)},
                                  {TrailerColumn::DoneAmount, QString::number(doneAmount)},
                                  {TrailerColumn::FailedCount, QString::number(failedCount)},
                                  {TrailerColumn::FailedAmount, QString::number(failedAmount)}});
}

inline QString resultHeaderLine()
{
    return line(headerLayout(), {{HeaderColumn::ConsignorName, QString::fromUtf8("ｶ)ﾍﾞﾙﾓｰﾗ")},
                                 {HeaderColumn::DebitDate, QStringLiteral("1227")}});
}

// The whole result file's lines; the trailer agrees with the records.
inline QStringList resultLines()
{
    QStringList result{resultHeaderLine()};
    for (int i = 0; i < resultRecords().size(); ++i)
        result.append(resultDataLine(i + 1, resultRecords().at(i)));
    result.append(trailerLine(9, 4500, 2, 400, 7, 4100));
    result.append(line(endLayout()));
    return result;
}

// A small file whose data records have the given result codes and amounts of 100 each.
inline QStringList recordLinesWithCodes(const QList<QStringView> &codes)
{
    QStringList result{resultHeaderLine()};
    for (int i = 0; i < codes.size(); ++i)
        result.append(resultDataLine(i + 1, {codes.at(i).toString(), 100}));
    result.append(trailerLine(codes.size(), 100 * codes.size(), 0, 0, 0, 0));
    result.append(line(endLayout()));
    return result;
}

// The summary of resultLines() as velmora-cli results prints it and コピー copies it.
inline QString resultSummary()
{
    return QString::fromUtf8("振替結果ｺｰﾄﾞ\t内容\t件数\t金額\n"
                             "0\t振替済\t2\t400\n"
                             "1\t資金不足\t1\t200\n"
                             "2\t取引なし\t1\t400\n"
                             "3\t預金者の都合による振替停止\t1\t500\n"
                             "4\t預金口座振替依頼書なし\t1\t600\n"
                             "5\t不明なコード\t1\t900\n"
                             "8\t委託者の都合による振替停止\t1\t700\n"
                             "9\tその他\t1\t800\n"
                             "振替済\t\t2\t400\n"
                             "振替不能\t\t7\t4100\n"
                             "合計\t\t9\t4500\n"
                             "\n"
                             "項目\tデータから\tトレーラ\t照合\n"
                             "振替済件数\t2\t2\t一致\n"
                             "振替済金額\t400\t400\t一致\n"
                             "振替不能件数\t7\t7\t一致\n"
                             "振替不能金額\t4100\t4100\t一致\n"
                             "トレーラの振替結果と一致しています\n");
}

} // namespace fixture
