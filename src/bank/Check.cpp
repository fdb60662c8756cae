/*
 * Runs the pre-send check over a document of header, data, trailer and end records and keeps its
 * findings current while the document is edited. run() checks every record with checkRecordInto,
 * using two threads for data records when there are many. It marks duplicate customer and account
 * keys, compares each trailer with the data totals, and leaves m_findings sorted by kind, row and
 * column, with counts per severity. cellChanged, recordInserted and recordRemoved then adjust the
 * totals, key counts and row numbers. They recheck only the touched record, the records sharing
 * its keys, and the trailers.
 */
#include "Check.h"

#include "BankCharset.h"
#include "BankDirectory.h"
#include "BankNameFill.h"
#include "Cp932.h"
#include "RecordStore.h"
#include "U_CharConverter.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

namespace velmora {

namespace {

// Looked up by int(code) in checkRule and codeName, so the entries must stay in CheckCode order
// and number exactly CheckCodeCount.
constexpr CheckRule Rules[CheckCodeCount] = {
    {CheckCode::F0, Severity::Error, "F0", "全銀協ファイルとして読めない（4 行未満、120 文字でない行）"},
    {CheckCode::F1, Severity::Error, "F1", "シフト JIS で 120 バイトでないレコード（全角は 2 バイト）"},
    {CheckCode::F2, Severity::Error, "F2", "シフト JIS にない文字（保存すると「?」になる）"},
    {CheckCode::S1, Severity::Error, "S1", "ﾃﾞｰﾀ区分がヘッダ 1・データ 2・トレーラ 8・エンド 9 でない"},
    {CheckCode::S2, Severity::Error, "S2", "種別ｺｰﾄﾞが「91」でない"},
    {CheckCode::S3, Severity::Error, "S3", "ｺｰﾄﾞ区分が「0」でない"},
    {CheckCode::N1, Severity::Error, "N1", "数字の項目に 0〜9 以外の文字"},
    {CheckCode::C1, Severity::Error, "C1", "文字の項目に銀行の使えない文字"},
    {CheckCode::C2, Severity::Warning, "C2", "名前に「ｦ」（銀行によって扱いが違う）"},
    {CheckCode::C3, Severity::Warning, "C3", "ダミーが空白でない"},
    {CheckCode::V1, Severity::Error, "V1", "引落日が実在する月日（MMDD）でない"},
    {CheckCode::V2, Severity::Error, "V2", "預金種目がヘッダで 1・2・9、データで 1・2・3・9 でない"},
    {CheckCode::V3, Severity::Warning, "V3", "新規ｺｰﾄﾞが 0・1・2 でない"},
    {CheckCode::V4, Severity::Warning, "V4", "振替結果ｺｰﾄﾞが 0・1・2・3・4・8・9 でない"},
    {CheckCode::V5, Severity::Warning, "V5", "引落金額が 0"},
    {CheckCode::V6, Severity::Warning, "V6", "預金者名が空白、または口座番号がすべて 0"},
    {CheckCode::T1, Severity::Error, "T1", "トレーラの合計件数がデータレコードの件数と違う"},
    {CheckCode::T2, Severity::Error, "T2", "トレーラの合計金額が引落金額の合計と違う"},
    {CheckCode::T3, Severity::Error, "T3", "引落金額の合計が 12 桁に収まらない"},
    {CheckCode::T4, Severity::Error, "T4", "振替結果のあるファイルで振替済・振替不能の件数・金額が合わない"},
    {CheckCode::T5, Severity::Warning, "T5",
     "依頼ファイル（結果ｺｰﾄﾞがすべて 0）で振替済・振替不能が 0 でない"},
    {CheckCode::K1, Severity::Error, "K1", "銀行番号が銀行一覧にない"},
    {CheckCode::K2, Severity::Error, "K2", "支店番号がその銀行の支店一覧にない"},
    {CheckCode::K3, Severity::Warning, "K3", "銀行名・支店名が銀行一覧の半角名と違う、または空白"},
    {CheckCode::D1, Severity::Warning, "D1", "同じ顧客番号のデータレコードが 2 件以上"},
    {CheckCode::D2, Severity::Warning, "D2",
     "銀行・支店・預金種目・口座番号・引落金額が同じデータレコードが 2 件以上（二重引落のおそれ）"},
};

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Character classes of every UTF-16 unit, for the scans over whole records.
enum : quint8
{
    // Bits of CharClasses::classes, tested with & against the bit a field wants; a BankNameChar
    // unit is also a NameChar one, since isBankChar's Name set includes the BankName set.
    NameChar = 1,     // taken in 委託者名, 預金者名, 顧客番号
    BankNameChar = 2, // taken in bank and branch names
    Unencodable = 4,  // code page 932 lacks it
};

// Classes of the single bytes of compact records.
enum : quint8
{
    // Bits of CharClasses::byteClasses; quickDataRecord masks the bit each byte position wants
    // against these.
    ByteDigit = 1,
    ByteName = 2,
    ByteBankName = 4,
    ByteSpace = 8,
};

// Lookup tables built once from isBankChar and the code page 932 functions, so the per-record
// scans do one array read per character instead of calling those functions.
struct CharClasses
{
    std::unique_ptr<quint8[]> classes{new quint8[0x10000]};
    // The single byte that stands for each UTF-16 unit in code page 932; 0x100 for none.
    std::unique_ptr<quint16[]> toSingle{new quint16[0x10000]};
    // Characters and classes of the single bytes of code page 932, for compact records.
    std::array<char16_t, 256> singleByte{};
    std::array<quint8, 256> byteClasses{};
    // For each position of a data record, the byte classes it takes, so that a record without
    // findings is told in one pass over its bytes.
    std::array<quint8, RecordLength> dataPositions{};
    CharClasses()
    {
        // Classes of every UTF-16 unit, surrogate halves included, each unit tested on its own.
        for (int u = 0; u < 0x10000; ++u) {
            const QChar c{char16_t(u)};
            quint8 bits = 0;
            if (isBankChar(FieldCharset::Name, c))
                bits |= NameChar;
            if (isBankChar(FieldCharset::BankName, c))
                bits |= BankNameChar;
            if (cp932::encodedSize(QStringView(&c, 1)).unencodable != 0)
                bits |= Unencodable;
            classes[size_t(u)] = bits;
        }
        for (int u = 0; u < 0x10000; ++u) {
            // A unit counts as single-byte only when its byte decodes back to the same unit, so
            // the compact form and the string form of a cell give the same bytes for keys.
            const int b = cp932::encodeSingle(char16_t(u));
            toSingle[size_t(u)] = b >= 0 && cp932::decodeSingle(uchar(b)) == u ? quint16(b) : quint16(0x100);
        }
        for (int b = 0; b < 256; ++b) {
            // A lead byte stands for no character on its own, so it gets cp932::Substitute and
            // takes that character's classes.
            const char16_t c =
                cp932::isLeadByte(uchar(b)) ? cp932::Substitute : cp932::decodeSingle(uchar(b));
            singleByte[size_t(b)] = c;
            quint8 bits = 0;
            if (c >= u'0' && c <= u'9')
                bits |= ByteDigit;
            if (classes[c] & NameChar)
                bits |= ByteName;
            if (classes[c] & BankNameChar)
                bits |= ByteBankName;
            if (c == u' ')
                bits |= ByteSpace;
            byteClasses[size_t(b)] = bits;
        }
        // dataPositions lists, byte by byte, the class each data field wants: a numeric field of
        // length 4 adds four ByteDigit entries.
        const RecordLayout &layout = dataLayout();
        int position = 0;
        for (int c = 0; c < layout.fieldCount(); ++c) {
            quint8 wanted = 0;
            switch (fieldCharset(RecordKind::Data, c)) {
            case FieldCharset::Number:
                wanted = ByteDigit;
                break;
            case FieldCharset::Name:
                wanted = ByteName;
                break;
            case FieldCharset::BankName:
                wanted = ByteBankName;
                break;
            case FieldCharset::Filler:
                wanted = ByteSpace;
                break;
            }
            for (int i = 0; i < layout.lengths.at(c); ++i)
                dataPositions[size_t(position++)] = wanted;
        }
    }
};

const CharClasses &charClasses()
{
    // Built on first use; C++ runs a static local's initialisation once, even when the two
    // checking threads of run() reach it together.
    static const CharClasses table;
    return table;
}

constexpr char16_t SmallWo = u'\uFF66'; // ｦ

// An empty view counts as all of c, so callers test isEmpty first where an empty field must not
// pass.
bool allOf(QStringView v, char16_t c)
{
    for (const QChar x : v) {
        if (x.unicode() != c)
            return false;
    }
    return true;
}

// True for a one-character view found among the zero-terminated values: "3" passes with u"1239",
// and "13" never does.
bool isOneOf(QStringView v, const char16_t *values)
{
    if (v.size() != 1)
        return false;
    for (const char16_t *p = values; *p; ++p) {
        if (v.front().unicode() == *p)
            return true;
    }
    return false;
}

bool isRealMonthDay(QStringView v)
{
    if (v.size() != 4)
        return false;
    // Digits are not checked here; checkRecordInto reaches this only after the field passed the N1
    // digit test. February accepts day 29 because no year is known, and "0230" gives month 2 with
    // day 30 > 29, so false.
    const int month = (v[0].unicode() - u'0') * 10 + (v[1].unicode() - u'0');
    const int day = (v[2].unicode() - u'0') * 10 + (v[3].unicode() - u'0');
    static constexpr int Days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 && day >= 1 && day <= Days[month - 1];
}

// The code point at i (a surrogate pair as one).
char32_t codePointAt(QStringView v, qsizetype i)
{
    const QChar c = v[i];
    // A lone surrogate, or a high surrogate at the end, is returned as its own unit.
    if (c.isHighSurrogate() && i + 1 < v.size() && v[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, v[i + 1]);
    return c.unicode();
}

QString characterText(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// 64-bit hashes of the duplicate keys. A key is hashed over the code page 932 bytes of its
// fields, so a record held compactly and one held as strings give the same key for the same text.
inline quint64 mix(quint64 h)
{
    // The shifts fold high bits into low ones and the multiplies carry low bits into high ones, so
    // the top bits that sortKeys and repeatedKeysOnce bucket on depend on the whole key.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

quint64 hashBytes(const char *bytes, size_t n, quint64 seed)
{
    // The length enters the start value, so a key padded with zero bytes does not start from the
    // same value as the shorter key.
    quint64 h = seed ^ (n * 0x9E3779B97F4A7C15ULL);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
    }
    // The last 0 to 7 bytes go into a zeroed word.
    quint64 w = 0;
    std::memcpy(&w, bytes + i, n - i);
    // A key of 0 stands for none, so every real key has its low bit set.
    return mix(h ^ w) | 1;
}

// Fields of the account key: bank, branch, 預金種目, 口座番号, 引落金額.
constexpr std::array<int, 5> AccountKeyFields{DataColumn::BankCode, DataColumn::BranchCode,
                                              DataColumn::DepositType, DataColumn::Account,
                                              DataColumn::Amount};
constexpr quint64 CustomerSeed = 0x243F6A8885A308D3ULL;
constexpr quint64 AccountSeed = 0x13198A2E03707344ULL;
// Keys of records whose key fields have no single-byte form: hashed over UTF-16 with other seeds.
constexpr quint64 WideSeed = 0xA4093822299F31D0ULL;

// Offsets of the fields of a data record.
const std::array<int, 16> &dataOffsets()
{
    // o[c] is where field c starts and o[fieldCount] is the record's length, so field c spans o[c]
    // to o[c + 1]; if the first two fields were 1 and 4 long, o would begin 0, 1, 5.
    static const std::array<int, 16> offsets = [] {
        std::array<int, 16> o{};
        int position = 0;
        for (int c = 0; c < dataLayout().fieldCount(); ++c) {
            o[size_t(c)] = position;
            position += dataLayout().lengths.at(c);
        }
        o[size_t(dataLayout().fieldCount())] = position;
        return o;
    }();
    return offsets;
}

// The key of the given fields of a record held as strings.
template <size_t N>
quint64 keyOfCells(const std::array<QStringView, 16> &cell, const std::array<int, N> &fields, quint64 seed)
{
    // When every key field has its layout length and each unit has a single byte, the bytes and
    // seed are exactly those quickDataRecord hashes for a compact record, so both forms of the
    // same text give the same key.
    const quint16 *toSingle = charClasses().toSingle.get();
    char buffer[RecordLength];
    size_t used = 0;
    bool single = true;
    for (const int f : fields) {
        const QStringView v = cell[size_t(f)];
        if (v.size() != dataLayout().lengths.at(f)) {
            single = false;
            break;
        }
        for (const QChar c : v) {
            const quint16 b = toSingle[c.unicode()];
            if (b > 0xFF) {
                single = false;
                break;
            }
            buffer[used++] = char(b);
        }
        if (!single)
            break;
    }
    if (single)
        return hashBytes(buffer, used, seed);
    // Otherwise the fields' UTF-16 units are hashed under a different seed, each field followed by
    // a zero and its length so that field boundaries count.
    QByteArray wide;
    for (const int f : fields) {
        wide.append(reinterpret_cast<const char *>(cell[size_t(f)].utf16()), cell[size_t(f)].size() * 2);
        wide.append('\0').append(char(cell[size_t(f)].size()));
    }
    return hashBytes(wide.constData(), size_t(wide.size()), seed ^ WideSeed);
}

// What the directory says of one pair of bank and branch codes, kept per check so that a batch
// with many records of one branch asks the directory once.
struct DirectoryAnswer
{
    const BankEntry *bank = nullptr;
    const BankEntry *branch = nullptr;
    QString bankName, branchName;      // the name cells the directory expects
    QByteArray bankBytes, branchBytes; // the same in code page 932
};

constexpr int NameLength = BankNameLength;

// Answers by bank and branch code, kept for the life of its Scratch: first a direct-mapped array
// of recent keys, then a hash from key to the answer's place in a deque.
struct DirectoryCache
{
    // -1 matches no key, because keys are never negative.
    DirectoryCache() { m_recent.fill({-1, 0}); }

    const DirectoryAnswer &answer(QStringView bankCode, QStringView branchCode)
    {
        const qint64 bank = fieldValue(bankCode);
        const qint64 branch = fieldValue(branchCode);
        // Codes that fail the size or fieldValue test are asked every time; their answer sits in
        // m_uncached and is overwritten by the next such call, so that reference must not be kept.
        if (bankCode.size() == 4 && branchCode.size() == 3 && bank >= 0 && branch >= 0)
            return answer(int(bank * 1000 + branch));
        m_uncached = ask(bankCode, branchCode);
        return m_uncached;
    }

    // key: the 4-digit bank code times 1000 plus the 3-digit branch code.
    const DirectoryAnswer &answer(int key)
    {
        // Key 1001 (bank 0001, branch 001) uses slot 1001 % 4093 = 1001; a different key in that
        // slot falls through to the hash and then takes the slot over.
        std::pair<int, int> &recent = m_recent[size_t(key) % m_recent.size()];
        if (recent.first == key)
            return m_answers[size_t(recent.second)];
        int index = m_index.value(key, -1);
        if (index < 0) {
            // Rebuilds the codes from the key: 1001 becomes "0001001", that is bank "0001" and
            // branch "001".
            const QString codes = QString::number(key).rightJustified(7, QLatin1Char('0'));
            index = int(m_answers.size());
            // A deque's push_back leaves earlier elements where they are, so references handed out
            // before stay valid.
            m_answers.push_back(ask(QStringView(codes).first(4), QStringView(codes).sliced(4)));
            m_index.insert(key, index);
        }
        recent = {key, index};
        return m_answers[size_t(index)];
    }

  private:
    static DirectoryAnswer ask(QStringView bankCode, QStringView branchCode)
    {
        // Names are filled only for a known bank, and for a branch known under it; an unknown one
        // leaves its names empty, which fails the 15-byte test in quickDataRecord.
        DirectoryAnswer a;
        const BankDirectory &directory = BankDirectory::instance();
        a.bank = directory.bank(bankCode);
        if (a.bank) {
            a.bankName = recordBankName(*a.bank);
            a.bankBytes = cp932::encode(a.bankName);
            a.branch = directory.branch(bankCode, branchCode);
            if (a.branch) {
                a.branchName = recordBankName(*a.branch);
                a.branchBytes = cp932::encode(a.branchName);
            }
        }
        return a;
    }

    // The answers (at stable addresses), by key, and a small direct-mapped table of the recent
    // ones in front of the hash.
    std::deque<DirectoryAnswer> m_answers;
    QHash<int, int> m_index;
    std::array<std::pair<int, int>, 4093> m_recent;
    DirectoryAnswer m_uncached;
};

// Checks a data record held as single bytes in one pass: true when every character is right
// and the directory knows its bank, branch and names; it then adds the findings of the value
// rules to out and gives the totals and keys. False sends it to the full check.
bool quickDataRecord(const uchar *b, int row, std::vector<Finding> &out, DataTotals &totals,
                     quint64 *customerKey, quint64 *accountKey, DirectoryCache &directory)
{
    const CharClasses &table = charClasses();
    const std::array<int, 16> &at = dataOffsets();
    quint8 bad = 0;
    // Any byte outside its field's class sets a bit in bad; position 0, the record kind, is tested
    // against '2' instead.
    for (int i = 1; i < RecordLength; ++i)
        bad |= table.dataPositions[size_t(i)] & ~table.byteClasses[b[i]];
    if (bad || b[0] != '2')
        return false;
    auto all = [b, &at](int column, uchar value) {
        const int from = at[size_t(column)];
        const int to = at[size_t(column) + 1];
        for (int i = from; i < to; ++i) {
            if (b[i] != value)
                return false;
        }
        return true;
    };
    auto oneOf = [b, &at](int column, const char *values) {
        // std::strchr also finds the terminating zero, so a zero byte has to be refused on its
        // own.
        return std::strchr(values, b[at[size_t(column)]]) != nullptr && b[at[size_t(column)]] != 0;
    };
    // The bank and branch as the directory knows them, names included.
    const char *bytes = reinterpret_cast<const char *>(b);
    // The key is the 7-digit value of the bank and branch codes: "0001" and "001" give 1001.
    int key = 0;
    for (int i = 0; i < 4; ++i)
        key = key * 10 + (b[at[DataColumn::BankCode] + i] - '0');
    for (int i = 0; i < 3; ++i)
        key = key * 10 + (b[at[DataColumn::BranchCode] + i] - '0');
    const DirectoryAnswer &known = directory.answer(key);
    // The names must match the directory byte for byte. An unknown bank or branch, or a name whose
    // code page 932 form is not 15 bytes, sends the record to the full check, which reports K1, K2
    // or K3.
    if (!known.branch || known.bankBytes.size() != NameLength || known.branchBytes.size() != NameLength ||
        std::memcmp(bytes + at[DataColumn::BankName], known.bankBytes.constData(), NameLength) != 0 ||
        std::memcmp(bytes + at[DataColumn::BranchName], known.branchBytes.constData(), NameLength) != 0)
        return false;
    // Every character is right; what is left are the value rules, in field order.
    const bool noAccount = all(DataColumn::Account, '0');
    // Findings are added in column order because this path returns before the sort in
    // checkRecordInto.
    auto add = [&](int column, CheckCode code) {
        out.push_back(Finding::at(RecordKind::Data, row, column, code));
    };
    if (!oneOf(DataColumn::DepositType, "1239"))
        add(DataColumn::DepositType, CheckCode::V2);
    if (noAccount)
        add(DataColumn::Account, CheckCode::V6);
    if (all(DataColumn::Depositor, ' '))
        add(DataColumn::Depositor, CheckCode::V6);
    if (all(DataColumn::Amount, '0'))
        add(DataColumn::Amount, CheckCode::V5);
    if (!oneOf(DataColumn::NewCode, "012"))
        add(DataColumn::NewCode, CheckCode::V3);
    if (!oneOf(DataColumn::ResultCode, "0123489"))
        add(DataColumn::ResultCode, CheckCode::V4);
    // The amount's bytes, taken as digits, give its value: "0000001200" gives 1200.
    qint64 amount = 0;
    const int amountAt = at[DataColumn::Amount];
    for (int i = amountAt; i < at[DataColumn::Amount + 1]; ++i)
        amount = amount * 10 + (b[i] - '0');
    // The result code goes in as its digit's value, so '0' counts as 0.
    totals.add(amount, b[at[DataColumn::ResultCode]] - '0');
    *customerKey =
        all(DataColumn::Customer, ' ')
            ? 0
            : hashBytes(bytes + at[DataColumn::Customer],
                        size_t(at[DataColumn::Customer + 1] - at[DataColumn::Customer]), CustomerSeed);
    // The account key joins the AccountKeyFields bytes in that order, the same layout keyOfCells
    // builds for a record held as strings; an all-zero account gives key 0, which never counts as
    // a duplicate.
    char buffer[RecordLength];
    size_t used = 0;
    for (const int f : AccountKeyFields) {
        const size_t n = size_t(at[size_t(f) + 1] - at[size_t(f)]);
        std::memcpy(buffer + used, bytes + at[size_t(f)], n);
        used += n;
    }
    *accountKey = noAccount ? 0 : hashBytes(buffer, used, AccountSeed);
    return true;
}

// Sorts keys in place, in linear time for hashes: spread by their top 16 bits, then each small
// bucket sorted on its own.
void sortKeys(std::vector<quint64> &keys)
{
    // Fewer keys than buckets are sorted directly. Above that, a counting pass on the top 16 bits
    // places each key in its bucket, relying on hashed keys being spread evenly.
    constexpr int Bits = 16;
    constexpr size_t Buckets = size_t(1) << Bits;
    if (keys.size() < Buckets) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    std::vector<quint32> starts(Buckets + 1, 0);
    // starts[b + 1] first counts bucket b; the running sum then makes starts[b] the first slot of
    // bucket b.
    for (const quint64 k : keys)
        ++starts[size_t(k >> (64 - Bits)) + 1];
    for (size_t b = 1; b <= Buckets; ++b)
        starts[b] += starts[b - 1];
    std::vector<quint64> spread(keys.size());
    {
        std::vector<quint32> next(starts.begin(), starts.end() - 1);
        // next[b] is the next free slot of bucket b while the keys are placed.
        for (const quint64 k : keys)
            spread[next[size_t(k >> (64 - Bits))]++] = k;
    }
    for (size_t b = 0; b < Buckets; ++b) {
        quint64 *first = spread.data() + starts[b];
        quint64 *last = spread.data() + starts[b + 1];
        // Insertion sort: buckets hold a handful of keys.
        for (quint64 *i = first + (first != last); i < last; ++i) {
            const quint64 k = *i;
            quint64 *j = i;
            for (; j > first && *(j - 1) > k; --j)
                *j = *(j - 1);
            *j = k;
        }
    }
    keys.swap(spread);
}

// The keys that occur more than once in sorted keys, each once.
std::vector<quint64> repeatedKeys(const std::vector<quint64> &sorted)
{
    std::vector<quint64> repeated;
    // Example: 3 5 5 5 7 7 gives 5 7.
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] == sorted[i - 1] && (repeated.empty() || repeated.back() != sorted[i]))
            repeated.push_back(sorted[i]);
    }
    return repeated;
}

// The same without sorting every key: the keys are spread by their top bits into buckets small
// enough for the cache, a bitmap per bucket finds the few keys that may repeat, and only those
// are sorted into candidates, which then hold every occurrence of each repeated key (enough to
// count them).
std::vector<quint64> repeatedKeysOnce(const std::vector<quint64> &byRow, std::vector<quint64> &candidates)
{
    constexpr int BucketBits = 8;
    constexpr size_t Buckets = size_t(1) << BucketBits;
    std::array<size_t, Buckets + 1> starts{};
    // Keys of 0 (no key) are left out, and the top 8 bits split the rest into 256 buckets.
    for (const quint64 k : byRow) {
        if (k != 0)
            ++starts[size_t(k >> (64 - BucketBits)) + 1];
    }
    for (size_t b = 1; b <= Buckets; ++b)
        starts[b] += starts[b - 1];
    std::vector<quint64> spread(starts[Buckets]);
    {
        std::array<size_t, Buckets> next;
        std::copy(starts.begin(), starts.end() - 1, next.begin());
        for (const quint64 k : byRow) {
            if (k != 0)
                spread[next[size_t(k >> (64 - BucketBits))]++] = k;
        }
    }
    // Two bits a slot, side by side in one word: seen once, seen again.
    constexpr int SlotBits = 16;
    // 65,536 two-bit slots packed into 2,048 words, indexed by the 16 bits just below the bucket
    // bits.
    std::vector<quint64> table(size_t(1) << (SlotBits - 5));
    candidates.clear();
    for (size_t b = 0; b < Buckets; ++b) {
        const quint64 *first = spread.data() + starts[b];
        const quint64 *last = spread.data() + starts[b + 1];
        auto place = [](quint64 k, size_t *word, int *shift) {
            // word = slot / 32 and shift = 2 × (slot % 32), so slot 70 is word 2, bits 12 and 13.
            const size_t slot = size_t(k >> (64 - BucketBits - SlotBits)) & ((size_t(1) << SlotBits) - 1);
            *word = slot >> 5;
            *shift = int(slot & 31) * 2;
        };
        for (const quint64 *k = first; k != last; ++k) {
            size_t word;
            int shift;
            place(*k, &word, &shift);
            quint64 &w = table[word];
            // Sets the second bit when the first is already set, then sets the first, so a slot
            // hit twice marks every key that landed on it.
            w |= (w >> shift & 1) << (shift + 1) | quint64(1) << shift;
        }
        for (const quint64 *k = first; k != last; ++k) {
            size_t word;
            int shift;
            place(*k, &word, &shift);
            // Different keys that share a slot also pass, and repeatedKeys drops them after the
            // sort; every occurrence of a truly repeated key passes, so candidates can count it.
            if (table[word] >> (shift + 1) & 1)
                candidates.push_back(*k);
        }
        // The bitmap is cleared for each bucket, since slots only mean something within one
        // bucket.
        std::fill(table.begin(), table.end(), 0);
    }
    std::sort(candidates.begin(), candidates.end());
    return repeatedKeys(candidates);
}

QString zeroFilled(qint64 value, int length)
{
    // Example: zeroFilled(42, 6) gives "000042".
    return QString::number(value).rightJustified(length, QLatin1Char('0'));
}

// Data records at or above this count are checked on two threads.
constexpr int ParallelRows = 50000;

} // namespace

