/*
 * Turns the bytes of a CSV file into fixed-width data records. ImportCsv decodes the text, picks
 * the separator and reads rows with CsvParser. The first row decides whether columns are matched
 * by the data layout's titles or taken by position. Mapper then builds each row's record in one
 * reused buffer: a value the field can already hold is only padded, and any other goes through the
 * same rules as typed input, with each such change counted and handed to onChange. Any failure
 * leaves out->records empty with the error set.
 */
#include "CsvImport.h"

#include "BankCharset.h"
#include "CsvReader.h"
#include "FieldNumber.h"
#include "RecordLayout.h"
#include "U_CharConverter.h"

#include <array>

namespace velmora {

namespace {

// The data layout's column count, and the width of a positional CSV that includes a ﾃﾞｰﾀ区分 column.
constexpr int DataColumns = 14;
// Records read between two progress reports.
constexpr int ProgressEvery = 4096;

bool isBankCharacter(char16_t c)
{
    // The half-width block, upper-case letters, digits and space: what textChangeKinds counts as
    // surviving the text rule.
    return (c >= 0xFF61 && c <= 0xFF9F) || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ';
}

bool allDigits(QStringView value)
{
    for (const QChar c : value) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    return true;
}

// Why the text rule changed an upper-cased value: characters it drops, a result longer than the
// field, else only a conversion.
unsigned textChangeKinds(const QString &upper, int length)
{
    const QString mapped = ToHalfWidth(HiraganaToKatakana(upper));
    qsizetype begin = 0, end = mapped.size();
    // Blanks and control characters at either end are trimmed before counting, so they cause
    // neither Dropped nor Cut.
    while (begin < end && mapped.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && mapped.at(end - 1).unicode() <= 0x20)
        --end;
    qsizetype kept = 0;
    unsigned kinds = 0;
    for (qsizetype i = begin; i < end; ++i) {
        if (isBankCharacter(mapped.at(i).unicode()))
            ++kept;
        else
            kinds |= ImportChange::Dropped;
    }
    // Only kept characters are counted: with length 2, a mapped "ABC" keeps 3 and is marked Cut. A
    // value with no drop and no cut is reported as Converted.
    if (kept > length)
        kinds |= ImportChange::Cut;
    return kinds != 0 ? kinds : unsigned(ImportChange::Converted);
}

// The bank's character sets as tables over the characters they can hold (ASCII and the half-width
// block), taken from the shared predicate once.
class CharsetTable
{
  public:
    explicit CharsetTable(FieldCharset set)
    {
        // The predicate is asked once per character here, for 128 ASCII and 63 half-width values,
        // so allows is a table lookup.
        for (char16_t c = 0; c < 0x80; ++c)
            m_ascii[c] = isBankChar(set, QChar(c));
        for (char16_t c = 0xFF61; c <= 0xFF9F; ++c)
            m_halfWidth[c - 0xFF61] = isBankChar(set, QChar(c));
    }
    bool allows(QStringView text) const
    {
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            // Anything outside ASCII and FF61–FF9F is refused outright; empty text is allowed.
            if (c < 0x80 ? !m_ascii[c] : (c < 0xFF61 || c > 0xFF9F || !m_halfWidth[c - 0xFF61]))
                return false;
        }
        return true;
    }

  private:
    std::array<bool, 0x80> m_ascii{};
    std::array<bool, 0xFF9F - 0xFF61 + 1> m_halfWidth{};
};

struct Mapper
{
    const RecordLayout &layout = dataLayout();
    // Null where the field's charset is Number; map reads a table only for fields whose kind is
    // not Numeric.
    std::array<const CharsetTable *, DataColumns> charsets{};
    // The CSV column of each data column; -1: ﾃﾞｰﾀ区分 is not given and takes "2".
    std::array<int, DataColumns> source{};
    // The number of values every CSV row must have, set from the first row.
    qsizetype columns = 0;
    QString record;
    // Points at the caller's function and must be set before map runs, since report dereferences
    // it.
    const std::function<void(const ImportChange &)> *onChange = nullptr;
    // Counts every change, whether or not a callback is given.
    qint64 changeCount = 0;

    // charsets points into these members, so a Mapper must stay where it was constructed; a copy
    // would point at the old object's tables.
    const CharsetTable names{FieldCharset::Name};
    const CharsetTable bankNames{FieldCharset::BankName};
    const CharsetTable fillers{FieldCharset::Filler};

    Mapper()
    {
        for (int c = 0; c < DataColumns; ++c) {
            switch (fieldCharset(RecordKind::Data, c)) {
            case FieldCharset::Name:
                charsets[size_t(c)] = &names;
                break;
            case FieldCharset::BankName:
                charsets[size_t(c)] = &bankNames;
                break;
            case FieldCharset::Filler:
                charsets[size_t(c)] = &fillers;
                break;
            case FieldCharset::Number:
                break;
            }
        }
        record.reserve(RecordLength);
    }

