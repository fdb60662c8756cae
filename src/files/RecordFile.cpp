#include "RecordFile.h"

#include "Cp932.h"
#include "RecordLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// Files are read in pieces of this size.
constexpr qsizetype PieceSize = ReadPieceSize;
// A file larger than this is checked once without keeping anything before it is loaded, so that
// rejecting a large file never costs its size in memory.
constexpr qint64 CheckFirstSize = qint64(256) << 20;

constexpr char16_t Nul = 0x00;
constexpr char16_t Lf = 0x0A;
constexpr char16_t Cr = 0x0D;

// ---------------------------------------------------------------------------------------------
// Error texts

// Windows-like descriptions of the system errors met while opening or reading a file.
QString openErrorDescription(const QString &fullPath, int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
        if (!QFileInfo(QFileInfo(fullPath).absolutePath()).isDir())
            return QString::fromUtf8("指定されたパスが見つかりません");
        return QString::fromUtf8("指定されたファイルが見つかりません");
    case ENOTDIR:
        return QString::fromUtf8("指定されたパスが見つかりません");
    case EACCES:
    case EPERM:
    case EISDIR:
        return QString::fromUtf8("アクセスが拒否されました");
    case EMFILE:
    case ENFILE:
        return QString::fromUtf8("開いているファイルが多すぎます");
    case ENAMETOOLONG:
        return QString::fromUtf8("ファイル名または拡張子が長すぎます");
    case EBUSY:
    case ETXTBSY:
        return QString::fromUtf8("プロセスはファイルにアクセスできません。別のプロセスが使用中です");
    case EIO:
        return QString::fromUtf8("I/O デバイス エラーが発生したため、要求を実行できませんでした");
    default:
        return QString::fromUtf8("システム エラー %1").arg(errnoValue);
    }
}

