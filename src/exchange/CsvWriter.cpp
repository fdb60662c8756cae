#include "CsvWriter.h"

#include "Cp932.h"
#include "EncodedRow.h"
#include "RecordLayout.h"
#include "ReplacingFile.h"

namespace velmora {

namespace {

constexpr qsizetype FlushAt = qsizetype(1) << 20;
constexpr int ProgressEvery = 8192;

void appendQuoted(QByteArray &out, QByteArrayView value)
{
    out.append('"');
    // Neither encoding has '"' (0x22) inside a multi-byte character.
    for (qsizetype from = 0;;) {
        const qsizetype quote = value.indexOf('"', from);
        if (quote < 0) {
            out.append(value.sliced(from));
            break;
        }
        out.append(value.sliced(from, quote + 1 - from)).append('"');
        from = quote + 1;
    }
    out.append('"');
}

} // namespace

ExchangeStatus WriteCsvFile(const QString &path, const RecordStore &data, CsvEncoding encoding, bool trim,
                            QString *error, const ExchangeProgress &progress)
{
    ReplacingFile file;
    if (!file.open(path, error))
        return ExchangeStatus::Failed;
    QByteArray buffer;
    buffer.reserve(FlushAt + 4096);
    if (encoding == CsvEncoding::Utf8)
        buffer.append("\xEF\xBB\xBF");
    const QStringList titles = dataLayout().titles();
    for (qsizetype c = 0; c < titles.size(); ++c) {
        if (c > 0)
            buffer.append(',');
        appendQuoted(buffer,
                     encoding == CsvEncoding::Utf8 ? titles.at(c).toUtf8() : cp932::encode(titles.at(c)));
    }
    buffer.append("\r\n");

    EncodedRow cells(data, encoding, trim);
    const int rows = data.rowCount();
    for (int row = 0; row < rows; ++row) {
        cells.load(row);
        for (int c = 0; c < cells.columnCount(); ++c) {
            if (c > 0)
                buffer.append(',');
            appendQuoted(buffer, cells.cell(c));
        }
        buffer.append("\r\n");
        if (buffer.size() >= FlushAt) {
            if (!file.write(buffer.constData(), buffer.size(), error))
                return ExchangeStatus::Failed;
            buffer.resize(0);
        }
        if (progress && (row + 1) % ProgressEvery == 0 && !progress(row + 1, rows))
            return ExchangeStatus::Cancelled;
    }
    if (!file.write(buffer.constData(), buffer.size(), error) || !file.commit(error))
        return ExchangeStatus::Failed;
    return ExchangeStatus::Done;
}

} // namespace velmora
