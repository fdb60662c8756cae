#pragma once

#include "RecordStore.h"

#include <QByteArray>
#include <QString>

namespace velmora {

// What a save wrote that a bank does not take: records whose bytes are not RecordLength long (a
// full-width character takes two bytes), and characters that code page 932 lacks, written as "?".
struct SaveCounts
{
    qint64 oddRecords = 0;
    qint64 substituted = 0;
    bool bankClean() const { return oddRecords == 0 && substituted == 0; }
};

// The I/O error texts, chosen by errno.
QString SaveErrorText(int errnoValue);
// The note that follows the saved-file status text when the file is not bank-clean; empty when
// it is.
QString SaveWarningText(const SaveCounts &counts);

// The file's bytes: header row, data rows, trailer row, end row (row 0 of each store), each the
// concatenation of its cells; CR LF after all but the last; code page 932, no mark.
QByteArray BuildRecordBytes(const RecordStore &header, const RecordStore &data, const RecordStore &trailer,
                            const RecordStore &end);

// Writes those bytes to path so that path stays the same file: a symbolic link stays a link and
// the file it names gets the bytes; owner, group, mode, access control list and extended
// attributes stay. When a new file in the folder can carry all of that over (the folder is
// writable, the file has one name, the process may set its owner, group and attributes), the
// bytes go into that file, which is flushed and renamed over the old one, and the folder is
// flushed. Otherwise the file is rewritten in place: its space is reserved first, its old bytes
// are kept until the new ones are flushed and are written back when any step fails. Returns
// false and sets error (SaveErrorText) on failure, with the old bytes in place. A target that is
// not a regular file, or has no write permission bit, is refused before anything is written, and
// so is a file larger than the process may write. counts, when given, tells what the bytes hold
// that a bank does not take.
bool WriteRecordFile(const QString &path, const RecordStore &header, const RecordStore &data,
                     const RecordStore &trailer, const RecordStore &end, QString *error,
                     SaveCounts *counts = nullptr);

} // namespace velmora
