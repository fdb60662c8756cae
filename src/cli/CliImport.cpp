// velmora-cli import CSV OUT [--template FILE]: a CSV of data records to a record file, the
// header, trailer and end records taken from the template or blank. Every value the field rules
// changed is reported on standard error.

#include "CliCommon.h"
#include "CsvImport.h"
#include "CsvReader.h"

using namespace velmora;

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

int CliImport(const QStringList &arguments)
{
    QStringList paths;
    QString templatePath;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--template") && i + 1 < arguments.size() && templatePath.isEmpty())
            templatePath = arguments.at(++i);
        else if (arg.startsWith(QLatin1String("--")))
            return usage();
        else
            paths.append(arg);
    }
    if (paths.size() != 2)
        return usage();

    QString header = headerLayout().blankRecord().join(QString());
    QString trailer = trailerLayout().blankRecord().join(QString());
    QString end = endLayout().blankRecord().join(QString());
    if (!templatePath.isEmpty()) {
        LoadedRecords records;
        const ReadResult result = ReadRecordFile(templatePath, &records);
        if (result.status != ReadResult::Accepted) {
            if (result.status == ReadResult::NotAccepted)
                writeLine(stderr, QStringLiteral("template: ") + templatePath);
            return report(result);
        }
        header = records.header;
        trailer = records.trailer;
        end = records.end;
    }

    QByteArray bytes;
    QString error;
    if (!ReadCsvFile(paths.at(0), &bytes, &error)) {
        writeLine(stderr, error);
        return ExitError;
    }
    const QStringList titles = dataLayout().titles();
    CsvImport csv;
    const auto reportChange = [&titles](const ImportChange &change) {
        writeLine(stderr, QStringLiteral("line %1: %2: %3 -> %4 (%5)")
                              .arg(change.line)
                              .arg(titles.at(change.column), quoted(change.value), quoted(change.stored),
                                   ImportChangeText(change.kinds)));
    };
    if (ImportCsv(bytes, DetectCsvEncoding(bytes), &csv, reportChange) != ExchangeStatus::Done) {
        writeLine(stderr, csv.error);
        return ExitNotAccepted;
    }
    bytes.clear();
    bytes.squeeze();
    if (!WriteRecordFile(paths.at(1), singleRecord(headerLayout(), header), csv.records,
                         singleRecord(trailerLayout(), trailer), singleRecord(endLayout(), end), &error)) {
        writeLine(stderr, error);
        return ExitError;
    }
    writeLine(stdout, QStringLiteral("imported: %1 data records, %2 values changed")
                          .arg(csv.records.rowCount())
                          .arg(csv.changeCount));
    return ExitAccepted;
}
