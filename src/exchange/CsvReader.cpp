/*
 * Reads a CSV file's bytes, settles their encoding and turns the text into records of values.
 * ReadCsvFile loads the file under a size limit. DetectCsvEncoding chooses UTF-8 when the bytes
 * carry its mark or are well-formed throughout, and Shift JIS otherwise. DecodeCsvText then
 * refuses UTF-16, NUL bytes and malformed input, giving the line of the first bad byte.
 * DetectCsvSeparator looks at the first line only, and CsvParser walks the decoded text one record
 * per next() call, handing out views into that text.
 */
#include "CsvReader.h"

#include "Cp932.h"
#include "RecordFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

#include <cstring>

namespace velmora {

namespace {

constexpr char16_t Lf = 0x0A;
constexpr char16_t Cr = 0x0D;
constexpr char16_t Quote = u'"';

bool hasUtf8Mark(QByteArrayView bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF;
}

// The offset of the first byte that does not begin a well-formed UTF-8 sequence (no overlong
// forms, no surrogates, nothing above U+10FFFF); -1 when there is none.
qsizetype findInvalidUtf8(QByteArrayView bytes)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = begin + bytes.size();
    const unsigned char *p = begin;
    while (p < end) {
        // Eight ASCII bytes at a time.
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // No byte of the word has its high bit set, so all eight are ASCII; memcpy avoids an
            // unaligned read.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // E0 must be followed by A0 or above to avoid overlong forms, and ED by 9F or below to
            // keep out the surrogates.
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            // F0 needs 90 or above, and F4 allows at most 8F so the result stays at or below
            // U+10FFFF; F5 and above, and stray continuation bytes, fail below.
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return p - begin;
        }
        // A sequence cut short by the end fails at its lead byte: "E3 81" as the last two bytes
        // gives the offset of E3.
        if (end - p < length || p[1] < low || p[1] > high)
            return p - begin;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return p - begin;
        }
        p += length;
    }
    return -1;
}

// The line (from 1) of a byte offset: line breaks before it (CR LF, LF, CR) plus one.
qint64 lineOfOffset(QByteArrayView bytes, qsizetype offset)
{
    qint64 line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n')
            ++line;
        else if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            ++line;
    }
    return line;
}

} // namespace

QString CsvLineError(qint64 line, const QString &what)
{
    return QString::fromUtf8("%1 行目: %2").arg(line).arg(what);
}

bool ReadCsvFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    // Checked before opening, so a directory or a missing path is named as such rather than as an
    // open failure.
    if (!QFileInfo(path).isFile()) {
        *error = OpenErrorText(path, QFileInfo(path).isDir() ? EISDIR : ENOENT);
        return false;
    }
    // errno is cleared so that only a value set by this open is reported; EACCES is used when none
    // was set.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = OpenErrorText(path, errno != 0 ? errno : EACCES);
        return false;
    }
    // The size is checked before readAll; MaxCsvFileSize >> 20 shows the limit in MiB.
    if (file.size() > MaxCsvFileSize) {
        *error = QString::fromUtf8("CSV ファイルが大きすぎます（%1 MiB まで）").arg(MaxCsvFileSize >> 20);
        return false;
    }
    errno = 0;
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = OpenErrorText(path, errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

CsvEncoding DetectCsvEncoding(QByteArrayView bytes)
{
    // Pure ASCII and empty input count as UTF-8; anything malformed as UTF-8 is taken as Shift JIS
    // without being checked as such.
    if (hasUtf8Mark(bytes) || findInvalidUtf8(bytes) < 0)
        return CsvEncoding::Utf8;
    return CsvEncoding::ShiftJis;
}

bool DecodeCsvText(QByteArrayView bytes, CsvEncoding encoding, QString *text, QString *error)
{
    // A UTF-16 byte-order mark, in either byte order, is refused whatever encoding was asked for.
    if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                              (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF))) {
        *error = CsvLineError(
            1, QString::fromUtf8("UTF-16 の CSV は読めません。UTF-8 かシフト JIS で保存してください"));
        return false;
    }
    if (encoding == CsvEncoding::Utf8 && hasUtf8Mark(bytes))
        bytes = bytes.sliced(3);
    // An empty view may have no data at all, which memchr must not be given.
    const void *nul = bytes.isEmpty() ? nullptr : std::memchr(bytes.data(), 0, size_t(bytes.size()));
    if (nul) {
        const qsizetype at = static_cast<const char *>(nul) - bytes.data();
        *error = CsvLineError(lineOfOffset(bytes, at),
                              QString::fromUtf8("NUL 文字があります。テキストの CSV ファイルではありません"));
        return false;
    }
    qsizetype bad = -1;
    if (encoding == CsvEncoding::Utf8) {
        // Qt's decoder tells whether anything was malformed; where, only a second look finds.
        QStringDecoder decoder(QStringConverter::Utf8);
        *text = decoder.decode(bytes);
        if (decoder.hasError())
            bad = qMax<qsizetype>(0, findInvalidUtf8(bytes));
    } else {
        bad = cp932::findInvalid(bytes);
        if (bad < 0)
            *text = cp932::decode(bytes);
    }
    if (bad >= 0) {
        text->clear();
        *error = CsvLineError(
            lineOfOffset(bytes, bad),
            encoding == CsvEncoding::Utf8
                ? QString::fromUtf8("UTF-8 として読めない文字があります。文字コードを確かめてください")
                : QString::fromUtf8("シフト JIS として読めない文字があります。文字コードを確かめてください"));
        return false;
    }
    return true;
}