const CheckRule &checkRule(CheckCode code)
{
    return Rules[int(code)];
}

QLatin1String codeName(CheckCode code)
{
    return QLatin1String(Rules[int(code)].name);
}

int fieldPosition(RecordKind kind, int column)
{
    const RecordLayout &layout = layoutOf(kind);
    // Positions are 1-based bytes: column 0 is at 1, and column c is at 1 plus the lengths before
    // it; a column past the layout gives the position after the last field.
    int position = 1;
    for (int c = 0; c < column && c < layout.fieldCount(); ++c)
        position += layout.lengths.at(c);
    return position;
}

QString fieldTitle(RecordKind kind, int column)
{
    // value() gives an empty title for a column outside the layout.
    return layoutOf(kind).titles().value(column);
}

QString recordKindName(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Header:
        return u8("ヘッダ");
    case RecordKind::Data:
        return u8("データ");
    case RecordKind::Trailer:
        return u8("トレーラ");
    case RecordKind::End:
        return u8("エンド");
    }
    return QString();
}

// Per-thread room for one record's cells.
struct DocumentCheck::Scratch
{
    // text holds a compact record's characters and cells holds a copy of a string record; the
    // field views of checkRecordInto point into one of them, so each thread needs its own Scratch.
    std::array<char16_t, RecordLength> text{};
    QStringList cells;
    DataTotals totals;
    DirectoryCache directory;
};

