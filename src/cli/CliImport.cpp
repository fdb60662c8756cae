// velmora-cli import CSV OUT [--template FILE] [--totals]: a CSV of data records to a record
// file, the header, trailer and end records taken from the template or blank, the trailer's
// totals recomputed on request. Every value the field rules changed is reported on standard error.

#include "CliSupport.h"
#include "CsvImport.h"
#include "CsvReader.h"

using namespace velmora;

namespace cli {

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

int importCsv(const QStringList &arguments)
{
    QStringList paths;
    QString templatePath;
    bool totals = false;
    // --template takes the next argument as its path, but only when one follows and no template
    // was given yet; otherwise it falls to the unknown-option branch.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--template") && i + 1 < arguments.size() && templatePath.isEmpty()) {
            templatePath = arguments.at(++i);
        } else if (arg == QLatin1String("--totals") && !totals) {
            totals = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            writeLine(stderr, QStringLiteral("velmora-cli import: unknown option %1").arg(arg));
            return ExitUsage;
        } else {
            paths.append(arg);
        }
    }
    if (paths.size() != 2) {
        writeLine(stderr, QStringLiteral("velmora-cli import: give CSV and OUT"));
        return ExitUsage;
    }

    LoadedRecords records;
    // Only the template's header, trailer and end are used, since the data records come from the
    // CSV.
    if (!templatePath.isEmpty()) {
        const ReadResult result = ReadRecordFile(templatePath, &records);
        if (result.status != ReadResult::Accepted) {
            writeLine(stderr, QStringLiteral("template: ") + templatePath);
            return report(result);
        }
    } else {
        // Blank records are joined into one line so that singleRecord can cut them again by the
        // same lengths.
        records.header = headerLayout().blankRecord().join(QString());
        records.trailer = trailerLayout().blankRecord().join(QString());
        records.end = endLayout().blankRecord().join(QString());
    }

    QByteArray bytes;
    QString error;
    if (!ReadCsvFile(paths.at(0), &bytes, &error)) {
        writeLine(stderr, error);
        return ExitError;
    }
    const QStringList titles = dataLayout().titles();
    CsvImport csv;
    // Called once for each value the field rules changed, naming the CSV line, the field title,
    // the value read, the value stored and the kinds of change.
    const auto reportChange = [&titles](const ImportChange &change) {
        writeLine(stderr, QStringLiteral("line %1: %2: %3 -> %4 (%5)")
                              .arg(change.line)
                              .arg(titles.at(change.column), quoted(change.value), quoted(change.stored),
                                   ImportChangeText(change.kinds)));
    };
    // The encoding is detected before the bytes are moved into ImportCsv.
    const CsvEncoding encoding = DetectCsvEncoding(bytes);
    // A CSV that cannot be imported exits 1 with the importer's error, and nothing is written.
    if (ImportCsv(std::move(bytes), encoding, &csv, reportChange) != ExchangeStatus::Done) {
        writeLine(stderr, csv.error);
        return ExitNotAccepted;
    }

    // With --totals the trailer is recomputed from the imported records; without it the template's
    // or blank trailer is written unchanged.
    RecordStore trailer = singleRecord(trailerLayout(), records.trailer);
    if (totals && !recomputeTrailer(csv.records, trailer))
        return ExitNotAccepted;
    // The summary line is handed to writeRecords as a callback rather than printed here.
    return writeRecords(paths.at(1), singleRecord(headerLayout(), records.header), csv.records, trailer,
                        singleRecord(endLayout(), records.end), [&] {
                            writeLine(stdout, QStringLiteral("imported: %1 data records, %2 values changed")
                                                  .arg(csv.records.rowCount())
                                                  .arg(csv.changeCount));
                        });
}

} // namespace cli
