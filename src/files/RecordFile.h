#pragma once

#include "RecordStore.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmora {

enum class TextEncoding
{
    Cp932,
    Utf8,
    Utf16LE,
    Utf16BE
};

// Texts of the errors the user sees.
QString OpenErrorText(const QString &path, int errnoValue); // "ファイル %s は開けません。 %s "
QString EncodingErrorText();                                // malformed UTF-8 after a UTF-8 mark

// --- Pure framing functions over bytes and text ---

// Picks the encoding from the byte-order mark and returns the length of the mark.
TextEncoding DetectEncoding(QByteArrayView bytes, int *markLength);
// Decodes the whole file. Fails (false, error set) only for malformed UTF-8 after a UTF-8 mark.
bool DecodeRecordText(QByteArrayView bytes, QString *text, QString *error);
// Cuts text into lines at CR, LF, CR LF; a NUL ends the text; a final break adds no line.
QStringList SplitRecordLines(QStringView text);

struct Acceptance
{
    bool accepted = false;
    // The number of lines. Fewer than 4 lines rule a file out before any length is looked at;
    // the file readers stop counting once a wrong line and a fourth line have been seen.
    int lineCount = 0;
    int badLine = -1;     // index of the first line that is not RecordLength long (4 lines or more)
    qint64 badLength = 0; // its length in UTF-16 code units
};
// More than 3 lines, every line exactly RecordLength code units.
Acceptance AcceptRecordLines(const QStringList &lines);
// Cuts a line into fields by the lengths, untrimmed.
QStringList CutRecordLine(QStringView line, const QList<int> &lengths);

// --- Reading and writing whole files ---
struct LoadedRecords
{
    LoadedRecords();
    QString header;   // the first line
    RecordStore data; // lines 1 .. n-3, cut by the data layout's lengths
    QString trailer;  // the second-to-last line
    QString end;      // the last line
};

struct ReadResult
{
    enum Status
    {
        Accepted,
        NotAccepted,
        Failed
    } status = Failed;
    QString error;         // Failed: the message for the error display
    Acceptance acceptance; // NotAccepted: why
};

// Reads a record file as the editor's loader does and, when it is accepted, fills out by
// position; out is untouched otherwise, and a null out only checks the file. Only regular files
// are read, in pieces, and reading stops at the first line that rules the file out (after a
// UTF-8 mark the rest is still checked for malformed sequences, without being kept).
ReadResult ReadRecordFile(const QString &path, LoadedRecords *out);
// Files are read in pieces of this size.
constexpr qsizetype ReadPieceSize = qsizetype(1) << 20;
// The same over bytes already in memory, handed to the reader in pieces of pieceSize bytes (the
// result does not depend on where the pieces end).
ReadResult ParseRecordBytes(QByteArrayView bytes, LoadedRecords *out, qsizetype pieceSize = ReadPieceSize);

} // namespace velmora