// Keeps pointers to the four stores, indexed by int(RecordKind), so the stores must outlive the
// check.
DocumentCheck::DocumentCheck(const RecordStore &header, const RecordStore &data, const RecordStore &trailer,
                             const RecordStore &end)
    : m_stores{&header, &data, &trailer, &end}
{
}

DocumentCheck::~DocumentCheck() = default;

void DocumentCheck::checkRecordInto(RecordKind kind, int row, std::vector<Finding> &out, quint64 *customerKey,
                                    quint64 *accountKey, Scratch &scratch) const
{
    // Adds one record's findings to out; for a data record it also adds the record to
    // scratch.totals and sets its two keys, while other kinds pass keys that are ignored.
    const RecordStore &records = store(kind);
    const RecordLayout &layout = layoutOf(kind);
    // Only the fields that both the layout and the store have are checked.
    const int fields = std::min(layout.fieldCount(), records.columnCount());
    const CharClasses &table = charClasses();
    const quint8 *classes = table.classes.get();

    std::array<QStringView, 16> cell{};
    const char *bytes = records.singleByteRecord(row);
    // A compact data record with every field takes the one-pass path; if that path declines, the
    // record is checked in full below.
    if (bytes && kind == RecordKind::Data && fields == dataLayout().fieldCount() &&
        quickDataRecord(reinterpret_cast<const uchar *>(bytes), row, out, scratch.totals, customerKey,
                        accountKey, scratch.directory))
        return;
    if (bytes) {
        const int length = records.recordLength();
        // Widens the bytes through singleByte so that the rest of the check reads QStringViews in
        // either case.
        for (int i = 0; i < length; ++i)
            scratch.text[size_t(i)] = table.singleByte[uchar(bytes[i])];
        int offset = 0;
        for (int c = 0; c < fields; ++c) {
            cell[size_t(c)] = QStringView(scratch.text.data() + offset, records.lengths().at(c));
            offset += records.lengths().at(c);
        }
    } else {
        scratch.cells = records.cells(row);
        for (int c = 0; c < fields; ++c)
            cell[size_t(c)] = scratch.cells.at(c);
    }

    // Where this record's findings start, for the sort at the end.
    const qsizetype first = qsizetype(out.size());
    auto add = [&](int column, CheckCode code, quint32 detail = 0) {
        out.push_back(Finding::at(kind, row, column, code, detail));
    };

    // Framing: a compact record is single bytes of exactly the field lengths, so only the other
    // records can be the wrong length or hold characters code page 932 lacks.
    if (!bytes) {
        std::array<cp932::EncodedSize, 16> sizes{};
        qsizetype total = 0;
        // F1 points at the first field whose encoded length is wrong, or at column 0 when only the
        // extra columns are off; a full-width letter in place of a half-width one makes the record
        // 121 bytes, and F1 carries 121.
        int wrongField = -1;
        for (int c = 0; c < fields; ++c) {
            sizes[size_t(c)] = cp932::encodedSize(cell[size_t(c)]);
            total += sizes[size_t(c)].bytes;
            if (wrongField < 0 && sizes[size_t(c)].bytes != layout.lengths.at(c))
                wrongField = c;
        }
        // Columns beyond the layout still count toward the 120 bytes.
        for (int c = fields; c < records.columnCount(); ++c)
            total += cp932::encodedSize(scratch.cells.at(c)).bytes;
        if (total != RecordLength)
            add(wrongField < 0 ? 0 : wrongField, CheckCode::F1,
                quint32(std::min<qsizetype>(total, 0xFFFFFFFF)));
        for (int c = 0; c < fields; ++c) {
            if (sizes[size_t(c)].unencodable != 0)
                add(c, CheckCode::F2, codePointAt(cell[size_t(c)], sizes[size_t(c)].firstUnencodable));
        }
    }

    // Indexed by int(kind): 1 for header, 2 for data, 8 for trailer, 9 for end.
    static constexpr char16_t KindDigits[4] = {u'1', u'2', u'8', u'9'};
    for (int c = 0; c < fields; ++c) {
        const QStringView v = cell[size_t(c)];
        if (c == 0) {
            if (v.size() != 1 || v.front().unicode() != KindDigits[int(kind)])
                add(c, CheckCode::S1);
            continue;
        }
        if (kind == RecordKind::Header && c == HeaderColumn::TypeCode) {
            if (v != u"91")
                add(c, CheckCode::S2);
            continue;
        }
        if (kind == RecordKind::Header && c == HeaderColumn::CodeKind) {
            if (v != u"0")
                add(c, CheckCode::S3);
            continue;
        }
        if (layout.kinds.at(c) == FieldKind::Numeric) {
            qsizetype bad = -1;
            for (qsizetype i = 0; i < v.size(); ++i) {
                // Units below '0' wrap to large values, so one unsigned compare rejects both sides
                // of the range: '/' gives 0xFFFF.
                if (char16_t(v[i].unicode() - u'0') > 9) {
                    bad = i;
                    break;
                }
            }
            // A field with a non-digit gets N1 only, so the value rules that follow,
            // isRealMonthDay included, may assume digits.
            if (bad >= 0) {
                add(c, CheckCode::N1, codePointAt(v, bad));
                continue;
            }
            if (kind == RecordKind::Header) {
                if (c == HeaderColumn::DebitDate && !isRealMonthDay(v))
                    add(c, CheckCode::V1);
                else if (c == HeaderColumn::DepositType && !isOneOf(v, u"129"))
                    add(c, CheckCode::V2);
            } else if (kind == RecordKind::Data) {
                switch (c) {
                case DataColumn::DepositType:
                    if (!isOneOf(v, u"1239"))
                        add(c, CheckCode::V2);
                    break;
                case DataColumn::Account:
                    if (allOf(v, u'0'))
                        add(c, CheckCode::V6);
                    break;
                case DataColumn::Amount:
                    if (allOf(v, u'0'))
                        add(c, CheckCode::V5);
                    break;
                case DataColumn::NewCode:
                    if (!isOneOf(v, u"012"))
                        add(c, CheckCode::V3);
                    break;
                case DataColumn::ResultCode:
                    if (!isOneOf(v, u"0123489"))
                        add(c, CheckCode::V4);
                    break;
                default:
                    break;
                }
            }
            continue;
        }
        const FieldCharset set = fieldCharset(kind, c);
        if (set == FieldCharset::Filler) {
            if (!allOf(v, u' '))
                add(c, CheckCode::C3);
            continue;
        }
        const quint8 wanted = set == FieldCharset::Name ? NameChar : BankNameChar;
        qsizetype bad = -1;
        bool wo = false;
        // ｦ is reported as C2, not C1, and a unit code page 932 lacks is left to F2, so only the
        // first other refused character becomes C1.
        for (qsizetype i = 0; i < v.size(); ++i) {
            const char16_t u = v[i].unicode();
            const quint8 bits = classes[u];
            if (bits & wanted)
                continue;
            if (u == SmallWo)
                wo = true;
            else if (bad < 0 && !(bits & Unencodable))
                bad = i;
        }
        if (bad >= 0)
            add(c, CheckCode::C1, codePointAt(v, bad));
        if (wo)
            add(c, CheckCode::C2);
        if (kind == RecordKind::Data && c == DataColumn::Depositor && allOf(v, u' '))
            add(c, CheckCode::V6);
    }

    // The bank and branch against the directory, once their codes are numbers.
    if (kind == RecordKind::Header || kind == RecordKind::Data) {
        const bool header = kind == RecordKind::Header;
        const int bankColumn = header ? HeaderColumn::BankCode : DataColumn::BankCode;
        const int branchColumn = header ? HeaderColumn::BranchCode : DataColumn::BranchCode;
        const int bankNameColumn = header ? HeaderColumn::BankName : DataColumn::BankName;
        const int branchNameColumn = header ? HeaderColumn::BranchName : DataColumn::BranchName;
        const QStringView bankCode = cell[size_t(bankColumn)];
        const QStringView branchCode = cell[size_t(branchColumn)];
        // The directory is asked only when the bank code is four digits and the record has the
        // name fields; a branch code that is not three digits gets no K2 and no branch-name K3.
        if (fields > branchNameColumn && bankCode.size() == 4 && fieldValue(bankCode) >= 0) {
            const DirectoryAnswer &known = scratch.directory.answer(bankCode, branchCode);
            if (!known.bank) {
                add(bankColumn, CheckCode::K1);
            } else {
                if (cell[size_t(bankNameColumn)] != known.bankName)
                    add(bankNameColumn, CheckCode::K3);
                if (branchCode.size() == 3 && fieldValue(branchCode) >= 0) {
                    if (!known.branch)
                        add(branchColumn, CheckCode::K2);
                    else if (cell[size_t(branchNameColumn)] != known.branchName)
                        add(branchNameColumn, CheckCode::K3);
                }
            }
        }
    }
    // The findings came in rule order, not column order; the stable sort puts them in order while
    // keeping rule order among equal findings.
    if (first != qsizetype(out.size()))
        std::stable_sort(out.begin() + first, out.end());

    if (kind == RecordKind::Data) {
        scratch.totals.add(cell[DataColumn::Amount], cell[DataColumn::ResultCode]);
        // A blank customer number or an all-zero account gives key 0, which no duplicate test
        // counts.
        const QStringView customer = cell[DataColumn::Customer];
        *customerKey = customer.isEmpty() || allOf(customer, u' ')
                           ? 0
                           : keyOfCells(cell, std::array<int, 1>{DataColumn::Customer}, CustomerSeed);
        const QStringView account = cell[DataColumn::Account];
        *accountKey =
            account.isEmpty() || allOf(account, u'0') ? 0 : keyOfCells(cell, AccountKeyFields, AccountSeed);
    }
}