QString fullPathOf(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// ---------------------------------------------------------------------------------------------
// Byte scanning

template <typename Unit> inline bool isBreakUnit(Unit u)
{
    return u == Unit(Nul) || u == Unit(Lf) || u == Unit(Cr);
}

// True when any of the n units is CR, LF or NUL; written so that the compiler vectorises it.
template <typename Unit> inline bool hasBreak(const Unit *p, qsizetype n)
{
    unsigned any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= unsigned(p[i] == Unit(Nul)) | unsigned(p[i] == Unit(Lf)) | unsigned(p[i] == Unit(Cr));
    return any != 0;
}

// The first CR, LF or NUL in [p, end), or end. Records are RecordLength units long, so the unit
// right after one is tried first.
template <typename Unit> inline const Unit *findBreak(const Unit *p, const Unit *end)
{
    if (end - p > RecordLength && isBreakUnit(p[RecordLength]) && !hasBreak(p, RecordLength))
        return p + RecordLength;
    while (p < end && !isBreakUnit(*p))
        ++p;
    return p;
}

inline bool isLead(uchar b)
{
    return uchar(b - 0x81) < 0x1F || uchar(b - 0xE0) < 0x1D;
}

inline bool isTrail(uchar b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

inline bool hasLeadByte(const uchar *p, qsizetype n)
{
    unsigned any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= unsigned(uchar(p[i] - 0x81) < 0x1F) | unsigned(uchar(p[i] - 0xE0) < 0x1D);
    return any != 0;
}

// Characters of a run of code page 932 bytes: a lead byte and a valid trail byte make one.
qsizetype countCp932Chars(const uchar *p, qsizetype n)
{
    qsizetype chars = 0;
    for (qsizetype i = 0; i < n; ++chars)
        i += (isLead(p[i]) && i + 1 < n && isTrail(p[i + 1])) ? 2 : 1;
    return chars;
}

// ---------------------------------------------------------------------------------------------
// Strict UTF-8

// Decodes UTF-8 piece by piece and fails at the first malformed sequence: a stray continuation
// byte, an overlong form, an encoded surrogate, a value above U+10FFFF, or a truncated sequence.
class Utf8Decoder
{
  public:
    // Appends the units of the bytes to out, which has room for n + 1 units.
    bool decode(const uchar *p, qsizetype n, char16_t *out, qsizetype *written)
    {
        return run<true>(p, n, out, written);
    }
    // Only checks the bytes, for the part of a file after the last line that counts.
    bool check(const uchar *p, qsizetype n)
    {
        qsizetype none = 0;
        return run<false>(p, n, nullptr, &none);
    }
    // False when the bytes so far end inside a sequence.
    bool complete() const { return m_need == 0; }

  private:
    template <bool Write> bool run(const uchar *p, qsizetype n, char16_t *out, qsizetype *written)
    {
        char16_t *o = out;
        const uchar *const end = p + n;
        while (p < end) {
            if (m_need == 0 && end - p >= AsciiRun && isAscii(p)) {
                // Runs of ASCII, the bulk of a record file, go through without a branch a byte.
                if constexpr (Write) {
                    for (int i = 0; i < AsciiRun; ++i)
                        o[i] = p[i];
                    o += AsciiRun;
                }
                p += AsciiRun;
                continue;
            }
            if (m_need == 0 && end - p >= 3) {
                // A whole sequence of one to three bytes, the characters of a record, is decoded
                // at once; anything else goes through the byte-by-byte steps below.
                const uchar b0 = p[0];
                const uchar b1 = p[1];
                const uchar b2 = p[2];
                if (b0 < 0x80) {
                    if constexpr (Write)
                        *o++ = b0;
                    ++p;
                    continue;
                }
                if ((b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                    const char16_t c = char16_t(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
                    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                        if constexpr (Write)
                            *o++ = c;
                        p += 3;
                        continue;
                    }
                } else if (b0 >= 0xC2 && b0 <= 0xDF && (b1 & 0xC0) == 0x80) {
                    if constexpr (Write)
                        *o++ = char16_t(((b0 & 0x1F) << 6) | (b1 & 0x3F));
                    p += 2;
                    continue;
                }
            }
            const uchar b = *p++;
            if (m_need == 0) {
                if (b < 0x80) {
                    if constexpr (Write)
                        *o++ = b;
                } else if (b >= 0xC2 && b <= 0xDF) {
                    start(1, b & 0x1F, 0x80, 0xBF);
                } else if (b >= 0xE0 && b <= 0xEF) {
                    start(2, b & 0x0F, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
                } else if (b >= 0xF0 && b <= 0xF4) {
                    start(3, b & 0x07, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
                } else {
                    return false;
                }
                continue;
            }
            if (b < m_low || b > m_high)
                return false;
            m_low = 0x80;
            m_high = 0xBF;
            m_value = (m_value << 6) | (b & 0x3F);
            if (--m_need > 0)
                continue;
            if constexpr (Write) {
                if (m_value >= 0x10000) {
                    *o++ = char16_t(0xD800 + ((m_value - 0x10000) >> 10));
                    *o++ = char16_t(0xDC00 + (m_value & 0x3FF));
                } else {
                    *o++ = char16_t(m_value);
                }
            }
        }
        *written = o - out;
        return true;
    }

    static constexpr int AsciiRun = 16;
    static bool isAscii(const uchar *p)
    {
        quint64 a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        return ((a | b) & 0x8080808080808080ULL) == 0;
    }

    void start(int need, char32_t value, uchar low, uchar high)
    {
        m_need = need;
        m_value = value;
        m_low = low;
        m_high = high;
    }

    int m_need = 0;
    char32_t m_value = 0;
    uchar m_low = 0x80;
    uchar m_high = 0xBF;
};

// ---------------------------------------------------------------------------------------------
// Lines

// Decides acceptance line by line and, while the file can still be accepted, keeps its lines:
// the first as the header, every later one in the data store. The last two are taken out of the
// store at the end, when they are known to be the trailer and the end record.
class LineCollector
{
  public:
    explicit LineCollector(bool keep) : m_keep(keep), m_data(dataLayout().lengths) {}

    void reserve(qsizetype rows)
    {
        if (m_keep)
            m_data.reserve(rows);
    }
    // True while the file can still be accepted.
    bool open() const { return m_badLine < 0; }
    // True when the lines are kept, not only checked.
    bool keeps() const { return m_keep; }
    // After a wrong line only the count goes on, until it is known to reach 4.
    bool wantsLines() const { return m_badLine < 0 || m_lines < 4; }

    // A line of RecordLength single bytes of code page 932.
    void singleByteLine(const char *bytes)
    {
        if (m_keep) {
            if (m_lines == 0)
                m_header = cp932::decode(QByteArrayView(bytes, RecordLength));
            else
                m_data.appendSingleByteRecord(bytes);
        }
        ++m_lines;
    }
    // A line of RecordLength units, one of them without a single-byte code.
    void wideLine(const char16_t *units)
    {
        if (m_keep) {
            if (m_lines == 0)
                m_header = QString(reinterpret_cast<const QChar *>(units), RecordLength);
            else
                m_data.appendWideRecord(units);
        }
        ++m_lines;
    }
    void textLine(QStringView line)
    {
        if (m_keep) {
            if (m_lines == 0)
                m_header = line.toString();
            else
                m_data.appendRecord(line);
        }
        ++m_lines;
    }
    void wrongLine(qint64 length)
    {
        if (m_badLine < 0) {
            m_badLine = m_lines;
            m_badLength = length;
            m_header.clear();
            m_data.clear();
        }
        ++m_lines;
    }
    void countedLine() { ++m_lines; }

    ReadResult finish(LoadedRecords *out)
    {
        ReadResult result;
        result.status = ReadResult::NotAccepted;
        Acceptance &acceptance = result.acceptance;
        acceptance.lineCount = int(std::min<qint64>(m_lines, std::numeric_limits<int>::max()));
        if (m_lines < 4)
            return result;
        if (m_badLine >= 0) {
            acceptance.badLine = int(m_badLine);
            acceptance.badLength = m_badLength;
            return result;
        }
        acceptance.accepted = true;
        result.status = ReadResult::Accepted;
        if (m_keep && out) {
            const int rows = m_data.rowCount();
            out->header = std::move(m_header);
            out->trailer = m_data.recordText(rows - 2);
            out->end = m_data.recordText(rows - 1);
            m_data.setRowCount(rows - 2);
            m_data.releaseSpareCapacity();
            out->data.swap(m_data);
        }
        return result;
    }

  private:
    bool m_keep;
    qint64 m_lines = 0;
    qint64 m_badLine = -1;
    qint64 m_badLength = 0;
    QString m_header;
    RecordStore m_data;
};

// Cuts a text that arrives in pieces into lines: CR, LF or CR LF end a line, a NUL ends the
// text, a break at the very end adds no line. Complete lines inside a piece go to the sink's
// line(); a line split over pieces arrives as piece() calls closed by endLine(). The sink
// answers whether it wants further lines.
template <typename Unit, typename Sink> class LineSplitter
{
  public:
    explicit LineSplitter(Sink &sink) : m_sink(sink) {}

    // False once the text has ended or the sink wants no further lines.
    bool feed(const Unit *p, const Unit *end)
    {
        if (m_stopped)
            return false;
        if (m_afterCr) {
            if (p == end)
                return true;
            if (*p == Unit(Lf))
                ++p;
            m_afterCr = false;
        }
        while (p < end) {
            const Unit *q = findBreak(p, end);
            if (q == end) {
                m_sink.piece(p, q - p);
                m_inLine = true;
                return true;
            }
            if (*q == Unit(Nul) && q == p && !m_inLine) {
                m_stopped = true; // a NUL at the start of a line adds no line
                return false;
            }
            bool more;
            if (m_inLine) {
                m_sink.piece(p, q - p);
                m_inLine = false;
                more = m_sink.endLine();
            } else {
                more = m_sink.line(p, q - p);
            }
            if (*q == Unit(Nul) || !more) {
                m_stopped = true;
                return false;
            }
            if (*q++ == Unit(Cr)) {
                if (q == end)
                    m_afterCr = true;
                else if (*q == Unit(Lf))
                    ++q;
            }
            p = q;
        }
        return true;
    }

    // The end of the input closes a line that is still open.
    void finish()
    {
        if (m_inLine && !m_stopped)
            m_sink.endLine();
        m_inLine = false;
        m_stopped = true;
    }

  private:
    Sink &m_sink;
    bool m_inLine = false;  // a line began in an earlier piece
    bool m_afterCr = false; // the previous piece ended with a CR: an LF next belongs to it
    bool m_stopped = false;
};

// Lines of a code page 932 file, looked at as bytes. CR, LF and NUL are never trail bytes, so
// the lines are found without decoding; a line without lead bytes has as many characters as
// bytes and goes to the store as it is; only a line with lead bytes is decoded.
class Cp932Lines
{
  public:
    explicit Cp932Lines(LineCollector &collector) : m_collector(collector) {}

    bool line(const uchar *p, qsizetype n)
    {
        if (!m_collector.open()) {
            m_collector.countedLine();
        } else if (n == RecordLength && !hasLeadByte(p, n)) {
            m_collector.singleByteLine(reinterpret_cast<const char *>(p));
        } else if (m_collector.keeps() && n <= MaxRecordBytes) {
            // Decoded on the stack; the store keeps it without a string of its own. The line has
            // a lead byte, and every double-byte code and the substitute character lack a
            // single-byte code, so the record is wide.
            char16_t units[MaxRecordBytes];
            const qsizetype chars = cp932::decodeInto(QByteArrayView(p, n), units);
            if (chars == RecordLength)
                m_collector.wideLine(units);
            else
                m_collector.wrongLine(chars);
        } else {
            // Only counted: a file that is only checked, or more bytes than a record can take.
            const qsizetype chars = countCp932Chars(p, n);
            if (chars == RecordLength) {
                Q_ASSERT(!m_collector.keeps());
                m_collector.countedLine();
            } else {
                m_collector.wrongLine(chars);
            }
        }
        return m_collector.wantsLines();
    }

    void piece(const uchar *p, qsizetype n)
    {
        if (!m_collector.open())
            return;
        if (!m_counting && m_held.size() + n <= MaxRecordBytes) {
            m_held.append(p, n);
            return;
        }
        // Longer than any record can be in bytes: only its characters are counted.
        if (!m_counting) {
            m_counting = true;
            count(m_held.constData(), m_held.size());
            m_held.clear();
        }
        count(p, n);
    }

    bool endLine()
    {
        if (!m_counting)
            return reset(line(m_held.constData(), m_held.size()));
        m_collector.wrongLine(m_chars);
        return reset(m_collector.wantsLines());
    }

  private:
    static constexpr qsizetype MaxRecordBytes = 2 * RecordLength;

    void count(const uchar *p, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            if (m_pendingLead && isTrail(p[i])) {
                m_pendingLead = false;
            } else {
                ++m_chars;
                m_pendingLead = isLead(p[i]);
            }
        }
    }
    bool reset(bool more)
    {
        m_held.clear();
        m_counting = false;
        m_pendingLead = false;
        m_chars = 0;
        return more;
    }

    LineCollector &m_collector;
    QVarLengthArray<uchar, MaxRecordBytes> m_held;
    bool m_counting = false;
    bool m_pendingLead = false;
    qint64 m_chars = 0;
};

// Lines of a decoded UTF-8 or UTF-16 text.
class TextLines
{
  public:
    explicit TextLines(LineCollector &collector) : m_collector(collector) {}

    bool line(const char16_t *p, qsizetype n)
    {
        if (!m_collector.open())
            m_collector.countedLine();
        else if (n == RecordLength)
            m_collector.textLine(QStringView(p, n));
        else
            m_collector.wrongLine(n);
        return m_collector.wantsLines();
    }

    void piece(const char16_t *p, qsizetype n)
    {
        if (!m_collector.open())
            return;
        const qsizetype keep = std::min<qsizetype>(n, RecordLength + 1 - m_held.size());
        if (keep > 0)
            m_held.append(p, keep);
        m_length += n;
    }

    bool endLine()
    {
        if (!m_collector.open())
            m_collector.countedLine();
        else if (m_length == RecordLength)
            m_collector.textLine(QStringView(m_held.constData(), m_held.size()));
        else
            m_collector.wrongLine(m_length);
        m_held.clear();
        m_length = 0;
        return m_collector.wantsLines();
    }

  private:
    LineCollector &m_collector;
    QVarLengthArray<char16_t, RecordLength + 1> m_held;
    qint64 m_length = 0;
};

// Reads a file's bytes piece by piece: the byte-order mark picks the decoding, the text goes
// through the line splitter into the collector.
class RecordReader
{
  public:
    explicit RecordReader(LineCollector &collector)
        : m_cp932(collector), m_text(collector), m_byteLines(m_cp932), m_textLines(m_text)
    {
    }

    // Feeds the next piece of the file; false once nothing further can change the result.
    bool feed(QByteArrayView bytes)
    {
        if (!m_started) {
            if (m_head.isEmpty() && bytes.size() >= 3)
                return begin(bytes);
            m_head.append(bytes.data(), bytes.size());
            if (m_head.size() < 3)
                return true;
            const QByteArray head = std::exchange(m_head, QByteArray());
            return begin(head);
        }
        return process(bytes);
    }

    // The end of the file. False for malformed UTF-8.
    bool finish()
    {
        if (!m_started) {
            const QByteArray head = std::exchange(m_head, QByteArray());
            begin(head);
        }
        if (m_malformed || (m_encoding == TextEncoding::Utf8 && !m_utf8.complete()))
            return false;
        if (m_encoding == TextEncoding::Cp932)
            m_byteLines.finish();
        else
            m_textLines.finish();
        return true;
    }

    TextEncoding encoding() const { return m_encoding; }

  private:
    bool begin(QByteArrayView bytes)
    {
        m_started = true;
        int mark = 0;
        m_encoding = DetectEncoding(bytes, &mark);
        return process(bytes.sliced(mark));
    }

    bool process(QByteArrayView bytes)
    {
        const auto *p = reinterpret_cast<const uchar *>(bytes.data());
        switch (m_encoding) {
        case TextEncoding::Cp932:
            return m_byteLines.feed(p, p + bytes.size());
        case TextEncoding::Utf8: {
            // Every byte is checked, even after the last line that counts.
            if (!m_linesOpen) {
                m_malformed = !m_utf8.check(p, bytes.size());
                return !m_malformed;
            }
            m_decoded.resize(size_t(bytes.size()) + 1);
            qsizetype units = 0;
            if (!m_utf8.decode(p, bytes.size(), m_decoded.data(), &units)) {
                m_malformed = true;
                return false;
            }
            m_linesOpen = m_textLines.feed(m_decoded.data(), m_decoded.data() + units);
            return true;
        }
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool little = m_encoding == TextEncoding::Utf16LE;
            m_decoded.resize(size_t(bytes.size() / 2) + 1);
            char16_t *o = m_decoded.data();
            qsizetype i = 0;
            if (m_oddByte >= 0 && bytes.size() > 0) {
                *o++ = little ? char16_t(m_oddByte | (p[0] << 8)) : char16_t((m_oddByte << 8) | p[0]);
                m_oddByte = -1;
                i = 1;
            }
            for (; i + 1 < bytes.size(); i += 2)
                *o++ = little ? char16_t(p[i] | (p[i + 1] << 8)) : char16_t((p[i] << 8) | p[i + 1]);
            if (i < bytes.size())
                m_oddByte = p[i];
            return m_textLines.feed(m_decoded.data(), o);
        }
        }
        Q_UNREACHABLE();
    }

    Cp932Lines m_cp932;
    TextLines m_text;
    LineSplitter<uchar, Cp932Lines> m_byteLines;
    LineSplitter<char16_t, TextLines> m_textLines;
    bool m_started = false;
    QByteArray m_head;
    TextEncoding m_encoding = TextEncoding::Cp932;
    Utf8Decoder m_utf8;
    bool m_malformed = false;
    bool m_linesOpen = true;
    int m_oddByte = -1;
    std::vector<char16_t> m_decoded;
};

ReadResult failed(const QString &error)
{
    ReadResult result;
    result.status = ReadResult::Failed;
    result.error = error;
    return result;
}

// Reads the open file from its start through the collector.
ReadResult readOpenFile(int fd, const QString &path, LineCollector &collector, LoadedRecords *out)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return failed(OpenErrorText(path, errno));
    RecordReader reader(collector);
    std::vector<char> buffer(static_cast<size_t>(PieceSize));
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(OpenErrorText(path, errno));
        }
        if (got == 0 || !reader.feed(QByteArrayView(buffer.data(), got)))
            break;
    }
    if (!reader.finish())
        return failed(EncodingErrorText());
    return collector.finish(out);
}

