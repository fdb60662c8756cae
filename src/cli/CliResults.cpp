// velmora-cli results FILE: the per-code table of a result file set against its trailer.
// velmora-cli failed FILE OUT: the failed records as the next request file.

#include "Cli.h"
#include "RecordLayout.h"
#include "ResultCodes.h"
#include "ResultFollowUp.h"
#include "Totals.h"

using namespace velmora;

namespace {

RecordStore singleRecord(const RecordLayout &layout, QStringView line)
{
    RecordStore store(layout.lengths);
    store.appendRecord(line);
    return store;
}

} // namespace

int results(const QString &path)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(path, &records);
    if (result.status != ReadResult::Accepted) {
        report(result);
        return ExitError;
    }
    const DataTotals data = computeDataTotals(records.data);
    const TrailerTotals trailer = readTrailer(CutRecordLine(records.trailer, trailerLayout().lengths));
    const QString text = resultSummaryText(data, trailer);
    // The table already ends with a line break.
    writeLine(stdout, text.left(text.size() - 1));
    return trailerResultsMatch(data, trailer) ? ExitAccepted : ExitNotAccepted;
}

int failed(const QString &in, const QString &out)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(in, &records);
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
    if (!WriteRecordFile(out, followUp.header, followUp.data, followUp.trailer, followUp.end, &error)) {
        writeLine(stderr, error);
        return ExitError;
    }
    writeLine(stdout, QStringLiteral("written: %1 failed records, amount %2")
                          .arg(followUp.data.rowCount())
                          .arg(followUp.amount));
    return ExitAccepted;
}
