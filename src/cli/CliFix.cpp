// velmora-cli fix IN OUT [--totals] [--bank-names]: writes IN to OUT with the trailer recomputed
// and/or the blank bank and branch names filled from the directory, through the editor's writer.

#include "BankDirectory.h"
#include "BankNameFill.h"
#include "CliSupport.h"

using namespace velmora;

namespace cli {

int fix(const QStringList &arguments)
{
    bool recompute = false, fillNames = false;
    // The first two arguments are IN and OUT; every later one must be an option, and a repeated
    // option is refused as unknown.
    for (const QString &option : arguments.mid(2)) {
        if (option == QLatin1String("--totals") && !recompute)
            recompute = true;
        else if (option == QLatin1String("--bank-names") && !fillNames)
            fillNames = true;
        else {
            writeLine(stderr, QStringLiteral("velmora-cli fix: unknown option %1").arg(option));
            return ExitUsage;
        }
    }
    if (!recompute && !fillNames) {
        writeLine(stderr, QStringLiteral("velmora-cli fix: give --totals, --bank-names or both"));
        return ExitUsage;
    }

    LoadedRecords records;
    const ReadResult result = ReadRecordFile(arguments.at(0), &records);
    if (result.status != ReadResult::Accepted)
        return report(result);
    RecordStore header = singleRecord(headerLayout(), records.header);
    RecordStore trailer = singleRecord(trailerLayout(), records.trailer);

    // The trailer is recomputed before names are filled, and a recompute failure exits 1 without
    // writing OUT.
    if (recompute && !recomputeTrailer(records.data, trailer))
        return ExitNotAccepted;
    if (fillNames) {
        const NameFillPlan plan = planNameFill(header, records.data, BankDirectory::instance());
        // Each blank goes to the header store or the data store as fill.header says, at its record
        // and column.
        for (const NameFill &fill : plan.blanks)
            (fill.header ? header : records.data).setCell(fill.record, fill.column, fill.text());
        // Names that differ from the directory are only counted, never overwritten; unknown bank
        // and branch codes are reported as one sum.
        writeLine(stdout,
                  QStringLiteral("names: %1 filled, %2 differ from the directory (kept), %3 unknown codes")
                      .arg(plan.blanks.size())
                      .arg(plan.differing.size())
                      .arg(plan.unknownBanks + plan.unknownBranches));
    }

    // header and trailer are the edited stores, while the end record is cut again from the loaded
    // line.
    return writeRecords(arguments.at(1), header, records.data, trailer,
                        singleRecord(endLayout(), records.end));
}

} // namespace cli
