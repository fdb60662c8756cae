/*
 * Strips spaces, then left-pads with zeros: "1 2" at length 4 gives "0012".
 */
#include "FieldNumber.h"

QString ConvertFieldNumber(QString text, int length)
{
    text.remove(QLatin1Char(' '));
    const qsizetype missing = length - text.size();
    if (missing > 0)
        text.prepend(QString(missing, QLatin1Char('0')));
    return text;
}
