#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The four fixed record layouts of the 全銀協 direct-debit file: titles, field lengths,
// edit masks and blank records. Every layout adds up to RecordLength characters.
namespace velmora {

constexpr int RecordLength = 120;

enum class RecordKind { Header, Data, Trailer, End };
enum class FieldKind { Numeric, Text };

struct RecordLayout
{
    RecordKind kind;
    QString titleText;   // comma-separated titles, split into row 0 of the grid
    QList<int> lengths;  // field lengths, indexed by column
    QList<FieldKind> kinds;
    // Values that overwrite the zeros/spaces of the blank record: (column, text).
    QList<QPair<int, QString>> fixedValues;

    int fieldCount() const { return int(lengths.size()); }
    QStringList titles() const;
    // Edit masks built from kind and length: "0"×n + ";1; " or ">" + "c"×n + ";1; ".
    QStringList masks() const;
    // The blank record as cells: zeros/spaces by the masks, then the fixed values.
    QStringList blankRecord() const;
};

const RecordLayout &headerLayout();
const RecordLayout &dataLayout();
const RecordLayout &trailerLayout();
const RecordLayout &endLayout();
const RecordLayout &layoutOf(RecordKind kind);

QString BuildEditMask(FieldKind kind, int length);
// A field's kind is told by the first character of its mask: ">" is text, anything else numeric.
FieldKind FieldKindOfMask(const QString &mask);
// Cells of a blank record for the given masks and lengths (zeros in numeric, spaces in text fields).
QStringList BlankCells(const QStringList &masks, const QList<int> &lengths);

} // namespace velmora
