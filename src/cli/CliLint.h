#pragma once

#include <QString>

// velmora-cli lint FILE [--json]: the pre-send check on a record file, read as the editor reads
// it. Returns the exit code: 0 no errors, 1 errors, 2 read failure.
int runLint(const QString &path, bool json);