void DocumentCheck::checkTotalsInto(int trailerRow, std::vector<Finding> &out) const
{
    const RecordStore &trailer = store(RecordKind::Trailer);
    // Only trailer values of zero or more are compared, as each test below requires.
    const TrailerTotals t = readTrailer(trailer.cells(trailerRow));
    auto add = [&](int column, CheckCode code) {
        out.push_back(Finding::at(RecordKind::Trailer, trailerRow, column, code));
    };
    const DataTotals &d = m_totals;
    // Amounts that are not numbers have their own findings; the sums wait until they are fixed.
    const bool amountsKnown = d.badAmounts == 0;
    constexpr qint64 TwelveDigits = 1000000000000LL;
    if (t.count >= 0 && t.count != d.records)
        add(TrailerColumn::Count, CheckCode::T1);
    // A sum of 12 digits or more gets T3 alone, and T2 waits until T3 is fixed.
    if (d.amount >= TwelveDigits)
        add(TrailerColumn::Amount, CheckCode::T3);
    else if (amountsKnown && t.amount >= 0 && t.amount != d.amount)
        add(TrailerColumn::Amount, CheckCode::T2);
    const std::array<std::pair<int, qint64>, 4> results{{{TrailerColumn::DoneCount, t.doneCount},
                                                         {TrailerColumn::DoneAmount, t.doneAmount},
                                                         {TrailerColumn::FailedCount, t.failedCount},
                                                         {TrailerColumn::FailedAmount, t.failedAmount}}};
    // When result codes are present, the four done and failed fields must match them, amounts only
    // when every amount is a number; when they are absent, any of those fields above 0 gets T5.
    if (d.hasResults()) {
        const std::array<qint64, 4> expected{d.doneRecords(), d.doneAmount(), d.failedRecords(),
                                             d.failedAmount()};
        for (size_t i = 0; i < 4; ++i) {
            const bool amount = i == 1 || i == 3;
            if (results[i].second >= 0 && (!amount || amountsKnown) && results[i].second != expected[i])
                add(results[i].first, CheckCode::T4);
        }
    } else {
        for (const auto &[column, value] : results) {
            if (value > 0)
                add(column, CheckCode::T5);
        }
    }
}

