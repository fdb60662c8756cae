#pragma once

// What the verbs of velmora-cli share: exit codes, output lines, the report of a record-file read.

#include "RecordFile.h"
#include "RecordLayout.h"

#include <QString>
#include <QStringList>

#include <cstdio>

constexpr int ExitAccepted = 0;
constexpr int ExitNotAccepted = 1;
constexpr int ExitError = 2;
constexpr int ExitUsage = 64;

// Writes text and a line break in UTF-8.
void writeLine(FILE *stream, const QString &text);
// Prints the usage lines; returns ExitUsage.
int usage();
// Prints the outcome of a record-file read as check does; ExitAccepted when accepted.
int report(const velmora::ReadResult &result);
// A store holding one record cut by the layout's lengths.
velmora::RecordStore singleRecord(const velmora::RecordLayout &layout, QStringView line);

// The verbs in files of their own; each takes the arguments after the verb.
int CliExport(const QStringList &arguments);
int CliImport(const QStringList &arguments);
