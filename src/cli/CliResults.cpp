// velmora-cli results FILE: the per-code table of a result file set against its trailer.
// velmora-cli failed FILE OUT: the failed records as the next request file.

#include "CliSupport.h"
#include "ResultCodes.h"
#include "ResultFollowUp.h"
#include "Totals.h"

using namespace velmora;

namespace cli {

// Exit 0 when the trailer's four result fields match the result codes, 1 when they differ, 2
// when the file cannot be read as a record file.
int results(const QStringList &arguments)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(arguments.value(0), &records);
    if (result.status != ReadResult::Accepted) {
        report(result);
        return ExitError;
    }
    const DataTotals data = computeDataTotals(records.data);
    const TrailerTotals trailer = readTrailer(CutRecordLine(records.trailer, trailerLayout().lengths));
    writeOut(resultSummaryText(data, trailer).toUtf8());
    return trailerResultsMatch(data, trailer) ? ExitAccepted : ExitNotAccepted;
}

// Exit codes as convert; 1 also when there is no failed record or their totals cannot be written.
int failed(const QStringList &arguments)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(arguments.value(0), &records);
    if (result.status != ReadResult::Accepted)
        return report(result);
    FollowUpRecords followUp;
    QString error;
    if (!BuildFollowUp(singleRecord(headerLayout(), records.header), records.data,
                       singleRecord(trailerLayout(), records.trailer), singleRecord(endLayout(), records.end),
                       &followUp, &error)) {
        writeLine(stderr, error);
        return ExitNotAccepted;
    }
    return writeRecords(arguments.value(1), followUp.header, followUp.data, followUp.trailer, followUp.end,
                        [&] {
                            writeLine(stdout, QStringLiteral("written: %1 failed records, amount %2")
                                                  .arg(followUp.data.rowCount())
                                                  .arg(followUp.amount));
                        });
}

} // namespace cli