// The rows a file of this size holds at most when it is accepted.
qsizetype expectedRows(qint64 size)
{
    return qsizetype(size / (RecordLength + 2) + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString OpenErrorText(const QString &path, int errnoValue)
{
    const QString full = fullPathOf(path);
    return QString::fromUtf8("ファイル %1 は開けません。 %2 ")
        .arg(full, openErrorDescription(full, errnoValue));
}

QString EncodingErrorText()
{
    return QString::fromUtf8(
        "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません");
}

TextEncoding DetectEncoding(QByteArrayView bytes, int *markLength)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        *markLength = 3;
        return TextEncoding::Utf8;
    }
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        *markLength = 2;
        return TextEncoding::Utf16LE;
    }
    if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        *markLength = 2;
        return TextEncoding::Utf16BE;
    }
    *markLength = 0;
    return TextEncoding::Cp932;
}

bool DecodeRecordText(QByteArrayView bytes, QString *text, QString *error)
{
    int mark = 0;
    const TextEncoding encoding = DetectEncoding(bytes, &mark);
    const QByteArrayView body = bytes.sliced(mark);
    const auto *p = reinterpret_cast<const uchar *>(body.data());
    switch (encoding) {
    case TextEncoding::Cp932:
        *text = cp932::decode(body);
        return true;
    case TextEncoding::Utf8: {
        QString decoded(body.size() + 1, Qt::Uninitialized);
        qsizetype units = 0;
        Utf8Decoder decoder;
        if (!decoder.decode(p, body.size(), reinterpret_cast<char16_t *>(decoded.data()), &units) ||
            !decoder.complete()) {
            *error = EncodingErrorText();
            return false;
        }
        decoded.truncate(units);
        *text = decoded;
        return true;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        QString decoded(body.size() / 2, Qt::Uninitialized);
        char16_t *o = reinterpret_cast<char16_t *>(decoded.data());
        for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
            *o++ = encoding == TextEncoding::Utf16LE ? char16_t(p[i] | (p[i + 1] << 8))
                                                     : char16_t((p[i] << 8) | p[i + 1]);
        }
        *text = decoded;
        return true;
    }
    }
    Q_UNREACHABLE();
}