QChar DetectCsvSeparator(QStringView text)
{
    qsizetype commas = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Quotes toggle, so separators and line breaks inside a quoted value are skipped; counting
        // stops at the first line break outside quotes.
        if (u == Quote)
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (u == u',')
            ++commas;
        else if (u == u'\t')
            ++tabs;
        else if (u == Cr || u == Lf)
            break;
    }
    // Ties, including no separators at all, give a comma: "a\tb,c\td" has 2 tabs to 1 comma and
    // gives a tab.
    return tabs > commas ? QLatin1Char('\t') : QLatin1Char(',');
}

// Only a view is kept, so the text must outlive the parser and every value it hands out.
CsvParser::CsvParser(QStringView text, QChar separator) : m_text(text), m_separator(separator.unicode()) {}

CsvParser::Status CsvParser::fail(qint64 line, const QString &what)
{
    m_error = CsvLineError(line, what);
    return Error;
}

CsvParser::Status CsvParser::next()
{
    const char16_t *const data = m_text.utf16();
    const qsizetype size = m_text.size();
    for (;;) {
        if (m_pos >= size)
            return End;
        // Values are views into the text or into m_unquoted, and they stay valid until the next
        // call.
        m_values.clear();
        m_recordLine = m_line;
        bool quoted = false;
        for (;;) {
            const qsizetype column = qsizetype(m_values.size());
            if (m_pos < size && data[m_pos] == Quote) {
                // A quoted value: up to the quote that is not doubled.
                quoted = true;
                const qint64 startLine = m_line;
                const qsizetype start = ++m_pos;
                qsizetype segment = start;
                QString *copy = nullptr;
                for (;;) {
                    if (m_pos >= size)
                        return fail(startLine,
                                    QString::fromUtf8("引用符（\"）で始まる値が閉じられていません"));
                    const char16_t c = data[m_pos];
                    if (c == Quote) {
                        // A doubled quote copies the segment up to and including its first quote,
                        // then skips both: "a""b" gives a"b.
                        if (m_pos + 1 < size && data[m_pos + 1] == Quote) {
                            if (!copy) {
                                if (m_unquoted.size() <= size_t(column))
                                    m_unquoted.resize(size_t(column) + 1);
                                copy = &m_unquoted[size_t(column)];
                                copy->resize(0);
                            }
                            copy->append(QStringView(data + segment, m_pos + 1 - segment));
                            m_pos += 2;
                            segment = m_pos;
                            continue;
                        }
                        break;
                    }
                    // Breaks inside quoted values are counted too, CR LF once at its LF, so later
                    // records keep their true line numbers.
                    if (c == Lf || (c == Cr && !(m_pos + 1 < size && data[m_pos + 1] == Lf)))
                        ++m_line;
                    ++m_pos;
                    // The limit counts the value as it will be stored: the copied part plus the
                    // current segment.
                    if ((copy ? copy->size() : 0) + (m_pos - segment) > MaxCsvValueLength)
                        return fail(
                            startLine,
                            QString::fromUtf8("値が長すぎます（%1 文字まで）").arg(MaxCsvValueLength));
                }
                if (copy) {
                    copy->append(QStringView(data + segment, m_pos - segment));
                    m_values.emplace_back(*copy);
                } else {
                    m_values.emplace_back(data + start, m_pos - start);
                }
                ++m_pos; // the closing quote
                // After the closing quote only a separator, a line break or the end of the text
                // may follow.
                if (m_pos < size && data[m_pos] != m_separator && data[m_pos] != Cr && data[m_pos] != Lf)
                    return fail(m_line, QString::fromUtf8("引用符（\"）で閉じた値の後ろに文字があります"));
            } else {
                const qsizetype start = m_pos;
                while (m_pos < size) {
                    const char16_t c = data[m_pos];
                    if (c == m_separator || c == Cr || c == Lf)
                        break;
                    if (c == Quote)
                        return fail(m_line, QString::fromUtf8(
                                                "引用符（\"）で囲まれていない値の中に引用符があります"));
                    ++m_pos;
                    if (m_pos - start > MaxCsvValueLength)
                        return fail(
                            m_line,
                            QString::fromUtf8("値が長すぎます（%1 文字まで）").arg(MaxCsvValueLength));
                }
                m_values.emplace_back(data + start, m_pos - start);
            }
            // A separator at the very end adds one more empty value: "a," gives two values.
            if (m_pos < size && data[m_pos] == m_separator) {
                ++m_pos;
                continue;
            }
            // The end of the record: a line break or the end of the text.
            if (m_pos < size) {
                if (data[m_pos] == Cr && m_pos + 1 < size && data[m_pos + 1] == Lf)
                    ++m_pos;
                ++m_pos;
                ++m_line;
            }
            break;
        }
        // A line with nothing on it is skipped, but a lone "" is a record holding one empty value.
        if (m_values.size() == 1 && m_values.front().isEmpty() && !quoted)
            continue; // an empty line
        return Record;
    }
}

} // namespace velmora
