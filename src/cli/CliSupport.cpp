/*
 * Shared output and record-writing steps for the command-line verbs. Text goes out as UTF-8
 * through fwrite, results to standard output and problems to standard error. report turns a read
 * outcome into a message and an exit code. writeRecords wraps the record writer and runs the
 * verb's own callback only after the file is written. recomputeTrailer leaves the trailer
 * untouched unless every total can be rebuilt.
 */
#include "CliSupport.h"

#include "RecordWriter.h"
#include "Totals.h"

using namespace velmora;

namespace cli {

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void writeLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString argument(const char *arg)
{
    return QString::fromUtf8(arg);
}

int report(const ReadResult &result)
{
    switch (result.status) {
    case ReadResult::Accepted:
        // The three lines that are not data records (header, trailer, end) are subtracted, so an
        // accepted file of 5 lines reports 2 data records.
        writeLine(stdout, QStringLiteral("accepted: %1 data records").arg(result.acceptance.lineCount - 3));
        return ExitAccepted;
    case ReadResult::NotAccepted: {
        const Acceptance &a = result.acceptance;
        // Fewer than 4 lines cannot hold header, data, trailer and end, so only the count is
        // given; otherwise badLine counts from 0 and is shown from 1.
        if (a.lineCount < 4)
            writeLine(stdout, a.lineCount == 1 ? QStringLiteral("not accepted: 1 line")
                                               : QStringLiteral("not accepted: %1 lines").arg(a.lineCount));
        else
            writeLine(stdout, QStringLiteral("not accepted: line %1 has %2 characters")
                                  .arg(a.badLine + 1)
                                  .arg(a.badLength));
        return ExitNotAccepted;
    }
    case ReadResult::Failed:
        writeLine(stderr, result.error);
        return ExitError;
    }
    return ExitError;
}

RecordStore singleRecord(const RecordLayout &layout, QStringView line)
{
    RecordStore store(layout.lengths);
    store.appendRecord(line);
    return store;
}

int writeRecords(const QString &path, const RecordStore &header, const RecordStore &data,
                 const RecordStore &trailer, const RecordStore &end, const std::function<void()> &written)
{
    QString error;
    SaveCounts counts;
    // On failure only the writer's error is printed, and written is not run.
    if (!WriteRecordFile(path, header, data, trailer, end, &error, &counts)) {
        writeLine(stderr, error);
        return ExitError;
    }
    if (written)
        written();
    if (counts.bankClean())
        return ExitAccepted;
    writeLine(stderr, QStringLiteral(
                          "warning: %1 records are not 120 bytes long, %2 characters were written as \"?\"")
                          .arg(counts.oddRecords)
                          .arg(counts.substituted));
    return ExitNotBankClean;
}

bool recomputeTrailer(const RecordStore &data, RecordStore &trailer)
{
    const DataTotals totals = computeDataTotals(data);
    switch (trailerRecomputeState(totals)) {
    case TrailerRecomputeState::Possible:
        break;
    case TrailerRecomputeState::AmountNotDigits:
        writeLine(stderr,
                  QStringLiteral("not written: %1 amounts are not all digits").arg(totals.badAmounts));
        return false;
    case TrailerRecomputeState::CountTooLarge:
        writeLine(stderr,
                  QStringLiteral("not written: %1 data records do not fit 6 digits").arg(totals.records));
        return false;
    case TrailerRecomputeState::SumTooLarge:
        writeLine(stderr,
                  QStringLiteral("not written: the sum %1 does not fit 12 digits").arg(totals.amount));
        return false;
    }
    // Cells are set only after every refusal case has returned, so a refused trailer keeps its old
    // values.
    for (const auto &[column, text] : recomputedTrailerCells(totals))
        trailer.setCell(0, column, text);
    writeLine(stdout,
              QStringLiteral("trailer: %1 data records, sum %2").arg(totals.records).arg(totals.amount));
    return true;
}

} // namespace cli
