#pragma once

#include "RecordLayout.h"
#include "Totals.h"

#include <QHash>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <utility>
#include <vector>

// The pre-send check: everything a bank's intake would reject (errors) or query (warnings) in a
// record file, as compact findings that point at a field. Messages are built only when shown.
namespace velmora {

class RecordStore;

// Stable rule codes, in the order their findings sort within one field.
enum class CheckCode : quint8
{
    F0, // the file is not taken as a record file at all
    F1, // not 120 bytes in code page 932
    F2, // a character code page 932 lacks
    S1, // record kind digit
    S2, // 種別ｺｰﾄﾞ
    S3, // ｺｰﾄﾞ区分
    N1, // numeric field with anything but digits
    C1, // character outside the bank's set for the field
    C2, // ｦ in a name
    C3, // filler not blank
    V1, // 引落日
    V2, // 預金種目
    V3, // 新規ｺｰﾄﾞ
    V4, // 振替結果ｺｰﾄﾞ
    V5, // amount zero
    V6, // depositor name blank or account all zeros
    T1, // 合計件数
    T2, // 合計金額
    T3, // sum needs more than 12 digits
    T4, // result counts and amounts of a result file
    T5, // result fields of a request file
    K1, // unknown bank code
    K2, // unknown branch code
    K3, // bank or branch name not the directory's
    D1, // customer number twice
    D2, // same account and amount twice
};
constexpr int CheckCodeCount = int(CheckCode::D2) + 1;

enum class Severity : quint8
{
    Error,   // the bank rejects the file
    Warning, // likely wrong
};

struct CheckRule
{
    CheckCode code;
    Severity severity;
    const char *name;    // "F1"
    const char *summary; // one line in Japanese, for tables and help
};
const CheckRule &checkRule(CheckCode code);
inline Severity severityOf(CheckCode code)
{
    return checkRule(code).severity;
}
QLatin1String codeName(CheckCode code);

// One finding, 12 bytes: the field of a record and the rule it breaks.
struct Finding
{
    qint32 row = 0; // record within its kind, from 0
    RecordKind kind : 8 = RecordKind::Header;
    quint8 column = 0; // field of the record's layout
    CheckCode code = CheckCode::F1;
    quint8 spare = 0;
    // By rule: the offending character's code point (F2, N1, C1), the record's length in bytes (F1).
    quint32 detail = 0;

    static Finding at(RecordKind kind, int row, int column, CheckCode code, quint32 detail = 0)
    {
        Finding f;
        f.row = row;
        f.kind = kind;
        f.column = quint8(column);
        f.code = code;
        f.detail = detail;
        return f;
    }

    // Order of the list: record kind (file order), record, field, rule.
    friend bool operator<(const Finding &a, const Finding &b)
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.row != b.row)
            return a.row < b.row;
        if (a.column != b.column)
            return a.column < b.column;
        return a.code < b.code;
    }
    friend bool operator==(const Finding &a, const Finding &b)
    {
        return a.kind == b.kind && a.row == b.row && a.column == b.column && a.code == b.code &&
               a.detail == b.detail;
    }
};
static_assert(sizeof(Finding) == 12);

// 1-based character position of a field in its record.
int fieldPosition(RecordKind kind, int column);
// The field's title, as the grid shows it.
QString fieldTitle(RecordKind kind, int column);
// The record kind's name in Japanese: ヘッダ, データ, トレーラ, エンド.
QString recordKindName(RecordKind kind);

// The check of one document: four stores (header, data, trailer, end records) that it reads but
// never changes. run() checks everything; the change functions re-check only what a change
// touched (the record, the totals, the duplicates), so the findings stay true while the document
// is edited. The stores must outlive the check and keep their addresses.
class DocumentCheck
{
  public:
    DocumentCheck(const RecordStore &header, const RecordStore &data, const RecordStore &trailer,
                  const RecordStore &end);
    ~DocumentCheck();
    DocumentCheck(const DocumentCheck &) = delete;
    DocumentCheck &operator=(const DocumentCheck &) = delete;

    enum class Mode
    {
        FollowChanges, // keeps what the change functions need
        Once,          // a single check (the command line): the change functions must not follow
    };
    // Checks the whole document.
    void run(Mode mode = Mode::FollowChanges);

    // After a cell of a record changed; oldText is what it held before.
    void cellChanged(RecordKind kind, int row, int column, QStringView oldText);
    // After a record was inserted before row (its cells are in the store).
    void recordInserted(RecordKind kind, int row);
    // After record row was removed; cells is what it held.
    void recordRemoved(RecordKind kind, int row, const QStringList &cells);

    // Every finding, in file order (record kind, record, field, rule).
    const std::vector<Finding> &findings() const { return m_findings; }
    qsizetype errorCount() const { return m_counts[0]; }
    qsizetype warningCount() const { return m_counts[1]; }
    // The findings of one field, as a range of findings().
    std::pair<qsizetype, qsizetype> findingsAt(RecordKind kind, int row, int column) const;
    // The records whose findings the last change altered (besides inserted and removed ones):
    // views repaint those.
    const std::vector<std::pair<RecordKind, int>> &touchedRecords() const { return m_touched; }

    // The 1-based line of the finding's record in the file the document saves to.
    int lineOf(const Finding &finding) const;
    int lineOf(RecordKind kind, int row) const;
    // The message: what is wrong and what to do.
    QString message(const Finding &finding) const;

    const DataTotals &dataTotals() const { return m_totals; }

  private:
    struct Scratch;
    const RecordStore &store(RecordKind kind) const { return *m_stores[size_t(kind)]; }
    // Checks one record into out (sorted by field and rule), and gives the record's duplicate
    // keys (0: none) for data records. Reads only the store, so it may run on several threads.
    void checkRecordInto(RecordKind kind, int row, std::vector<Finding> &out, quint64 *customerKey,
                         quint64 *accountKey, Scratch &scratch) const;
    // Appends the totals findings of a trailer record (unsorted).
    void checkTotalsInto(int trailerRow, std::vector<Finding> &out) const;
    // Replaces the findings of one record with a fresh check of it.
    void recheck(RecordKind kind, int row);
    void recheckTrailers();
    void addDuplicateFindings(int row, std::vector<Finding> &out) const;
    void count(const Finding &f, int delta);
    void touch(RecordKind kind, int row);

    std::array<const RecordStore *, 4> m_stores;
    std::vector<Finding> m_findings;
    std::array<qsizetype, 2> m_counts{};
    DataTotals m_totals;
    // How often each duplicate key occurs: the keys of the whole check sorted, and the changes
    // since then in a small hash, so a count is a binary search and a change moves nothing.
    struct KeyCounts
    {
        std::vector<quint64> sorted;
        QHash<quint64, qint32> changes;
        qsizetype count(quint64 key) const;
        void add(quint64 key);
        void remove(quint64 key);
        // Merges the changes into the sorted keys.
        void fold();
    };

    // Duplicate keys of the data records by row (0: the record has none), and their counts.
    std::vector<quint64> m_customerKeys, m_accountKeys;
    KeyCounts m_customerCounts, m_accountCounts;
    std::vector<std::pair<RecordKind, int>> m_touched;
    // Room for re-checks, kept so that the directory's answers are asked once.
    std::unique_ptr<Scratch> m_scratch;
};

} // namespace velmora
