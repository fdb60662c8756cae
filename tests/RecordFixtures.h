#pragma once

// Record lines, the bytes of record files and the files themselves, for the tests that need no
// widgets as well as for the window tests.

#include "Cp932.h"
#include "RecordLayout.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace fixture {

using namespace velmora;

inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// A record line: the layout's blank record with some fields replaced (values padded or cut to
// their field's length: text fields with spaces on the right, numbers with zeros on the left).
inline QString line(const RecordLayout &layout, const QList<QPair<int, QString>> &fields = {})
{
    QStringList cells = layout.blankRecord();
    for (const auto &[column, value] : fields) {
        const int length = layout.lengths.at(column);
        if (layout.kinds.at(column) == FieldKind::Numeric)
            cells[column] =
                QString(qMax(0, length - int(value.size())), QLatin1Char('0')) + value.right(length);
        else
            cells[column] = (value + QString(length, QLatin1Char(' '))).left(length);
    }
    return cells.join(QString());
}

// The data record for number i: a depositor name in half-width katakana and the amount i * 100.
inline QString dataLine(int i)
{
    return line(dataLayout(), {{1, QStringLiteral("0001")},
                               {2, QString::fromUtf8("ﾐｽﾞﾎ")},
                               {7, QString::number(1000000 + i)},
                               {8, QString::fromUtf8("ﾔﾏﾀﾞ ﾀﾛｳ%1").arg(i)},
                               {9, QString::number(i * 100)}});
}

// A whole record file's lines: header, `records` data records, trailer, end.
inline QStringList lines(int records)
{
    QStringList result{
        line(headerLayout(), {{4, QString::fromUtf8("ｶ)ﾍﾞﾙﾓｰﾗ")}, {5, QStringLiteral("1215")}})};
    for (int i = 1; i <= records; ++i)
        result.append(dataLine(i));
    result.append(line(trailerLayout(), {{1, QString::number(records)}}));
    result.append(line(endLayout()));
    return result;
}

// A 120-character record: the kind digit, then letters, digits, half-width kana and spaces;
// variant shifts the pattern, so that records of one kind differ.
inline QString recordLine(char16_t kind, int variant = 0)
{
    const QString pattern = u8("ABCDEFGHIJ0123456789ｱｲｳｴｵｶﾞﾊﾟ ");
    QString line(1, QChar(kind));
    while (line.size() < RecordLength)
        line.append(pattern.at((line.size() + variant) % pattern.size()));
    return line;
}

// Header, `dataRecords` data records (variants 0, 1, ...), trailer and end, as recordLine makes them.
inline QStringList recordLines(int dataRecords)
{
    QStringList lines{recordLine(u'1')};
    for (int i = 0; i < dataRecords; ++i)
        lines.append(recordLine(u'2', i));
    lines << recordLine(u'8') << recordLine(u'9');
    return lines;
}

// Lines in code page 932, each followed by its break except the last, then the tail.
inline QByteArray cp932Lines(const QStringList &lines, const QByteArray &lineBreak = "\r\n",
                             const QByteArray &tail = {})
{
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            bytes += lineBreak;
        bytes += cp932::encode(lines.at(i));
    }
    return bytes + tail;
}

// The UTF-16 code units of text, without a byte order mark.
inline QByteArray utf16Bytes(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (littleEndian)
            bytes.append(char(u & 0xFF)).append(char(u >> 8));
        else
            bytes.append(char(u >> 8)).append(char(u & 0xFF));
    }
    return bytes;
}

// The bytes of the given values (0 to 255).
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int v : values)
        result.append(char(v));
    return result;
}

inline const QByteArray Utf8Mark = bytes({0xEF, 0xBB, 0xBF});
inline const QByteArray Utf16LEMark = bytes({0xFF, 0xFE});
inline const QByteArray Utf16BEMark = bytes({0xFE, 0xFF});

inline bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The file's content; empty when it cannot be read.
inline QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace fixture
