/*
 * Runs the pre-send document check on a record file and prints its findings, either as
 * compiler-style lines or as a JSON array. runLint reads the file. A read failure goes to standard
 * error with exit 2, and a file the editor refuses becomes one F0 finding. An accepted file is cut
 * into header, trailer and end stores and checked once. Every finding passes through Output, which
 * counts errors and warnings by severity and buffers its text, flushing at 1 MiB and at finish.
 * finish closes the array or prints the totals line, and returns 1 when there is any error.
 */
#include "CliLint.h"

#include "Check.h"
#include "CliSupport.h"
#include "RecordFile.h"
#include "RecordLayout.h"
#include "RecordStore.h"

#include <QByteArray>

#include <cstdio>

using namespace velmora;
using cli::singleRecord;

namespace {

void flush(QByteArray &out, FILE *stream = stdout)
{
    std::fwrite(out.constData(), 1, size_t(out.size()), stream);
    // The buffer is emptied after each write so it can take more output.
    out.resize(0);
}

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8.
void appendJsonString(QByteArray &out, const QString &text)
{
    out.append('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out.append('\\').append(char(u));
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(u));
            out.append(escaped);
        } else {
            out.append(QStringView(&c, 1).toUtf8());
        }
    }
    out.append('"');
}

struct Line
{
    int line;
    int column;
    const char *record; // nullptr: not a record
    // A null field is written as JSON null, an empty but non-null one as "".
    QString field;
    CheckCode code;
    QString message;
};

class Output
{
  public:
    Output(const QString &path, bool json) : m_path(path.toUtf8()), m_json(json)
    {
        if (m_json)
            m_out.append('[');
    }

    void add(const Line &l)
    {
        const Severity severity = severityOf(l.code);
        (severity == Severity::Error ? m_errors : m_warnings)++;
        const char *severityText = severity == Severity::Error ? "error" : "warning";
        if (m_json) {
            // m_first keeps the comma off the first object, so the array stays valid JSON.
            m_out.append(m_first ? "\n" : ",\n");
            m_first = false;
            m_out.append("{\"line\":").append(QByteArray::number(l.line));
            m_out.append(",\"column\":").append(QByteArray::number(l.column));
            m_out.append(",\"record\":");
            if (l.record)
                m_out.append('"').append(l.record).append('"');
            else
                m_out.append("null");
            m_out.append(",\"field\":");
            if (l.field.isNull())
                m_out.append("null");
            else
                appendJsonString(m_out, l.field);
            m_out.append(",\"severity\":\"").append(severityText).append('"');
            m_out.append(",\"code\":\"").append(checkRule(l.code).name).append('"');
            m_out.append(",\"message\":");
            appendJsonString(m_out, l.message);
            m_out.append('}');
        } else {
            m_out.append(m_path).append(':').append(QByteArray::number(l.line)).append(':');
            m_out.append(QByteArray::number(l.column)).append(": ").append(severityText).append(": ");
            m_out.append(l.message.toUtf8()).append(" [").append(checkRule(l.code).name).append("]\n");
        }
        // 1 << 20 is 1 MiB, which bounds memory on files with many findings.
        if (m_out.size() >= (1 << 20))
            flush(m_out);
    }

    int finish()
    {
        if (m_json) {
            // With no findings the output is "[]".
            m_out.append(m_first ? "]\n" : "\n]\n");
        } else {
            m_out.append(QByteArray::number(m_errors)).append(m_errors == 1 ? " error, " : " errors, ");
            m_out.append(QByteArray::number(m_warnings))
                .append(m_warnings == 1 ? " warning\n" : " warnings\n");
        }
        flush(m_out);
        // Warnings alone still give exit 0.
        return m_errors > 0 ? 1 : 0;
    }

  private:
    QByteArray m_path;
    bool m_json;
    bool m_first = true;
    QByteArray m_out;
    qint64 m_errors = 0;
    qint64 m_warnings = 0;
};

} // namespace

int runLint(const QString &path, bool json)
{
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(path, &records);
    if (result.status == ReadResult::Failed) {
        QByteArray error = result.error.toUtf8() + '\n';
        flush(error, stderr);
        return 2;
    }
    Output output(path, json);
    if (result.status == ReadResult::NotAccepted) {
        // The file the editor refuses: one finding that says why.
        const Acceptance &a = result.acceptance;
        if (a.lineCount < 4)
            output.add(
                {1, 1, nullptr, QString(), CheckCode::F0,
                 QString::fromUtf8("%1 行しかありません。全銀協ファイルはヘッダ・データ・トレーラ・エンドの "
                                   "4 行以上です")
                     .arg(a.lineCount)});
        else
            output.add(
                {a.badLine + 1, 1, nullptr, QString(), CheckCode::F0,
                 QString::fromUtf8("この行は %1 文字です。全銀協ファイルの行はどれも 120 文字にしてください")
                     .arg(a.badLength)});
        return output.finish();
    }
    const RecordStore header = singleRecord(headerLayout(), records.header);
    const RecordStore trailer = singleRecord(trailerLayout(), records.trailer);
    const RecordStore end = singleRecord(endLayout(), records.end);
    DocumentCheck check(header, records.data, trailer, end);
    check.run(DocumentCheck::Mode::Once);
    std::array<QStringList, 4> titles;
    // titles and Keys are indexed by the kind's value, so their order must follow RecordKind:
    // header, data, trailer, end.
    for (const RecordKind kind : {RecordKind::Header, RecordKind::Data, RecordKind::Trailer, RecordKind::End})
        titles[size_t(kind)] = layoutOf(kind).titles();
    static const char *const Keys[4] = {"header", "data", "trailer", "end"};
    for (const Finding &f : check.findings())
        output.add({check.lineOf(f), fieldPosition(f.kind, f.column), Keys[int(f.kind)],
                    titles[size_t(f.kind)].value(f.column), f.code, check.message(f)});
    return output.finish();
}
