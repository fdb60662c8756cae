/*
 * Loads the bank and branch table embedded as a resource, once per process, and answers lookups by
 * code. instance() builds the single directory on first use. Its constructor registers the
 * resource and runs parse(). parse() fills the banks in code order, each bank holding the range of
 * its branches in one shared vector, and fills a 10,000-slot index from a bank code's value to the
 * bank's place. Any damaged line leaves the directory empty, so bankCount() is 0.
 */
#include "BankDirectory.h"

#include <QFile>
#include <QResource>
#include <QtDebug>

#include <algorithm>

// The embedded resource of a static library is registered by name.
static void initBankResource()
{
    Q_INIT_RESOURCE(bank);
}

namespace velmora {

namespace {

// One slot per 4-digit code, 0000 to 9999, in m_bankIndex.
constexpr int BankCodes = 10000;

// The value of a code of exactly `length` ASCII digits; -1 for anything else.
int codeValue(QStringView code, qsizetype length)
{
    // Example: codeValue(u"0123", 4) gives 123, while "123" or "01a3" give -1, so callers use the
    // result as an index only when it is not negative.
    if (code.size() != length)
        return -1;
    int value = 0;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

const BankDirectory &BankDirectory::instance()
{
    // A function-local static, so the parse runs on the first call only, and C++ runs this
    // initialisation once even when several threads call here together.
    static const BankDirectory directory;
    return directory;
}

BankDirectory::BankDirectory() : m_bankIndex(BankCodes, -1)
{
    initBankResource();
    // A half-built table is dropped whole, so no bank, branch or index slot survives a failed
    // parse.
    if (!parse()) {
        m_banks.clear();
        m_branches.clear();
        std::fill(m_bankIndex.begin(), m_bankIndex.end(), -1);
    }
}

// Reads ":/bank/zengin.tsv" (UTF-8, stored uncompressed so that it is read in place): a first
// line "#zengin-code\tVERSION\tDATE", then one line per bank ("0001\tkanji\tkana") followed by the
// lines of its branches ("0001001\tkanji\tkana"), in ascending code order. The entries' strings
// are views into m_text, which never changes afterwards.
bool BankDirectory::parse()
{
    QResource resource(QStringLiteral(":/bank/zengin.tsv"));
    if (!resource.isValid()) {
        qCritical("bank directory: the embedded data is missing");
        return false;
    }
    // Every entry's strings are raw views into this buffer, so m_text must not be changed or
    // reassigned after this point.
    m_text = QString::fromUtf8(resource.uncompressedData());
    const QChar *const text = m_text.constData();
    const qsizetype size = m_text.size();
    // About 35 characters a line.
    m_branches.reserve(size_t(size / 32));

    auto fail = [](qsizetype line) {
        qCritical("bank directory: line %lld of the embedded data is damaged", qlonglong(line + 1));
        return false;
    };
    qsizetype line = 0;
    // A last line without a newline ends with end == size and start == size + 1, which also stops
    // the loop.
    for (qsizetype start = 0; start < size; ++line) {
        // One pass over the line: its two tabs and its end.
        qsizetype tabs[2] = {-1, -1};
        int tabCount = 0;
        qsizetype end = start;
        for (; end < size && text[end] != u'\n'; ++end) {
            if (text[end] == u'\t') {
                if (tabCount == 2)
                    return fail(line);
                tabs[tabCount++] = end;
            }
        }
        if (tabCount != 2)
            return fail(line);
        auto field = [text](qsizetype from, qsizetype to) {
            return QString::fromRawData(text + from, to - from);
        };
        const QStringView code(text + start, tabs[0] - start);
        QString kanji = field(tabs[0] + 1, tabs[1]);
        QString kana = field(tabs[1] + 1, end);
        start = end + 1;
        if (line == 0) {
            if (code != u"#zengin-code")
                return fail(line);
            m_version = std::move(kanji);
            m_date = std::move(kana);
            continue;
        }
        if (kanji.isEmpty() || kana.isEmpty())
            return fail(line);
        BankEntry entry{QString::fromRawData(code.data(), code.size()), std::move(kanji), std::move(kana)};
        if (code.size() == 4) {
            const int bankCode = codeValue(code, 4);
            // Banks must be unique and ascending; 4-digit codes compare as strings in the same
            // order as numbers, e.g. "0009" < "0010".
            if (bankCode < 0 || m_bankIndex[size_t(bankCode)] >= 0 ||
                (!m_banks.empty() && m_banks.back().entry.code > entry.code))
                return fail(line);
            m_bankIndex[size_t(bankCode)] = int(m_banks.size());
            const int first = int(m_branches.size());
            // A new bank starts with an empty branch range at the current end of m_branches, and
            // its branch lines then widen endBranch.
            m_banks.push_back({std::move(entry), first, first});
            continue;
        }
        // A branch line needs seven digits whose first four repeat the bank just read, and its
        // last three digits must strictly rise, which the binary search in branch() relies on.
        const int branchCode = code.size() == 7 ? codeValue(code.sliced(4), 3) : -1;
        Bank *owner = m_banks.empty() ? nullptr : &m_banks.back();
        if (branchCode < 0 || !owner || code.first(4) != owner->entry.code ||
            (owner->endBranch > owner->firstBranch && m_branches.back().code >= branchCode))
            return fail(line);
        m_branches.push_back({branchCode, std::move(entry)});
        owner->endBranch = int(m_branches.size());
    }
    // An empty resource has no version line, so it fails like a damaged one.
    if (line == 0)
        return fail(0);
    return true;
}

QString BankDirectory::licenceText()
{
    initBankResource();
    QFile file(QStringLiteral(":/bank/LICENSE.zengin-code"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()); // UTF-8, as the package carries it
}

const BankEntry *BankDirectory::bank(QStringView bankCode) const
{
    const int code = codeValue(bankCode, 4);
    // One index lookup: "0001" reads slot 1.
    if (code < 0 || m_bankIndex[size_t(code)] < 0)
        return nullptr;
    return &m_banks[size_t(m_bankIndex[size_t(code)])].entry;
}

const BankEntry *BankDirectory::branch(QStringView bankCode, QStringView branchCode) const
{
    const int bankValue = codeValue(bankCode, 4);
    const int code = codeValue(branchCode, 3);
    if (bankValue < 0 || code < 0 || m_bankIndex[size_t(bankValue)] < 0)
        return nullptr;
    const Bank &owner = m_banks[size_t(m_bankIndex[size_t(bankValue)])];
    const auto first = m_branches.begin() + owner.firstBranch;
    const auto last = m_branches.begin() + owner.endBranch;
    // Searches only the owner's branch range, which parse() kept sorted by code.
    const auto it = std::lower_bound(first, last, code, [](const Branch &b, int c) { return b.code < c; });
    return it != last && it->code == code ? &it->entry : nullptr;
}

} // namespace velmora