void DocumentCheck::run(Mode mode)
{
    // Every list and count starts over, and clearing the key counts drops any pending changes.
    m_customerCounts.changes.clear();
    m_accountCounts.changes.clear();
    m_findings.clear();
    m_counts = {};
    m_touched.clear();
    const RecordStore &data = store(RecordKind::Data);
    const int rows = data.rowCount();
    m_customerKeys.assign(size_t(rows), 0);
    m_accountKeys.assign(size_t(rows), 0);

    Scratch scratch;
    // Records other than data have no keys, so both pointers share this dummy.
    quint64 unusedKey = 0;
    for (int r = 0; r < store(RecordKind::Header).rowCount(); ++r)
        checkRecordInto(RecordKind::Header, r, m_findings, &unusedKey, &unusedKey, scratch);

    // Data records: on two threads for large documents, each into its own list.
    auto checkData = [this](int from, int to, std::vector<Finding> &out, Scratch &s) {
        for (int r = from; r < to; ++r)
            checkRecordInto(RecordKind::Data, r, out, &m_customerKeys[size_t(r)], &m_accountKeys[size_t(r)],
                            s);
    };
    // With 120,000 rows, this thread checks rows 0 to 59,999 into m_findings and the worker checks
    // 60,000 onward into secondHalf, each with its own Scratch; every row writes only its own key
    // slots.
    const int half = rows >= ParallelRows ? rows / 2 : rows;
    std::vector<Finding> secondHalf;
    Scratch secondScratch;
    std::thread worker;
    if (half < rows)
        worker = std::thread(checkData, half, rows, std::ref(secondHalf), std::ref(secondScratch));
    checkData(0, half, m_findings, scratch);
    if (worker.joinable())
        worker.join();
    // The worker's rows all come after this thread's, so appending keeps the findings in row
    // order.
    m_findings.insert(m_findings.end(), secondHalf.begin(), secondHalf.end());
    // Swapping with an empty vector releases the memory of the worker's list.
    std::vector<Finding>().swap(secondHalf);
    m_totals = scratch.totals;
    m_totals.merge(secondScratch.totals);

    // Duplicates: sort the keys, then mark the records whose key occurs more than once.
    auto sortedKeys = [](const std::vector<quint64> &byRow) {
        std::vector<quint64> keys;
        keys.reserve(byRow.size());
        for (const quint64 k : byRow) {
            if (k != 0)
                keys.push_back(k);
        }
        sortKeys(keys);
        return keys;
    };
    std::vector<quint64> repeatedCustomers, repeatedAccounts;
    // FollowChanges keeps every key sorted so later edits can count them through KeyCounts;
    // otherwise only the candidate keys are kept, which is enough to count the repeated ones for
    // message().
    if (mode == Mode::FollowChanges) {
        // The two key lists are sorted on two threads.
        std::thread sorter([&] { m_customerCounts.sorted = sortedKeys(m_customerKeys); });
        m_accountCounts.sorted = sortedKeys(m_accountKeys);
        sorter.join();
        repeatedCustomers = repeatedKeys(m_customerCounts.sorted);
        repeatedAccounts = repeatedKeys(m_accountCounts.sorted);
    } else {
        std::thread finder(
            [&] { repeatedCustomers = repeatedKeysOnce(m_customerKeys, m_customerCounts.sorted); });
        repeatedAccounts = repeatedKeysOnce(m_accountKeys, m_accountCounts.sorted);
        finder.join();
    }
    if (!repeatedCustomers.empty() || !repeatedAccounts.empty()) {
        std::vector<Finding> duplicates;
        // repeatedCustomers and repeatedAccounts come sorted from repeatedKeys, so a binary search
        // tells whether a row's key repeats.
        auto repeated = [](const std::vector<quint64> &keys, quint64 k) {
            return k != 0 && std::binary_search(keys.begin(), keys.end(), k);
        };
        for (int r = 0; r < rows; ++r) {
            if (repeated(repeatedAccounts, m_accountKeys[size_t(r)]))
                duplicates.push_back(Finding::at(RecordKind::Data, r, DataColumn::Account, CheckCode::D2));
            if (repeated(repeatedCustomers, m_customerKeys[size_t(r)]))
                duplicates.push_back(Finding::at(RecordKind::Data, r, DataColumn::Customer, CheckCode::D1));
        }
        std::vector<Finding> merged;
        merged.reserve(m_findings.size() + duplicates.size());
        // Merging instead of appending places each duplicate finding among its own record's
        // findings.
        std::merge(m_findings.begin(), m_findings.end(), duplicates.begin(), duplicates.end(),
                   std::back_inserter(merged));
        m_findings.swap(merged);
    }

    // Trailers are checked once the data totals exist, and each trailer's record findings and
    // totals findings are sorted together.
    for (int r = 0; r < store(RecordKind::Trailer).rowCount(); ++r) {
        const qsizetype first = qsizetype(m_findings.size());
        checkRecordInto(RecordKind::Trailer, r, m_findings, &unusedKey, &unusedKey, scratch);
        checkTotalsInto(r, m_findings);
        std::sort(m_findings.begin() + first, m_findings.end());
    }
    for (int r = 0; r < store(RecordKind::End).rowCount(); ++r)
        checkRecordInto(RecordKind::End, r, m_findings, &unusedKey, &unusedKey, scratch);
    // Severity counts are taken once the list is complete; from here on the change functions
    // adjust them.
    for (const Finding &f : m_findings)
        ++m_counts[size_t(severityOf(f.code))];
}

