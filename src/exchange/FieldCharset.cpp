/*
 * Maps each text field of a record kind to its allowed character set, and tests single characters
 * against that set. Header and data columns not named here fall to BankName, and trailer and end
 * records are fillers throughout.
 */
#include "FieldCharset.h"

namespace velmora {

FieldCharset FieldCharsetOf(RecordKind kind, int column)
{
    switch (kind) {
    case RecordKind::Header:
        return column == 4    ? FieldCharset::Name
               : column == 12 ? FieldCharset::Filler
                              : FieldCharset::BankName;
    case RecordKind::Data:
        if (column == 8 || column == 11)
            return FieldCharset::Name;
        return column == 5 || column == 13 ? FieldCharset::Filler : FieldCharset::BankName;
    case RecordKind::Trailer:
    case RecordKind::End:
        break;
    }
    return FieldCharset::Filler;
}

bool FieldCharsetAllows(FieldCharset charset, QChar c)
{
    const char16_t u = c.unicode();
    // A space passes every set, and it is the only character a filler takes.
    if (u == u' ')
        return true;
    if (charset == FieldCharset::Filler)
        return false;
    // U+FF71..U+FF9F is half-width ｱ through ﾟ.
    if ((u >= 0xFF71 && u <= 0xFF9F) || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-')
        return true;
    return charset == FieldCharset::Name && (u == u'(' || u == u')' || u == u'.');
}

} // namespace velmora
