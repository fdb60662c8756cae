#pragma once

// The text rule written step by step as it is defined, to hold the single-pass implementation
// against: katakana, half-width mapping, trim of the characters up to U+0020 at both ends,
// filter to the bank character set, fit.

#include "U_CharConverter.h"

#include <QString>
#include <QStringView>

inline bool isBankChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= 0xFF61 && u <= 0xFF9F);
}

inline QString textRuleByStep(const QString &text, int length)
{
    const QString mapped = ToHalfWidth(HiraganaToKatakana(text));
    qsizetype begin = 0;
    qsizetype end = mapped.size();
    while (begin < end && mapped.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && mapped.at(end - 1).unicode() <= 0x20)
        --end;
    QString kept;
    for (const QChar c : QStringView(mapped).sliced(begin, end - begin)) {
        if (isBankChar(c))
            kept.append(c);
    }
    return kept.size() > length ? kept.left(length) : kept.leftJustified(length, QLatin1Char(' '));
}
