// velmora-cli totals FILE: the data records' count and sum beside the trailer's values.

#include "CliSupport.h"
#include "Totals.h"

using namespace velmora;

namespace cli {

namespace {

QString trailerValue(qint64 value)
{
    // A negative value is printed as "not a number" instead of the figure.
    return value < 0 ? QStringLiteral("not a number") : QString::number(value);
}

} // namespace

// Exit 0 when the trailer's 合計件数 and 合計金額 match the data records, 1 when they differ.
int totals(const QStringList &arguments)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(arguments.value(0), &records);
    // A file that is not accepted ends here with report's message and code, so a rejected file and
    // differing totals can both exit with 1.
    if (result.status != ReadResult::Accepted)
        return report(result);
    const DataTotals data = computeDataTotals(records.data);
    // The trailer is kept as one raw line and is cut into its fields by the trailer layout before
    // its totals are read.
    const TrailerTotals trailer = readTrailer(CutRecordLine(records.trailer, trailerLayout().lengths));
    writeLine(stdout, QStringLiteral("data records: %1").arg(data.records));
    writeLine(stdout, QStringLiteral("sum: %1").arg(data.amount));
    if (data.badAmounts > 0)
        writeLine(stdout, QStringLiteral("amounts not all digits: %1").arg(data.badAmounts));
    writeLine(stdout, QStringLiteral("trailer count: %1").arg(trailerValue(trailer.count)));
    writeLine(stdout, QStringLiteral("trailer amount: %1").arg(trailerValue(trailer.amount)));
    // The debited and not-debited lines appear only when the data records carry results.
    if (data.hasResults()) {
        writeLine(stdout,
                  QStringLiteral("debited: %1 records, %2").arg(data.doneRecords()).arg(data.doneAmount()));
        writeLine(
            stdout,
            QStringLiteral("not debited: %1 records, %2").arg(data.failedRecords()).arg(data.failedAmount()));
        writeLine(stdout, QStringLiteral("trailer debited: %1 records, %2")
                              .arg(trailerValue(trailer.doneCount), trailerValue(trailer.doneAmount)));
        writeLine(stdout, QStringLiteral("trailer not debited: %1 records, %2")
                              .arg(trailerValue(trailer.failedCount), trailerValue(trailer.failedAmount)));
    }
    // The verdict comes from trailerTotalsMatch alone; the lines above are printed either way.
    const bool matches = trailerTotalsMatch(data, trailer);
    writeLine(stdout, matches ? QStringLiteral("matches") : QStringLiteral("differs"));
    return matches ? ExitAccepted : ExitNotAccepted;
}

} // namespace cli
