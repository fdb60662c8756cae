#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Code page 932 (Windows Shift_JIS), table-driven and independent of the host's converters.
// Decoding is lenient: a malformed or unassigned sequence becomes U+30FB.
// Encoding writes "?" (0x3F) for a character that code page 932 lacks.
namespace velmora::cp932 {

constexpr char16_t Substitute = u'\u30FB';
constexpr char Unencodable = '?';

// True for a byte that starts a double-byte character (0x81..0x9F, 0xE0..0xFC).
bool isLeadByte(unsigned char b);
// The character of a byte that is not a lead byte.
char16_t decodeSingle(unsigned char b);
// The single byte for c, or -1 when c has no single-byte code.
int encodeSingle(char16_t c);

QString decode(QByteArrayView bytes);
// Decodes bytes into out, which has room for bytes.size() units; returns the units written.
qsizetype decodeInto(QByteArrayView bytes, char16_t *out);
QByteArray encode(QStringView text);
// Appends the bytes of text and returns how many of its UTF-16 units were written as "?".
qsizetype encodeAppend(QStringView text, QByteArray &out);

// What encoding text would give, without building the bytes: its length in bytes, how many
// characters would be written as "?", and the index of the first of them (-1 when none).
struct EncodedSize
{
    qsizetype bytes = 0;
    qsizetype unencodable = 0;
    qsizetype firstUnencodable = -1;
};
EncodedSize encodedSize(QStringView text);

} // namespace velmora::cp932
