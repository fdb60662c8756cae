// velmora-cli export FILE OUT [--sjis] [--trim]: a record file to an Excel workbook (.xlsx) or to
// a CSV of its data records (.csv; UTF-8 with a mark, or Shift_JIS with --sjis).

#include "CliSupport.h"
#include "CsvWriter.h"
#include "XlsxWriter.h"

using namespace velmora;

namespace cli {

int exportFile(const QStringList &arguments)
{
    QStringList paths;
    bool sjis = false, trim = false;
    for (const QString &arg : arguments) {
        // Options may stand anywhere among the paths; a repeated --sjis or --trim fails the flag
        // test and is rejected below as an unknown option.
        if (arg == QLatin1String("--sjis") && !sjis) {
            sjis = true;
        } else if (arg == QLatin1String("--trim") && !trim) {
            trim = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            writeLine(stderr, QStringLiteral("velmora-cli export: unknown option %1").arg(arg));
            return ExitUsage;
        } else {
            paths.append(arg);
        }
    }
    if (paths.size() != 2) {
        writeLine(stderr, QStringLiteral("velmora-cli export: give FILE and OUT"));
        return ExitUsage;
    }
    const QString &out = paths.at(1);
    // The extension alone picks the format, matched regardless of case.
    const bool xlsx = out.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    if (!xlsx && !out.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        writeLine(stderr, QStringLiteral("velmora-cli export: OUT must end in .xlsx or .csv"));
        return ExitUsage;
    }
    // Shift_JIS applies only to CSV output, so the combination is refused before the file is read.
    if (xlsx && sjis) {
        writeLine(stderr, QStringLiteral("velmora-cli export: --sjis is for .csv only"));
        return ExitUsage;
    }

    LoadedRecords records;
    const ReadResult result = ReadRecordFile(paths.at(0), &records);
    // A file that is not accepted exits with the code report gives and prints its reason.
    if (result.status != ReadResult::Accepted)
        return report(result);
    QString error;
    // The workbook takes all four records, with header, trailer and end each cut into a one-record
    // store by their layouts; the CSV takes only the data records.
    const ExchangeStatus status =
        xlsx
            ? WriteXlsxFile(out, singleRecord(headerLayout(), records.header), records.data,
                            singleRecord(trailerLayout(), records.trailer),
                            singleRecord(endLayout(), records.end), trim, &error)
            : WriteCsvFile(out, records.data, sjis ? CsvEncoding::ShiftJis : CsvEncoding::Utf8, trim, &error);
    if (status != ExchangeStatus::Done) {
        writeLine(stderr, error);
        return ExitError;
    }
    // The count is of data records only, since header, trailer and end are not counted.
    writeLine(stdout, QStringLiteral("exported: %1 data records").arg(records.data.rowCount()));
    return ExitAccepted;
}

} // namespace cli
