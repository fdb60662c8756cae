#pragma once

#include "RecordLayout.h"

#include <QChar>

namespace velmora {

// The characters the pre-send check allows in a text field: names (委託者名, 預金者名, 顧客番号)
// take ｱ..ﾝ, ﾞ, ﾟ, A..Z, 0..9, space and ( ) - . ; bank and branch names the same with "-" as
// the only symbol; fillers (ダミー) spaces only.
enum class FieldCharset
{
    Name,
    BankName,
    Filler
};

// The character set of a text field of the given record kind.
FieldCharset FieldCharsetOf(RecordKind kind, int column);
bool FieldCharsetAllows(FieldCharset charset, QChar c);

} // namespace velmora
