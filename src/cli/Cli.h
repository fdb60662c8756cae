#pragma once

// What the verbs of velmora-cli share: exit codes and output. Output is UTF-8.

#include "RecordFile.h"

#include <QString>

#include <cstdio>

constexpr int ExitAccepted = 0;
constexpr int ExitNotAccepted = 1;
constexpr int ExitError = 2;
constexpr int ExitUsage = 64;

void writeLine(FILE *stream, const QString &text);
// Prints the outcome of a read as check does; returns the exit code, ExitAccepted when accepted.
int report(const velmora::ReadResult &result);

int results(const QString &path);
int failed(const QString &in, const QString &out);
