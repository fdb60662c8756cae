#pragma once

#include "RecordLayout.h"

#include <QChar>
#include <QStringView>

// The characters a bank's intake takes in each kind of text field. The typing rule keeps a wider
// set (every half-width katakana sign); these are the sets the bank accepts.
namespace velmora {

enum class FieldCharset
{
    Number,   // a numeric field: 0-9
    Name,     // 委託者名, 預金者名, 顧客番号: ｱ-ﾝ ﾞ ﾟ A-Z 0-9 space ( ) - .
    BankName, // bank and branch names: as names, with "-" as the only symbol
    Filler,   // ダミー: spaces only
};

// The character set of a field of the given record kind, by column.
FieldCharset fieldCharset(RecordKind kind, int column);

// True when the bank takes c in a field of that set.
bool isBankChar(FieldCharset set, QChar c);

// True when every character of text is taken in a field of that set.
bool isBankText(FieldCharset set, QStringView text);

} // namespace velmora