void DocumentCheck::count(const Finding &f, int delta)
{
    // delta is +1 or -1, as recheck and recordRemoved call it.
    m_counts[size_t(severityOf(f.code))] += delta;
}

void DocumentCheck::touch(RecordKind kind, int row)
{
    // Records whose findings changed in the latest edit; each change function clears the list
    // first.
    m_touched.emplace_back(kind, row);
}

qsizetype DocumentCheck::KeyCounts::count(quint64 key) const
{
    if (key == 0)
        return 0;
    const auto range = std::equal_range(sorted.begin(), sorted.end(), key);
    // Occurrences in sorted plus the pending change: a key found twice in sorted with a change of
    // +1 counts 3. Key 0 never counts.
    return (range.second - range.first) + changes.value(key);
}

void DocumentCheck::KeyCounts::add(quint64 key)
{
    // A delta that returns to 0 is removed, so changes holds only keys whose count differs from
    // sorted; past 65,536 entries they are folded in.
    if (++changes[key] == 0)
        changes.remove(key);
    if (changes.size() > (1 << 16))
        fold();
}

void DocumentCheck::KeyCounts::remove(quint64 key)
{
    if (--changes[key] == 0)
        changes.remove(key);
    if (changes.size() > (1 << 16))
        fold();
}

void DocumentCheck::KeyCounts::fold()
{
    // Each delta is expanded into that many copies; set_difference removes one occurrence per
    // removed copy and merge inserts the added ones, so sorted 5 5 7 with 5:-1 and 9:+2 becomes 5
    // 7 9 9.
    std::vector<quint64> added, removed;
    for (auto i = changes.cbegin(); i != changes.cend(); ++i) {
        for (qint32 n = 0; n < i.value(); ++n)
            added.push_back(i.key());
        for (qint32 n = 0; n < -i.value(); ++n)
            removed.push_back(i.key());
    }
    changes.clear();
    std::sort(added.begin(), added.end());
    std::sort(removed.begin(), removed.end());
    std::vector<quint64> kept;
    kept.reserve(sorted.size() + added.size());
    std::set_difference(sorted.begin(), sorted.end(), removed.begin(), removed.end(),
                        std::back_inserter(kept));
    sorted.clear();
    sorted.reserve(kept.size() + added.size());
    std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(sorted));
}

void DocumentCheck::addDuplicateFindings(int row, std::vector<Finding> &out) const
{
    // A key shared by more than one record gives D2 at the account column or D1 at the customer
    // column.
    if (m_accountCounts.count(m_accountKeys[size_t(row)]) > 1)
        out.push_back(Finding::at(RecordKind::Data, row, DataColumn::Account, CheckCode::D2));
    if (m_customerCounts.count(m_customerKeys[size_t(row)]) > 1)
        out.push_back(Finding::at(RecordKind::Data, row, DataColumn::Customer, CheckCode::D1));
}

namespace {

// The first row other than except whose key is key; -1 when none.
int rowWithKey(const std::vector<quint64> &byRow, quint64 key, int except)
{
    // A linear scan, run only when a key's count has just become 1 or 2.
    for (size_t r = 0; r < byRow.size(); ++r) {
        if (byRow[r] == key && int(r) != except)
            return int(r);
    }
    return -1;
}

// Range of the findings of one record in the sorted list.
std::pair<std::vector<Finding>::iterator, std::vector<Finding>::iterator>
recordRange(std::vector<Finding> &findings, RecordKind kind, int row)
{
    // Both comparisons use kind and then row only, so the range spans every column of the record;
    // m_findings must stay sorted that way.
    auto less = [](const Finding &f, std::pair<RecordKind, int> key) {
        return f.kind != key.first ? f.kind < key.first : f.row < key.second;
    };
    auto greater = [](std::pair<RecordKind, int> key, const Finding &f) {
        return f.kind != key.first ? key.first < f.kind : key.second < f.row;
    };
    const auto first = std::lower_bound(findings.begin(), findings.end(), std::pair{kind, row}, less);
    const auto last = std::upper_bound(first, findings.end(), std::pair{kind, row}, greater);
    return {first, last};
}

} // namespace

