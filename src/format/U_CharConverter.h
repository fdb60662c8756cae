#pragma once

#include <QString>

// The text rule for text fields: hiragana to katakana, half-width mapping, trim,
// filter to the bank character set (U+FF61..U+FF9F, A-Z, 0-9, space), fit to length.
QString ConvertFieldText(QString text, int length);

// Replaces U+3041..U+3093 by the katakana 0x60 higher; every other character stays.
QString HiraganaToKatakana(QString text);

// The half-width mapping step of the text rule on its own (exposed for tests and tools).
QString ToHalfWidth(QStringView text);
