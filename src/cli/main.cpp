// velmora-cli: checks, converts and dumps record files the way the editor reads and writes them,
// and applies the field rules. Arguments and output are UTF-8.

#include "CliCommon.h"
#include "FieldNumber.h"
#include "RecordFile.h"
#include "RecordLayout.h"
#include "U_CharConverter.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

using namespace velmora;

namespace {

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

QString argument(const char *arg)
{
    return QString::fromUtf8(arg);
}

} // namespace

void writeLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usage()
{
    writeLine(stderr, QStringLiteral("usage: velmora-cli check FILE | normalize number|text LENGTH TEXT | "
                                     "convert IN OUT | dump FILE"));
    writeLine(stderr, QStringLiteral("       velmora-cli export FILE OUT.xlsx|OUT.csv [--sjis] [--trim]"));
    writeLine(stderr, QStringLiteral("       velmora-cli import CSV OUT [--template FILE]"));
    return ExitUsage;
}

// Prints the outcome of a read as check does; returns the exit code, ExitAccepted when accepted.
int report(const ReadResult &result)
{
    switch (result.status) {
    case ReadResult::Accepted:
        writeLine(stdout, QStringLiteral("accepted: %1 data records").arg(result.acceptance.lineCount - 3));
        return ExitAccepted;
    case ReadResult::NotAccepted: {
        const Acceptance &a = result.acceptance;
        if (a.lineCount < 4)
            writeLine(stdout, QStringLiteral("not accepted: %1 lines").arg(a.lineCount));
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

namespace {

int check(const QString &path)
{
    return report(ReadRecordFile(path, nullptr));
}

int normalize(const QString &rule, const QString &lengthText, const QString &text)
{
    bool ok = false;
    const int length = lengthText.toInt(&ok);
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
    QString error;
    if (!WriteRecordFile(out, singleRecord(headerLayout(), records.header), records.data,
                         singleRecord(trailerLayout(), records.trailer),
                         singleRecord(endLayout(), records.end), &error)) {
        writeLine(stderr, error);
        return ExitError;
    }
    return report(result);
}

void appendCells(QByteArray &out, const QStringList &cells)
{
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

// The arguments after the verb.
QStringList arguments(int argc, char **argv)
{
    QStringList list;
    for (int i = 2; i < argc; ++i)
        list.append(argument(argv[i]));
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    const QString command = argc > 1 ? argument(argv[1]) : QString();
    int code;
    if (command == QLatin1String("check") && argc == 3)
        code = check(argument(argv[2]));
    else if (command == QLatin1String("normalize") && argc == 5)
        code = normalize(argument(argv[2]), argument(argv[3]), argument(argv[4]));
    else if (command == QLatin1String("convert") && argc == 4)
        code = convert(argument(argv[2]), argument(argv[3]));
    else if (command == QLatin1String("dump") && argc == 3)
        code = dump(argument(argv[2]));
    else if (command == QLatin1String("export"))
        code = CliExport(arguments(argc, argv));
    else if (command == QLatin1String("import"))
        code = CliImport(arguments(argc, argv));
    else
        code = usage();
    std::fflush(stdout);
    return code;
}
