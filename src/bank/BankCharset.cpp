/*
 * Decides which characters a bank accepts in each field. fieldCharset picks the set by record kind
 * and column, isBankChar tests one UTF-16 unit against a set, and isBankText applies that test to
 * every unit of a text, so an empty text passes.
 */
#include "BankCharset.h"

namespace velmora {

FieldCharset fieldCharset(RecordKind kind, int column)
{
    const RecordLayout &layout = layoutOf(kind);
    // Numeric fields and columns outside the layout get Number before the kind's own columns are
    // looked at, so data column 8 is Name only when the layout marks it as text.
    if (column < 0 || column >= layout.fieldCount() || layout.kinds.at(column) == FieldKind::Numeric)
        return FieldCharset::Number;
    switch (kind) {
    case RecordKind::Header:
        if (column == 4)
            return FieldCharset::Name;
        if (column == 7 || column == 9)
            return FieldCharset::BankName;
        break;
    case RecordKind::Data:
        if (column == 8 || column == 11)
            return FieldCharset::Name;
        if (column == 2 || column == 4)
            return FieldCharset::BankName;
        break;
    case RecordKind::Trailer:
    case RecordKind::End:
        break;
    }
    // Every other text column, and any text column of a trailer or end record, is Filler.
    return FieldCharset::Filler;
}

bool isBankChar(FieldCharset set, QChar c)
{
    const char16_t u = c.unicode();
    const bool digit = u >= u'0' && u <= u'9';
    switch (set) {
    case FieldCharset::Number:
        return digit;
    case FieldCharset::Filler:
        return u == u' ';
    case FieldCharset::Name:
        // Name adds these three symbols and then falls through to the whole BankName set, so every
        // BankName character is also a Name character.
        if (u == u'(' || u == u')' || u == u'.')
            return true;
        [[fallthrough]];
    case FieldCharset::BankName:
        // ｱ..ﾝ, then the voiced and semi-voiced sound marks ﾞ ﾟ.
        return digit || (u >= u'A' && u <= u'Z') || u == u' ' || u == u'-' || (u >= 0xFF71 && u <= 0xFF9F);
    }
    return false;
}

bool isBankText(FieldCharset set, QStringView text)
{
    for (const QChar c : text)
        if (!isBankChar(set, c))
            return false;
    return true;
}

} // namespace velmora
