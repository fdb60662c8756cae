/*
 * Holds the four fixed record layouts of the direct-debit file as function-local statics, each
 * pairing comma-separated titles with per-column lengths, kinds and fixed values; layoutOf picks
 * one by RecordKind. Edit masks are generated from kind and length by BuildEditMask. blankRecord
 * passes those masks to BlankCells, which reads each mask's first character to choose zero or
 * space fill, then writes the layout's fixed values over the result.
 */
#include "RecordLayout.h"

namespace velmora {

namespace {

// Short aliases keep each layout's kind list aligned column by column with its length list.
constexpr FieldKind N = FieldKind::Numeric;
constexpr FieldKind T = FieldKind::Text;

} // namespace

QStringList RecordLayout::titles() const
{
    // The shown titles contain no commas of their own, so splitting yields one title per column,
    // e.g. 13 for the header.
    return titleText.split(QLatin1Char(','));
}

QStringList RecordLayout::masks() const
{
    QStringList result;
    result.reserve(lengths.size());
    for (qsizetype c = 0; c < lengths.size(); ++c)
        result.append(BuildEditMask(kinds.at(c), lengths.at(c)));
    return result;
}

QStringList RecordLayout::blankRecord() const
{
    QStringList cells = BlankCells(masks(), lengths);
    // A fixed value replaces the whole blank cell, so header column 1 becomes "91" instead of
    // "00".
    for (const auto &[column, value] : fixedValues)
        cells[column] = value;
    return cells;
}

const RecordLayout &headerLayout()
{
    // Built once on the first call, so the returned reference stays valid for the program's
    // lifetime.
    static const RecordLayout layout{
        RecordKind::Header,
        QString::fromUtf8("ﾃﾞｰﾀ区分,種別ｺｰﾄﾞ,ｺｰﾄﾞ区分,委託者ｺｰﾄﾞ,委託者名,引落日,取引銀行番号,取引銀行名,"
                          "取引支店番号,取引支店名,預金種目,口座番号,ダミー"),
        {1, 2, 1, 10, 40, 4, 4, 15, 3, 15, 1, 7, 17},
        {N, N, N, N, T, N, N, T, N, T, N, N, T},
        {{0, QStringLiteral("1")}, {1, QStringLiteral("91")}, {10, QStringLiteral("1")}},
    };
    return layout;
}

const RecordLayout &dataLayout()
{
    static const RecordLayout layout{
        RecordKind::Data,
        QString::fromUtf8("ﾃﾞｰﾀ区分,引落銀行番号,引落銀行名,引落支店番号,引落支店名,ダミー,預金種目,口座番号,"
                          "預金者名,引落金額,新規ｺｰﾄﾞ,顧客番号,振替結果ｺｰﾄﾞ,ダミー"),
        {1, 4, 15, 3, 15, 4, 1, 7, 30, 10, 1, 20, 1, 8},
        {N, N, T, N, T, T, N, N, T, N, N, T, N, T},
        {{0, QStringLiteral("2")}, {6, QStringLiteral("1")}},
    };
    return layout;
}

const RecordLayout &trailerLayout()
{
    static const RecordLayout layout{
        RecordKind::Trailer,
        QString::fromUtf8(
            "ﾃﾞｰﾀ区分,合計件数,合計金額,振替済件数,振替済金額,振替不能件数,振替不能金額,ダミー"),
        {1, 6, 12, 6, 12, 6, 12, 65},
        {N, N, N, N, N, N, N, T},
        {{0, QStringLiteral("8")}},
    };
    return layout;
}

const RecordLayout &endLayout()
{
    static const RecordLayout layout{
        RecordKind::End, QString::fromUtf8("ﾃﾞｰﾀ区分,ダミー"), {1, 119}, {N, T}, {{0, QStringLiteral("9")}},
    };
    return layout;
}

const RecordLayout &layoutOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Header:
        return headerLayout();
    case RecordKind::Data:
        return dataLayout();
    case RecordKind::Trailer:
        return trailerLayout();
    case RecordKind::End:
        return endLayout();
    }
    // Every enumerator returns above; this only covers the path past the switch.
    Q_UNREACHABLE();
}

QString BuildEditMask(FieldKind kind, int length)
{
    // Numeric length 3 gives "000;1; "; text length 2 gives ">cc;1; ".
    const QString pattern = kind == FieldKind::Numeric ? QString(length, QLatin1Char('0'))
                                                       : QLatin1Char('>') + QString(length, QLatin1Char('c'));
    return pattern + QLatin1String(";1; ");
}

FieldKind FieldKindOfMask(const QString &mask)
{
    return mask.startsWith(QLatin1Char('>')) ? FieldKind::Text : FieldKind::Numeric;
}

QStringList BlankCells(const QStringList &masks, const QList<int> &lengths)
{
    Q_ASSERT(masks.size() == lengths.size());
    QStringList cells;
    cells.reserve(lengths.size());
    for (qsizetype c = 0; c < lengths.size(); ++c) {
        // The fill is read back from the mask: a mask starting with '0' fills with zeros, any
        // other with spaces.
        const QLatin1Char fill(masks.at(c).startsWith(QLatin1Char('0')) ? '0' : ' ');
        cells.append(QString(lengths.at(c), fill));
    }
    return cells;
}

} // namespace velmora
