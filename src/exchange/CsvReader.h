#pragma once

#include "Exchange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

namespace velmora {

// A value longer than this is not a field of a record: its line is refused.
constexpr int MaxCsvValueLength = 500;

// A CSV file larger than this is refused before it is read: it cannot hold a batch of records.
constexpr qint64 MaxCsvFileSize = qint64(1) << 30;
// Reads a whole CSV file; false with the open or read error (or the size refusal) otherwise.
bool ReadCsvFile(const QString &path, QByteArray *bytes, QString *error);

// The encoding the bytes are most likely in: UTF-8 after a UTF-8 mark or when the bytes are valid
// UTF-8, Shift_JIS otherwise.
CsvEncoding DetectCsvEncoding(QByteArrayView bytes);
// Decodes CSV bytes in the given encoding, a UTF-8 mark skipped. Bytes that are not text in that
// encoding (a NUL, a malformed sequence, a UTF-16 mark) give false and an error naming the line.
bool DecodeCsvText(QByteArrayView bytes, CsvEncoding encoding, QString *text, QString *error);
// The separator of the first record: a tab when it has more tabs than commas, else a comma.
QChar DetectCsvSeparator(QStringView text);

// Reads records of comma- or tab-separated values: a value may be quoted with ", a quote inside
// doubled, and then hold separators and line breaks. Lines end at CR LF, LF or CR; a line with
// no characters at all is no record.
class CsvParser
{
  public:
    CsvParser(QStringView text, QChar separator);

    enum Status
    {
        Record,
        End,
        Error
    };
    Status next();
    // The values of the record just read; they stay valid until the next call.
    const std::vector<QStringView> &values() const { return m_values; }
    // The line (from 1) on which the record just read begins.
    qint64 line() const { return m_recordLine; }
    // Characters read so far.
    qsizetype position() const { return m_pos; }
    QString error() const { return m_error; }

  private:
    Status fail(qint64 line, const QString &what);

    QStringView m_text;
    char16_t m_separator;
    qsizetype m_pos = 0;
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
    std::vector<QStringView> m_values;
    // Unquoted copies of values that held doubled quotes, one buffer a column.
    std::vector<QString> m_unquoted;
    QString m_error;
};

// "N 行目: what".
QString CsvLineError(qint64 line, const QString &what);

} // namespace velmora
