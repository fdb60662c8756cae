// velmora-cli: checks, converts and dumps record files the way the editor reads and writes them,
// applies the field rules, looks up the bank directory, and checks or fixes the trailer's totals
// and the bank names. Arguments and output are UTF-8.

#include "CliLint.h"
#include "CliSupport.h"
#include "FieldNumber.h"
#include "RecordFile.h"
#include "RecordLayout.h"
#include "RecordWriter.h"
#include "U_CharConverter.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

using namespace velmora;
using namespace cli;

namespace {

int usage()
{
    writeLine(stderr, QStringLiteral("usage: velmora-cli check FILE | normalize number|text LENGTH TEXT | "
                                     "convert IN OUT | dump FILE | bank CODE [BRANCH] | totals FILE | "
                                     "fix IN OUT [--totals] [--bank-names] | lint FILE [--json] | "
                                     "results FILE | failed FILE OUT"));
    // 64 is kept apart from the verbs' own codes 0 to 3.
    return ExitUsage;
}

int check(const QString &path)
{
    // Only the verdict is wanted, not the records, so nullptr is passed.
    return report(ReadRecordFile(path, nullptr));
}

int normalize(const QString &rule, const QString &lengthText, const QString &text)
{
    bool ok = false;
    const int length = lengthText.toInt(&ok);
    // A length that is not a whole number, or is negative, is a usage problem, and so is a rule
    // other than number or text.
    if (!ok || length < 0)
        return usage();
    if (rule == QLatin1String("number"))
        writeLine(stdout, ConvertFieldNumber(text, length));
    else if (rule == QLatin1String("text"))
        writeLine(stdout, ConvertFieldText(text, length));
    else
        return usage();
    return ExitAccepted;
}

int convert(const QString &in, const QString &out)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(in, &records);
    if (result.status != ReadResult::Accepted)
        return report(result);
    // Header, trailer and end are each held as one line, so each is cut into a one-record store by
    // its own layout; the callback prints the accepted count only once the file has been written.
    return writeRecords(out, singleRecord(headerLayout(), records.header), records.data,
                        singleRecord(trailerLayout(), records.trailer),
                        singleRecord(endLayout(), records.end), [&] { report(result); });
}

void appendCells(QByteArray &out, const QStringList &cells)
{
    // Cells are joined by tabs and the row ends in a line break; a row with no cells gives an
    // empty line.
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (c > 0)
            out.append('\t');
        out.append(cells.at(c).toUtf8());
    }
    out.append('\n');
}

int dump(const QString &path)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(path, &records);
    if (result.status != ReadResult::Accepted)
        return report(result);
    QByteArray out;
    appendCells(out, CutRecordLine(records.header, headerLayout().lengths));
    for (int row = 0; row < records.data.rowCount(); ++row) {
        appendCells(out, records.data.cells(row));
        // Output is written out whenever the buffer reaches 1 MiB (1 << 20 bytes), so the text of
        // a large file is never held whole.
        if (out.size() >= (1 << 20)) {
            writeOut(out);
            out.resize(0);
        }
    }
    appendCells(out, CutRecordLine(records.trailer, trailerLayout().lengths));
    appendCells(out, CutRecordLine(records.end, endLayout().lengths));
    writeOut(out);
    return ExitAccepted;
}

} // namespace

int main(int argc, char **argv)
{
    // argc counts the program name and the verb, so "check FILE" has argc 3; the verbs kept in
    // other files get only what follows the verb.
    const QString command = argc > 1 ? argument(argv[1]) : QString();
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(argument(argv[i]));
    int code;
    if (command == QLatin1String("check") && argc == 3)
        code = check(argument(argv[2]));
    else if (command == QLatin1String("normalize") && argc == 5)
        code = normalize(argument(argv[2]), argument(argv[3]), argument(argv[4]));
    else if (command == QLatin1String("convert") && argc == 4)
        code = convert(argument(argv[2]), argument(argv[3]));
    else if (command == QLatin1String("dump") && argc == 3)
        code = dump(argument(argv[2]));
    else if (command == QLatin1String("bank") && (argc == 3 || argc == 4))
        code = bank(arguments);
    else if (command == QLatin1String("totals") && argc == 3)
        code = totals(arguments);
    else if (command == QLatin1String("fix") && argc >= 4 && argc <= 6)
        code = fix(arguments);
    else if (command == QLatin1String("lint") &&
             (argc == 3 || (argc == 4 && argument(argv[3]) == QLatin1String("--json"))))
        code = runLint(argument(argv[2]), argc == 4);
    else if (command == QLatin1String("results") && argc == 3)
        code = results(arguments);
    else if (command == QLatin1String("failed") && argc == 4)
        code = failed(arguments);
    else
        code = usage();
    // Output goes through fwrite, so standard output is flushed before the code is returned.
    std::fflush(stdout);
    return code;
}