QStringList SplitRecordLines(QStringView text)
{
    QStringList lines;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] != QChar(Nul)) {
        const qsizetype start = i;
        while (i < n && text[i] != QChar(Nul) && text[i] != QChar(Cr) && text[i] != QChar(Lf))
            ++i;
        lines.append(text.sliced(start, i - start).toString());
        if (i < n && text[i] == QChar(Cr))
            ++i;
        if (i < n && text[i] == QChar(Lf))
            ++i;
    }
    return lines;
}

Acceptance AcceptRecordLines(const QStringList &lines)
{
    Acceptance acceptance;
    acceptance.lineCount = int(lines.size());
    if (lines.size() < 4)
        return acceptance;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).size() != RecordLength) {
            acceptance.badLine = int(i);
            acceptance.badLength = lines.at(i).size();
            return acceptance;
        }
    }
    acceptance.accepted = true;
    return acceptance;
}

QStringList CutRecordLine(QStringView line, const QList<int> &lengths)
{
    QStringList cells;
    cells.reserve(lengths.size());
    qsizetype start = 0;
    for (const int length : lengths) {
        cells.append(line.mid(std::min(start, line.size()), length).toString());
        start += length;
    }
    return cells;
}

LoadedRecords::LoadedRecords() : data(dataLayout().lengths) {}