    void report(qint64 line, int column, QStringView value, const QString &stored, unsigned kinds)
    {
        ++changeCount;
        if (*onChange)
            (*onChange)(ImportChange{line, column, value.toString(), stored, kinds});
    }

    // Builds the record of one CSV row into `record`; false with error set when a value cannot be
    // stored.
    bool map(const std::vector<QStringView> &values, qint64 line, QString *error)
    {
        record.resize(0);
        for (int c = 0; c < DataColumns; ++c) {
            const int length = layout.lengths.at(c);
            const int from = source[size_t(c)];
            if (from < 0) {
                record.append(QLatin1Char('2'));
                continue;
            }
            const QStringView value = values[size_t(from)];
            if (layout.kinds.at(c) == FieldKind::Numeric) {
                // With length 6, "123" becomes "000123" and nothing is reported.
                if (value.size() <= length && allDigits(value)) {
                    record.resize(record.size() + length - value.size(), QLatin1Char('0'));
                    record.append(value);
                    continue;
                }
                // As typed into the field: only digits are taken.
                QString digits;
                for (const QChar ch : value) {
                    if (ch.unicode() >= u'0' && ch.unicode() <= u'9')
                        digits.append(ch);
                }
                const bool nonDigits = digits.size() != value.size();
                qsizetype zeros = 0;
                // Leading zeros are dropped only while the digits exceed the field: with length 4,
                // "00123" becomes "0123".
                while (digits.size() - zeros > length && digits.at(zeros) == QLatin1Char('0'))
                    ++zeros;
                digits.remove(0, zeros);
                // Digits still too long after the zeros are gone cannot be stored, and this fails
                // the whole import.
                if (digits.size() > length) {
                    *error = CsvLineError(line, QString::fromUtf8("「%1」の値 %2 は %3 桁に収まりません")
                                                    .arg(layout.titles().at(c), value.toString())
                                                    .arg(length));
                    return false;
                }
                const QString stored = ConvertFieldNumber(digits, length);
                // Only characters other than digits are reported; losing leading zeros alone is
                // not.
                if (nonDigits)
                    report(line, c, value, stored, ImportChange::NonDigits);
                record.append(stored);
                continue;
            }
            // If the value fits and every character is allowed, it is kept as is and padded with
            // blanks on the right.
            if (value.size() <= length && charsets[size_t(c)]->allows(value)) {
                record.append(value);
                record.resize(record.size() + length - value.size(), QLatin1Char(' '));
                continue;
            }
            // As typed into the field: letters in upper case, then the text rule.
            const QString upper = value.toString().toUpper();
            const QString stored = ConvertFieldText(upper, length);
            // The length test comes first, so the padding string is never built with a negative
            // count. A value is reported when it is too long or when the rule's result differs
            // from the value padded with blanks.
            if (value.size() > length ||
                stored != value.toString() + QString(length - value.size(), QLatin1Char(' ')))
                report(line, c, value, stored, textChangeKinds(upper, length));
            record.append(stored);
        }
        return true;
    }
};

// Matches a title row to the data columns; false with error set for a title that is not one of
// the data layout's, a title given twice, or a column without its title.
bool matchTitles(const std::vector<QStringView> &values, qint64 line, Mapper &mapper, QString *error)
{
    const QStringList titles = mapper.layout.titles();
    // -1 marks a data column that no CSV column has claimed yet.
    mapper.source.fill(-1);
    for (size_t i = 0; i < values.size(); ++i) {
        const QStringView title = values[i].trimmed();
        int column = -1;
        bool known = false;
        // The data layout has two fillers (ダミー): the first column so titled takes the first.
        for (int c = 0; c < DataColumns && column < 0; ++c) {
            if (titles.at(c) == title) {
                known = true;
                if (mapper.source[size_t(c)] < 0)
                    column = c;
            }
        }
        if (column < 0) {
            *error = CsvLineError(
                line, known
                          ? QString::fromUtf8("見出し「%1」が重なっています").arg(title)
                          : QString::fromUtf8("見出し「%1」はデータレコードの項目ではありません").arg(title));
            return false;
        }
        mapper.source[size_t(column)] = int(i);
    }
    // The loop starts at 1 because only column 0, ﾃﾞｰﾀ区分, may go without a CSV column; it then
    // keeps -1 and takes "2".
    for (int c = 1; c < DataColumns; ++c) {
        if (mapper.source[size_t(c)] < 0) {
            *error = CsvLineError(line, QString::fromUtf8("見出し「%1」の列がありません").arg(titles.at(c)));
            return false;
        }
    }
    return true;
}

bool isTitleRow(const std::vector<QStringView> &values, const QStringList &titles)
{
    // One cell equal to any title, after trimming, marks the whole row as titles.
    for (const QStringView value : values) {
        if (titles.contains(value.trimmed()))
            return true;
    }
    return false;
}

} // namespace

