#pragma once

#include "RecordFile.h"
#include "RecordLayout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

// What the verbs of velmora-cli share: exit codes, UTF-8 output, reading a record file.
namespace cli {

constexpr int ExitAccepted = 0;
constexpr int ExitNotAccepted = 1;
constexpr int ExitError = 2;
// Written, but with records that are not 120 bytes or characters saved as "?".
constexpr int ExitNotBankClean = 3;
constexpr int ExitUsage = 64;

void writeOut(const QByteArray &bytes);
// Writes text and a line break, UTF-8.
void writeLine(FILE *stream, const QString &text);
// An argument as the shell passes it, UTF-8.
QString argument(const char *arg);

// Prints the outcome of a read as check does; returns the exit code, ExitAccepted when accepted.
int report(const velmora::ReadResult &result);
// A store holding one record line cut by the layout.
velmora::RecordStore singleRecord(const velmora::RecordLayout &layout, QStringView line);

// Writes a record file through the editor's writer. On success runs written (which prints what
// the verb reports), then warns on standard error when the bytes are not bank-clean. Returns
// ExitAccepted, ExitNotBankClean or ExitError.
int writeRecords(const QString &path, const velmora::RecordStore &header, const velmora::RecordStore &data,
                 const velmora::RecordStore &trailer, const velmora::RecordStore &end,
                 const std::function<void()> &written = {});

// Recomputes the trailer's totals from the data records into trailer (row 0) and prints them;
// false, with the reason on standard error, when they cannot be computed.
bool recomputeTrailer(const velmora::RecordStore &data, velmora::RecordStore &trailer);

// The verbs kept in files of their own; arguments follow the verb. They print their usage
// problems and return ExitUsage.
int bank(const QStringList &arguments);
int totals(const QStringList &arguments);
int fix(const QStringList &arguments);
int results(const QStringList &arguments);
int failed(const QStringList &arguments);
int exportFile(const QStringList &arguments);
int importCsv(const QStringList &arguments);

} // namespace cli