void DocumentCheck::recheck(RecordKind kind, int row)
{
    // The Scratch lives across rechecks, so its directory cache is kept.
    if (!m_scratch)
        m_scratch = std::make_unique<Scratch>();
    Scratch &scratch = *m_scratch;
    // The totals of a re-check are kept by the change functions, not here.
    scratch.totals = DataTotals();
    std::vector<Finding> fresh;
    quint64 customerKey = 0, accountKey = 0;
    checkRecordInto(kind, row, fresh, &customerKey, &accountKey, scratch);
    std::vector<int> partners;
    if (kind == RecordKind::Data) {
        // A key that leaves a pair leaves its partner alone; a key that joins one gives it a partner.
        for (auto [byRow, counts, key] : {std::tuple{&m_customerKeys, &m_customerCounts, customerKey},
                                          std::tuple{&m_accountKeys, &m_accountCounts, accountKey}}) {
            // Each key is handled separately, customer and then account. If rows 4 and 9 share a
            // customer number and row 4's number changes, the old key's count drops to 1, so row 9
            // is rechecked and loses its D1.
            const quint64 old = (*byRow)[size_t(row)];
            if (old == key)
                continue;
            (*byRow)[size_t(row)] = key;
            if (old != 0) {
                counts->remove(old);
                if (counts->count(old) == 1)
                    partners.push_back(rowWithKey(*byRow, old, row));
            }
            if (key != 0) {
                counts->add(key);
                // A count of exactly 2 means this record has just made a pair, so the one other
                // holder gains its finding.
                if (counts->count(key) == 2)
                    partners.push_back(rowWithKey(*byRow, key, row));
            }
        }
        addDuplicateFindings(row, fresh);
    } else if (kind == RecordKind::Trailer) {
        // A trailer recheck includes the totals comparison, as in run().
        checkTotalsInto(row, fresh);
    }
    std::sort(fresh.begin(), fresh.end());

    const auto [first, last] = recordRange(m_findings, kind, row);
    // When the fresh findings equal the held ones, nothing changes, neither the counts nor the
    // touched list.
    const bool same = std::equal(first, last, fresh.begin(), fresh.end());
    if (!same) {
        for (auto i = first; i != last; ++i)
            count(*i, -1);
        for (const Finding &f : fresh)
            count(f, +1);
        // Overwrite in place what fits, then insert or erase only the difference.
        const qsizetype common = std::min<qsizetype>(last - first, qsizetype(fresh.size()));
        // With 3 findings held and 1 fresh, one is overwritten and two are erased; with 1 held and
        // 3 fresh, one is overwritten and two are inserted after it.
        const auto afterCommon = std::copy(fresh.begin(), fresh.begin() + common, first);
        if (afterCommon != last)
            m_findings.erase(afterCommon, last);
        else
            m_findings.insert(afterCommon, fresh.begin() + common, fresh.end());
        touch(kind, row);
    }
    // Partner rechecks find their own keys unchanged, so they recheck no further partners.
    for (const int partner : partners) {
        if (partner >= 0)
            recheck(RecordKind::Data, partner);
    }
}

void DocumentCheck::recheckTrailers()
{
    // Every trailer is rechecked, because each is compared with the same data totals.
    for (int r = 0; r < store(RecordKind::Trailer).rowCount(); ++r)
        recheck(RecordKind::Trailer, r);
}

void DocumentCheck::cellChanged(RecordKind kind, int row, int column, QStringView oldText)
{
    m_touched.clear();
    // Only the amount and the result code feed the totals: the old pair is taken out, using
    // oldText for the changed column, and the new pair is added. An amount changed from 100 to 12
    // under code 0 removes (100, 0) and adds (12, 0).
    if (kind == RecordKind::Data && (column == DataColumn::Amount || column == DataColumn::ResultCode)) {
        const RecordStore &data = store(RecordKind::Data);
        const QString amount = data.cell(row, DataColumn::Amount);
        const QString code = data.cell(row, DataColumn::ResultCode);
        m_totals.remove(column == DataColumn::Amount ? oldText : QStringView(amount),
                        column == DataColumn::ResultCode ? oldText : QStringView(code));
        m_totals.add(amount, code);
        recheck(kind, row);
        recheckTrailers();
        return;
    }
    // Any other cell changes only its own record's findings.
    recheck(kind, row);
}

void DocumentCheck::recordInserted(RecordKind kind, int row)
{
    m_touched.clear();
    // Findings of the same kind from the new row on move down one row, so the new record's row is
    // free before it is checked.
    auto [first, last] = recordRange(m_findings, kind, row);
    for (auto i = first; i != m_findings.end() && i->kind == kind; ++i)
        ++i->row;
    if (kind == RecordKind::Data) {
        // Zero keys hold the new row's place; recheck then sets them and counts them.
        m_customerKeys.insert(m_customerKeys.begin() + row, 0);
        m_accountKeys.insert(m_accountKeys.begin() + row, 0);
        const RecordStore &data = store(RecordKind::Data);
        m_totals.add(data.cell(row, DataColumn::Amount), data.cell(row, DataColumn::ResultCode));
        recheck(kind, row);
        recheckTrailers();
        return;
    }
    recheck(kind, row);
    if (kind == RecordKind::Trailer)
        recheckTrailers();
}

void DocumentCheck::recordRemoved(RecordKind kind, int row, const QStringList &cells)
{
    m_touched.clear();
    auto [first, last] = recordRange(m_findings, kind, row);
    // The removed record's findings leave the severity counts and the list, and the later rows of
    // its kind move up by one.
    for (auto i = first; i != last; ++i)
        count(*i, -1);
    const auto next = m_findings.erase(first, last);
    for (auto i = next; i != m_findings.end() && i->kind == kind; ++i)
        --i->row;
    if (kind != RecordKind::Data)
        return;
    std::vector<int> partners;
    for (auto [byRow, counts] :
         {std::pair{&m_customerKeys, &m_customerCounts}, std::pair{&m_accountKeys, &m_accountCounts}}) {
        const quint64 old = (*byRow)[size_t(row)];
        byRow->erase(byRow->begin() + row);
        if (old == 0)
            continue;
        counts->remove(old);
        // rowWithKey runs after the erase, so the partner's row number is already the shifted one.
        if (counts->count(old) == 1)
            partners.push_back(rowWithKey(*byRow, old, -1));
    }
    // The totals lose the removed record's amount and result code, taken from cells.
    m_totals.remove(cells.value(DataColumn::Amount), cells.value(DataColumn::ResultCode));
    for (const int partner : partners) {
        if (partner >= 0)
            recheck(RecordKind::Data, partner);
    }
    recheckTrailers();
}

std::pair<qsizetype, qsizetype> DocumentCheck::findingsAt(RecordKind kind, int row, int column) const
{
    // Returns the index bounds [first, last) of one cell's findings, found by binary search on
    // kind, row and column.
    auto key = [](const Finding &f) { return std::tuple{f.kind, f.row, int(f.column)}; };
    const std::tuple wanted{kind, row, column};
    const auto first = std::lower_bound(m_findings.begin(), m_findings.end(), wanted,
                                        [&](const Finding &f, const auto &w) { return key(f) < w; });
    auto last = first;
    while (last != m_findings.end() && key(*last) == wanted)
        ++last;
    return {first - m_findings.begin(), last - m_findings.begin()};
}

int DocumentCheck::lineOf(RecordKind kind, int row) const
{
    int line = row + 1;
    for (int k = 0; k < int(kind); ++k)
        line += m_stores[size_t(k)]->rowCount();
    return line;
}

int DocumentCheck::lineOf(const Finding &finding) const
{
    return lineOf(finding.kind, finding.row);
}