QString ImportChangeText(unsigned kinds)
{
    QStringList parts;
    if (kinds & ImportChange::Converted)
        parts.append(QString::fromUtf8("半角に変換"));
    if (kinds & ImportChange::Dropped)
        parts.append(QString::fromUtf8("使えない文字を削除"));
    if (kinds & ImportChange::Cut)
        parts.append(QString::fromUtf8("長さに合わせて切り詰め"));
    if (kinds & ImportChange::NonDigits)
        parts.append(QString::fromUtf8("数字以外を削除"));
    return parts.join(QString::fromUtf8("・"));
}

ExchangeStatus ImportCsv(QByteArray bytes, CsvEncoding encoding, CsvImport *out,
                         const std::function<void(const ImportChange &)> &onChange,
                         const ExchangeProgress &progress)
{
    out->encoding = encoding;
    out->records = RecordStore(dataLayout().lengths);
    out->changeCount = 0;
    out->error.clear();
    // Whatever has been mapped is thrown away on failure, so the caller never sees part of a file.
    auto fail = [out](const QString &error) {
        out->records = RecordStore(dataLayout().lengths);
        out->error = error;
        return ExchangeStatus::Failed;
    };

    QString text;
    QString error;
    if (!DecodeCsvText(bytes, encoding, &text, &error))
        return fail(error);
    bytes = QByteArray();
    out->separator = DetectCsvSeparator(text);
    CsvParser parser(text, out->separator);
    Mapper mapper;
    mapper.onChange = &onChange;

    CsvParser::Status status = parser.next();
    if (status == CsvParser::Error)
        return fail(parser.error());
    // Text with no record at all, such as only empty lines, is refused here.
    if (status == CsvParser::End)
        return fail(QString::fromUtf8("CSV ファイルに何も書かれていません"));

    const QStringList titles = mapper.layout.titles();
    out->titled = isTitleRow(parser.values(), titles);
    // Where the record being mapped begins in the text.
    qsizetype recordStart = 0;
    if (out->titled) {
        if (!matchTitles(parser.values(), parser.line(), mapper, &error))
            return fail(error);
        mapper.columns = qsizetype(parser.values().size());
        // The title row is consumed here, while the untitled branch leaves the first row in place
        // to be mapped as data.
        recordStart = parser.position();
        status = parser.next();
    } else {
        mapper.columns = qsizetype(parser.values().size());
        if (mapper.columns != DataColumns && mapper.columns != DataColumns - 1)
            return fail(CsvLineError(
                parser.line(),
                QString::fromUtf8("列の数が %1 です。データレコードの %2 列（ﾃﾞｰﾀ区分を除けば %3 列）"
                                  "か、見出しの行から始めてください")
                    .arg(mapper.columns)
                    .arg(DataColumns)
                    .arg(DataColumns - 1)));
        // With 13 columns every source shifts down by one: data column 0 gets -1 and data column 5
        // reads CSV column 4.
        const int shift = mapper.columns == DataColumns ? 0 : 1;
        for (int c = 0; c < DataColumns; ++c)
            mapper.source[size_t(c)] = c - shift;
    }
    out->kindColumn = mapper.source[0] >= 0;

    qint64 lastLine = parser.line();
    for (; status == CsvParser::Record; recordStart = parser.position(), status = parser.next()) {
        const std::vector<QStringView> &values = parser.values();
        lastLine = parser.line();
        if (qsizetype(values.size()) != mapper.columns)
            return fail(CsvLineError(parser.line(), QString::fromUtf8("列の数が %1 です。%2 列のはずです")
                                                        .arg(values.size())
                                                        .arg(mapper.columns)));
        // Checked before mapping, so the row after the 999,999th fails rather than being dropped.
        if (out->records.rowCount() >= MaxImportRecords)
            return fail(
                CsvLineError(parser.line(), QString::fromUtf8("データレコードは 999,999 件までです")));
        if (!mapper.map(values, parser.line(), &error))
            return fail(error);
        if (out->records.rowCount() == 0) {
            // Room for as many records as the text holds lines like this one.
            const qsizetype perRecord = qMax<qsizetype>(1, parser.position() - recordStart);
            out->records.reserve(
                qMin<qsizetype>(MaxImportRecords, (text.size() - recordStart) / perRecord + 1));
        }
        out->records.appendRecord(mapper.record);
        // Progress is asked every 4096 records; returning false cancels with no records and no
        // error text, and changeCount stays 0.
        if (progress && out->records.rowCount() % ProgressEvery == 0 &&
            !progress(parser.position(), text.size())) {
            out->records = RecordStore(dataLayout().lengths);
            return ExchangeStatus::Cancelled;
        }
    }
    if (status == CsvParser::Error)
        return fail(parser.error());
    if (out->records.rowCount() == 0)
        return fail(CsvLineError(lastLine + 1, QString::fromUtf8("取り込むデータレコードがありません")));
    // changeCount is copied out only on success.
    out->changeCount = mapper.changeCount;
    return ExchangeStatus::Done;
}

} // namespace velmora
