#include "U_CharConverter.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace {

constexpr char16_t FirstHiragana = 0x3041; // ぁ
constexpr char16_t LastHiragana = 0x3093;  // ん
constexpr char16_t KatakanaOffset = 0x60;  // ぁ U+3041 → ァ U+30A1

constexpr bool isConvertibleHiragana(char16_t c)
{
    return c >= FirstHiragana && c <= LastHiragana;
}

// The characters a text field keeps: half-width katakana block, A-Z, 0-9 and space.
constexpr bool isBankChar(char16_t c)
{
    return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= 0xFF61 && c <= 0xFF9F);
}

// The half-width form of one code unit: one or two units (second is 0 when there is one).
struct HalfWidth
{
    char16_t first;
    char16_t second;
};

// What one input unit contributes to a text field after katakana, half-width mapping and filter:
// the surviving bank characters, and whether its mapped form has a character above U+0020
// (such a character ends the leading trim even when the filter then drops it).
struct TextRuleEntry
{
    char16_t out[2];
    quint8 count;
    bool opens;
};

// Lookup tables over all 65536 code units, derived once from the Unicode decomposition data
// that Qt carries, so no mapping is typed by hand.
struct Tables
{
    std::array<HalfWidth, 0x10000> halfWidth;
    std::array<TextRuleEntry, 0x10000> textRule;

    Tables();
};

Tables::Tables()
{
    for (char32_t c = 0; c < 0x10000; ++c)
        halfWidth[c] = {char16_t(c), 0};

    // Half-width katakana, their punctuation and sound marks: the narrow decomposition of each
    // names the wide character that maps onto it (ア→ｱ, ー→ｰ, 「→｢, U+3099→ﾞ).
    QHash<char16_t, char16_t> narrowOf;
    for (char32_t c = 0xFF61; c <= 0xFF9F; ++c) {
        if (QChar::decompositionTag(c) != QChar::Narrow)
            continue;
        const QString wide = QChar::decomposition(c);
        if (wide.size() == 1)
            narrowOf.insert(wide.at(0).unicode(), char16_t(c));
    }
    for (auto it = narrowOf.cbegin(); it != narrowOf.cend(); ++it)
        halfWidth[it.key()] = {it.value(), 0};

    // Ideographic space and the full-width ASCII forms: their wide decomposition is the ASCII character.
    const auto mapWide = [this](char32_t c) {
        const QString ascii = QChar::decomposition(c);
        if (QChar::decompositionTag(c) == QChar::Wide && ascii.size() == 1)
            halfWidth[c] = {ascii.at(0).unicode(), 0};
    };
    mapWide(0x3000);
    for (char32_t c = 0xFF01; c <= 0xFF5E; ++c)
        mapWide(c);

    // Composed characters. Voiced and semi-voiced katakana decompose canonically into a letter and
    // U+3099/U+309A; when both have narrow forms the result is the two narrow units (ガ→ｶﾞ, ヷ→ﾜﾞ).
    // Letters whose base has no narrow form (ヸ ヹ ヾ, hiragana) stay. The spacing sound marks
    // ゛ ゜ decompose (compat) into a space and the combining mark, and become the narrow mark.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const QChar::Decomposition tag = QChar::decompositionTag(c);
        if (tag != QChar::Canonical && tag != QChar::Compat)
            continue;
        const QString parts = QChar::decomposition(c);
        if (parts.size() != 2)
            continue;
        const char16_t base = parts.at(0).unicode();
        const char16_t mark = parts.at(1).unicode();
        if (!narrowOf.contains(mark))
            continue;
        if (tag == QChar::Canonical && narrowOf.contains(base))
            halfWidth[c] = {narrowOf.value(base), narrowOf.value(mark)};
        else if (tag == QChar::Compat && base == u' ')
            halfWidth[c] = {narrowOf.value(mark), 0};
    }

    for (char32_t c = 0; c < 0x10000; ++c) {
        const char16_t katakana =
            isConvertibleHiragana(char16_t(c)) ? char16_t(c + KatakanaOffset) : char16_t(c);
        const HalfWidth mapped = halfWidth[katakana];
        TextRuleEntry entry{{0, 0}, 0, false};
        for (const char16_t unit : {mapped.first, mapped.second}) {
            if (unit == 0)
                continue;
            entry.opens = entry.opens || unit > 0x20;
            if (isBankChar(unit))
                entry.out[entry.count++] = unit;
        }
        // The fast path opens the field on an entry as a whole, so a mapped pair never starts
        // with a character that the trim would remove.
        Q_ASSERT(!entry.opens || mapped.first > 0x20);
        textRule[c] = entry;
    }
}

const Tables &tables()
{
    static const Tables instance;
    return instance;
}

} // namespace

QString HiraganaToKatakana(QString text)
{
    const auto isHiragana = [](QChar c) { return isConvertibleHiragana(c.unicode()); };
    const qsizetype first = std::find_if(text.cbegin(), text.cend(), isHiragana) - text.cbegin();
    if (first == text.size())
        return text;
    QChar *data = text.data();
    for (qsizetype i = first; i < text.size(); ++i) {
        if (isHiragana(data[i]))
            data[i] = QChar(char16_t(data[i].unicode() + KatakanaOffset));
    }
    return text;
}

QString ToHalfWidth(QStringView text)
{
    const auto &map = tables().halfWidth;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // The mapping reads its text as NUL-terminated: the result ends at the first NUL.
        if (c.isNull())
            break;
        const HalfWidth mapped = map[c.unicode()];
        result.append(QChar(mapped.first));
        if (mapped.second != 0)
            result.append(QChar(mapped.second));
    }
    return result;
}

// One pass over the input through the combined table. Leading characters whose mapped form lies
// at or below U+0020 are skipped (trim); trailing ones need no trim, because the result is padded
// with spaces anyway and, of the characters up to U+0020, the filter keeps only the space. The result starts
// as length spaces and is overwritten from the left, which fits and pads in one.
QString ConvertFieldText(QString text, int length)
{
    Q_ASSERT(length >= 0);
    const auto &table = tables().textRule;
    QString result(length, QLatin1Char(' '));
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = in + text.size();
    qsizetype written = 0;
    bool opened = false;
    for (; in != end && written < length; ++in) {
        if (*in == 0)
            break;
        const TextRuleEntry &entry = table[*in];
        if (!opened) {
            if (!entry.opens)
                continue;
            opened = true;
        }
        if (entry.count > 0)
            out[written++] = entry.out[0];
        if (entry.count > 1 && written < length)
            out[written++] = entry.out[1];
    }
    return result;
}
