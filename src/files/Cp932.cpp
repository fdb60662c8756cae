#include "Cp932.h"

#include <array>
#include <cstring>

namespace velmora::cp932 {

#include "Cp932Table.inc"

namespace {

constexpr int TrailCount = 188; // 0x40-0x7E and 0x80-0xFC
static_assert(std::size(kDoubleByte) == 60 * TrailCount);

// The public functions may be interposed, so the decoder's loops use these inline forms.
inline bool isLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

inline bool isTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

inline int leadIndex(unsigned char b)
{
    return b < 0xE0 ? b - 0x81 : b - 0xE0 + 31;
}

inline int trailIndex(unsigned char b)
{
    return b < 0x80 ? b - 0x40 : b - 0x41;
}

// The character of a lead byte and a valid trail byte; 0 when the code is unassigned.
inline char16_t doubleByte(unsigned char lead, unsigned char trail)
{
    return kDoubleByte[leadIndex(lead) * TrailCount + trailIndex(trail)];
}

// The code written for each UTF-16 unit: a single byte (< 0x100) or a lead and trail byte
// (>= 0x8140); 0 for a unit code page 932 lacks, except for U+0000 itself.
struct EncodeTable
{
    std::array<quint16, 0x10000> codes{};

    EncodeTable()
    {
        for (int b = 0; b < 256; ++b) {
            if (!isLead(uchar(b)))
                codes[kSingleByte[b]] = quint16(b);
        }
        const quint16 *skip = kDecodeOnly;
        const quint16 *skipEnd = kDecodeOnly + std::size(kDecodeOnly);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(uchar(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrailByte(uchar(trail)))
                    continue;
                const char16_t c = doubleByte(uchar(lead), uchar(trail));
                const quint16 code = quint16((lead << 8) | trail);
                if (c == 0)
                    continue;
                if (skip != skipEnd && *skip == code) {
                    ++skip;
                    continue;
                }
                codes[c] = code;
            }
        }
    }
};

const EncodeTable &encodeTable()
{
    static const EncodeTable table;
    return table;
}

} // namespace

bool isLeadByte(unsigned char b)
{
    return isLead(b);
}

char16_t decodeSingle(unsigned char b)
{
    return kSingleByte[b];
}

int encodeSingle(char16_t c)
{
    if (c < 0x80)
        return c;
    const quint16 code = encodeTable().codes[c];
    return code != 0 && code < 0x100 ? int(code) : -1;
}

qsizetype decodeInto(QByteArrayView bytes, char16_t *out)
{
    char16_t *const begin = out;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            // Runs of ASCII, the digits and spaces of a record, go eight bytes at a time.
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                for (int i = 0; i < 8; ++i)
                    out[i] = p[i];
                p += 8;
                out += 8;
                continue;
            }
        }
        const unsigned char b = *p++;
        if (!isLead(b)) {
            *out++ = kSingleByte[b];
        } else if (p < end && isTrailByte(*p)) {
            const char16_t c = doubleByte(b, *p++);
            *out++ = c != 0 ? c : Substitute;
        } else {
            // A lead byte without a trail stands alone; the byte after it is read on its own.
            *out++ = Substitute;
        }
    }
    return out - begin;
}

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    text.truncate(decodeInto(bytes, reinterpret_cast<char16_t *>(text.data())));
    return text;
}

qsizetype encodeAppend(QStringView text, QByteArray &out)
{
    qsizetype substituted = 0;
    const qsizetype start = out.size();
    out.resize(start + 2 * text.size());
    char *dst = out.data() + start;
    const EncodeTable &table = encodeTable();
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *dst++ = char(c);
            continue;
        }
        if (char16_t(c - 0xFF61) < 0x3F) {
            // Half-width katakana, the bulk of a record's names, without the table.
            *dst++ = char(c - (0xFF61 - 0xA1));
            continue;
        }
        const quint16 code = table.codes[c];
        if (code == 0) {
            *dst++ = Unencodable;
            ++substituted;
        } else if (code < 0x100) {
            *dst++ = char(code);
        } else {
            *dst++ = char(code >> 8);
            *dst++ = char(code & 0xFF);
        }
    }
    out.truncate(dst - out.constData());
    return substituted;
}

EncodedSize encodedSize(QStringView text)
{
    EncodedSize size;
    const EncodeTable &table = encodeTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            ++size.bytes;
            continue;
        }
        const quint16 code = table.codes[c];
        size.bytes += code >= 0x100 ? 2 : 1;
        if (code == 0 && size.unencodable++ == 0)
            size.firstUnencodable = i;
    }
    return size;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    encodeAppend(text, out);
    return out;
}

} // namespace velmora::cp932