QString DocumentCheck::message(const Finding &f) const
{
    const RecordStore &records = store(f.kind);
    // A finding may name a row or column the store no longer has; its value is then empty.
    const bool present = f.row < records.rowCount() && f.column < records.columnCount();
    const QString value = present ? records.cell(f.row, f.column) : QString();
    const QString title = fieldTitle(f.kind, f.column);
    const char32_t ch = char32_t(f.detail);
    switch (f.code) {
    case CheckCode::F0:
        return u8("全銀協ファイルとして読めません");
    case CheckCode::F1:
        // detail holds the record's encoded byte count.
        return u8("このレコードは保存すると %1 バイトになります。1 レコードは 120 バイトです"
                  "（全角文字は 2 バイト）。全角の文字を半角にしてください")
            .arg(f.detail);
    case CheckCode::F2:
        return u8("「%1」はシフト JIS にない文字で、保存すると「?」になります。ほかの文字にしてください")
            .arg(characterText(ch));
    case CheckCode::S1: {
        // Indexed by int(kind), the same way as KindDigits.
        static constexpr const char *Digits[4] = {"1", "2", "8", "9"};
        return u8("ﾃﾞｰﾀ区分が「%1」です。%2レコードは「%3」にしてください")
            .arg(value, recordKindName(f.kind), QLatin1String(Digits[int(f.kind)]));
    }
    case CheckCode::S2:
        return u8("種別ｺｰﾄﾞが「%1」です。口座振替は「91」にしてください").arg(value);
    case CheckCode::S3:
        return u8("ｺｰﾄﾞ区分が「%1」です。「0」（シフト JIS）にしてください").arg(value);
    case CheckCode::N1:
        return u8("%1に「%2」があります。数字の項目は 0〜9 だけにしてください").arg(title, characterText(ch));
    case CheckCode::C1: {
        const QString c = characterText(ch);
        // Small half-width kana map, by their offset from 0xFF67, to their large forms in Large.
        if (ch >= 0xFF67 && ch <= 0xFF6F) {
            // ｧｨｩｪｫ ｬｭｮ ｯ and their large forms.
            static constexpr char16_t Large[9] = {0xFF71, 0xFF72, 0xFF73, 0xFF74, 0xFF75,
                                                  0xFF94, 0xFF95, 0xFF96, 0xFF82};
            return u8("小さい「%1」は使えません。大きい「%2」にしてください")
                .arg(c, QString(QChar(Large[ch - 0xFF67])));
        }
        if (ch == 0xFF70)
            return u8("長音「ｰ」は使えません。「-」にしてください");
        if (ch >= 0xFF61 && ch <= 0xFF65)
            return u8("記号「%1」は使えません。取り除いてください").arg(c);
        if (ch >= u'a' && ch <= u'z')
            return u8("小文字「%1」は使えません。大文字「%2」にしてください").arg(c, c.toUpper());
        // A symbol that a name takes but a bank or branch name does not.
        if (fieldCharset(f.kind, f.column) == FieldCharset::BankName &&
            isBankChar(FieldCharset::Name, QChar(char16_t(ch))))
            return u8("銀行名・支店名に使える記号は「-」だけです。「%1」を取り除いてください").arg(c);
        if (ch < 0x80)
            return u8("記号「%1」は使えません。使える記号は ( ) - . だけです。取り除いてください").arg(c);
        // A full-width letter, digit or kana, hiragana: the typing rule knows its half-width form.
        const QString narrow = ConvertFieldText(c, 2).trimmed();
        // Converting to a 2-wide field and trimming gives the half-width form, which is offered
        // only if a bank name could hold it.
        if (!narrow.isEmpty() && isBankText(FieldCharset::BankName, narrow))
            return u8("全角の「%1」は使えません。半角の「%2」にしてください").arg(c, narrow);
        return u8("「%1」は使えません。半角カナ・英大文字・数字・空白で書いてください").arg(c);
    }
    case CheckCode::C2:
        return u8("「ｦ」を受け付けない銀行があります。「ｵ」にしてよいか銀行に確かめてください");
    case CheckCode::C3:
        return u8("ダミーに空白でない文字があります。空白にしてください");
    case CheckCode::V1:
        return u8("引落日「%1」は実在する月日ではありません。月日を MMDD の 4 桁にしてください（例: 0427）")
            .arg(value);
    case CheckCode::V2:
        if (f.kind == RecordKind::Header)
            return u8("預金種目「%1」は使えません。1（普通）、2（当座）、9（その他）のどれかにしてください")
                .arg(value);
        return u8("預金種目「%"
                  "1」は使えません。1（普通）、2（当座）、3（納税準備）、9（その他）のどれかにしてください")
            .arg(value);
    case CheckCode::V3:
        return u8("新規ｺｰﾄﾞ「%1」は 0、1（新規）、2（変更）のどれでもありません。確かめてください")
            .arg(value);
    case CheckCode::V4:
        return u8("振替結果ｺｰﾄﾞ「%1」は 0、1、2、3、4、8、9 のどれでもありません。確かめてください")
            .arg(value);
    case CheckCode::V5:
        return u8("引落金額が 0 円です。金額を確かめてください");
    case CheckCode::V6:
        if (f.column == DataColumn::Depositor)
            return u8("預金者名が空白です。口座の名義を入れてください");
        return u8("口座番号がすべて 0 です。口座番号を確かめてください");
    case CheckCode::T1:
        // The expected value is shown grouped for reading and also as the zero-filled text the
        // field should hold.
        return u8("合計件数が %1 ですが、データレコードは %2 件です。「%3」にしてください")
            .arg(value, groupedNumber(m_totals.records), zeroFilled(m_totals.records, 6));
    case CheckCode::T2:
        return u8("合計金額が %1 ですが、引落金額の合計は %2 円です。「%3」にしてください")
            .arg(value, groupedNumber(m_totals.amount), zeroFilled(m_totals.amount, 12));
    case CheckCode::T3:
        return u8("引落金額の合計 %1 円は 12 桁に収まりません。ファイルを分けてください")
            .arg(groupedNumber(m_totals.amount));
    case CheckCode::T4: {
        // The expected value and its width follow the column: counts use 6 digits and amounts 12.
        qint64 expected = 0;
        int length = 6;
        switch (f.column) {
        case TrailerColumn::DoneCount:
            expected = m_totals.doneRecords();
            break;
        case TrailerColumn::DoneAmount:
            expected = m_totals.doneAmount();
            length = 12;
            break;
        case TrailerColumn::FailedCount:
            expected = m_totals.failedRecords();
            break;
        default:
            expected = m_totals.failedAmount();
            length = 12;
            break;
        }
        return u8("%1が %2 ですが、振替結果ｺｰﾄﾞから数えると %3 です。「%4」にしてください")
            .arg(title, value, groupedNumber(expected), zeroFilled(expected, length));
    }
    case CheckCode::T5:
        return u8("振替結果ｺｰﾄﾞがすべて 0 の依頼ファイルなのに、%1が 0 ではありません。0 にしてください")
            .arg(title);
    case CheckCode::K1:
        return u8("銀行番号「%1」は銀行一覧にありません。銀行番号を確かめてください").arg(value);
    case CheckCode::K2: {
        // Names the bank by its kanji name when the directory knows the code.
        const int bankColumn = f.kind == RecordKind::Header ? HeaderColumn::BankCode : DataColumn::BankCode;
        const QString bankCode = present ? records.cell(f.row, bankColumn) : QString();
        const BankEntry *bank = BankDirectory::instance().bank(bankCode);
        return u8("支店番号「%1」は%2（%3）の支店一覧にありません。支店番号を確かめてください")
            .arg(value, bank ? bank->kanji : QString(), bankCode);
    }
    case CheckCode::K3: {
        const bool header = f.kind == RecordKind::Header;
        const QString bankCode =
            present ? records.cell(f.row, header ? HeaderColumn::BankCode : DataColumn::BankCode) : QString();
        const QString branchCode =
            present ? records.cell(f.row, header ? HeaderColumn::BranchCode : DataColumn::BranchCode)
                    : QString();
        // A fresh cache used for this one message only.
        DirectoryCache directory;
        const DirectoryAnswer &known = directory.answer(bankCode, branchCode);
        const bool bankName = f.column == (header ? HeaderColumn::BankName : DataColumn::BankName);
        // Trimmed so the message shows the name without its padding.
        const QString expected = (bankName ? known.bankName : known.branchName).trimmed();
        if (value.trimmed().isEmpty())
            return u8("%1が空白です。銀行一覧の名前「%2」を入れてください").arg(title, expected);
        return u8("%1が「%2」ですが、銀行一覧では「%3」です。確かめてください")
            .arg(title, value.trimmed(), expected);
    }
    case CheckCode::D1:
        // The count comes from KeyCounts; a row outside the key list counts key 0, which gives 0.
        return u8("顧客番号「%1」のデータレコードが %2 件あります。二重に登録していないか確かめてください")
            .arg(value.trimmed())
            .arg(m_customerCounts.count(f.row < int(m_customerKeys.size()) ? m_customerKeys[size_t(f.row)]
                                                                           : 0));
    case CheckCode::D2: {
        auto cell = [&](int column) { return present ? records.cell(f.row, column) : QString(); };
        return u8("銀行 %1 支店 %2 預金種目 %3 口座 %4 から %5 円を引き落とすデータレコードが %6 件あります。"
                  "二重の引落しでないか確かめてください")
            .arg(cell(DataColumn::BankCode), cell(DataColumn::BranchCode), cell(DataColumn::DepositType),
                 cell(DataColumn::Account),
                 groupedNumber(qMax<qint64>(0, fieldValue(cell(DataColumn::Amount)))))
            .arg(m_accountCounts.count(f.row < int(m_accountKeys.size()) ? m_accountKeys[size_t(f.row)] : 0));
    }
    }
    return QString();
}

} // namespace velmora
