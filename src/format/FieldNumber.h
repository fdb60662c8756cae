#pragma once

#include <QString>

// The numeric rule: drop every space, then fill with zeros on the left up to length.
// A value longer than the field is left as it is.
QString ConvertFieldNumber(QString text, int length);