ReadResult ReadRecordFile(const QString &path, LoadedRecords *out)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return failed(OpenErrorText(path, errno));
    if (!S_ISREG(st.st_mode))
        return failed(OpenErrorText(path, S_ISDIR(st.st_mode) ? EISDIR : EACCES));
    // Not blocking, in case the path was swapped for a FIFO after the test above.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(OpenErrorText(path, errno));
    ReadResult result;
    if (::fstat(fd, &st) != 0) {
        result = failed(OpenErrorText(path, errno));
    } else if (!S_ISREG(st.st_mode)) {
        result = failed(OpenErrorText(path, EACCES));
    } else {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!out || st.st_size > CheckFirstSize) {
            LineCollector check(false);
            result = readOpenFile(fd, path, check, nullptr);
        }
        if (out && (st.st_size <= CheckFirstSize || result.status == ReadResult::Accepted)) {
            LineCollector collector(true);
            // A checked file has told how many lines it holds; a record file ended early by a
            // NUL holds far fewer than its size suggests.
            collector.reserve(st.st_size > CheckFirstSize ? qsizetype(result.acceptance.lineCount)
                                                          : expectedRows(st.st_size));
            result = readOpenFile(fd, path, collector, out);
        }
    }
    ::close(fd);
    return result;
}

ReadResult ParseRecordBytes(QByteArrayView bytes, LoadedRecords *out, qsizetype pieceSize)
{
    Q_ASSERT(pieceSize > 0);
    LineCollector collector(out != nullptr);
    collector.reserve(expectedRows(bytes.size()));
    RecordReader reader(collector);
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        if (!reader.feed(bytes.sliced(at, std::min(pieceSize, bytes.size() - at))))
            break;
    }
    if (!reader.finish())
        return failed(EncodingErrorText());
    return collector.finish(out);
}

} // namespace velmora
