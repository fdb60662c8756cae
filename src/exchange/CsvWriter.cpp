/*
 * Streams a record store out as CSV. The writer puts the byte-order mark for UTF-8 first, then the
 * quoted titles line, then appends each row through EncodedRow into one buffer. That buffer goes
 * to a ReplacingFile whenever it passes FlushAt bytes. The file is committed only after its last
 * bytes are written.
 */
#include "CsvWriter.h"

#include "Cp932.h"
#include "EncodedRow.h"
#include "RecordLayout.h"
#include "ReplacingFile.h"

namespace velmora {

namespace {

constexpr qsizetype FlushAt = qsizetype(1) << 20;
constexpr int ProgressEvery = 8192;

} // namespace

ExchangeStatus WriteCsvFile(const QString &path, const RecordStore &data, CsvEncoding encoding, bool trim,
                            QString *error, const ExchangeProgress &progress)
{
    ReplacingFile file;
    if (!file.open(path, error))
        return ExchangeStatus::Failed;
    QByteArray buffer;
    // The slack past FlushAt lets most lines land beyond the threshold without the buffer growing.
    buffer.reserve(FlushAt + 4096);
    if (encoding == CsvEncoding::Utf8)
        buffer.append("\xEF\xBB\xBF");
    // The titles hold no quote.
    const QString titles =
        QLatin1Char('"') + dataLayout().titles().join(QStringLiteral("\",\"")) + QStringLiteral("\"\r\n");
    buffer.append(encoding == CsvEncoding::Utf8 ? titles.toUtf8() : cp932::encode(titles));

    EncodedRow cells(data, encoding, trim);
    const int rows = data.rowCount();
    for (int row = 0; row < rows; ++row) {
        cells.appendCsvLine(row, buffer);
        if (buffer.size() >= FlushAt) {
            if (!file.write(buffer.constData(), buffer.size(), error))
                return ExchangeStatus::Failed;
            buffer.resize(0);
        }
        // For example, row 8191 reports 8192 of rows. A false return skips commit, so the
        // ReplacingFile's destructor removes the new file.
        if (progress && (row + 1) % ProgressEvery == 0 && !progress(row + 1, rows))
            return ExchangeStatus::Cancelled;
    }
    if (!file.write(buffer.constData(), buffer.size(), error) || !file.commit(error))
        return ExchangeStatus::Failed;
    return ExchangeStatus::Done;
}

} // namespace velmora
