/*
 * Works out which bank and branch name fields of a document the directory can fill or correct.
 * planNameFill looks up the header's first record and every data record. planRecord sorts each
 * name field into blanks, differing or matching. It does this by comparing the field with
 * recordBankName: the directory's kana, filtered to the bank-name set and padded to the field's
 * length.
 */
#include "BankNameFill.h"

#include "BankCharset.h"
#include "BankDirectory.h"
#include "RecordStore.h"
#include "Totals.h"

namespace velmora {

// Example: kana of 18 allowed characters gives its first 15, and kana of 10 gives those 10 plus 5
// spaces; a "." is dropped before the cut, so it frees room for a later character.
QString recordBankName(const BankEntry &entry, int length)
{
    QString name;
    name.reserve(length);
    for (const QChar c : entry.kana) {
        if (isBankChar(FieldCharset::BankName, c))
            name.append(c);
    }
    return name.left(length).leftJustified(length, QLatin1Char(' '));
}

QString NameFill::text() const
{
    return recordBankName(*entry);
}

bool isBlankName(QStringView name)
{
    for (const QChar c : name)
        if (c != u' ')
            return false;
    return true;
}

namespace {

struct Columns
{
    int bankCode, bankName, branchCode, branchName;
};

void planRecord(const RecordStore &store, int record, bool header, const Columns &columns,
                const BankDirectory &directory, NameFillPlan &plan)
{
    // An all-space field counts as blank before any comparison, so it is never counted as
    // differing.
    auto place = [&](int column, const BankEntry *entry) {
        NameFill fill{header, record, column, entry};
        const QString current = store.cell(record, column);
        if (isBlankName(current))
            plan.blanks.push_back(fill);
        else if (current != fill.text())
            plan.differing.push_back(fill);
        else
            ++plan.matching;
    };
    const QString bankCode = store.cell(record, columns.bankCode);
    const BankEntry *bank = directory.bank(bankCode);
    // Without a known bank the branch is not looked up, so the record adds to one unknown count
    // only.
    if (!bank) {
        ++plan.unknownBanks;
        return;
    }
    place(columns.bankName, bank);
    const BankEntry *branch = directory.branch(bankCode, store.cell(record, columns.branchCode));
    if (!branch) {
        ++plan.unknownBranches;
        return;
    }
    place(columns.branchName, branch);
}

} // namespace

NameFillPlan planNameFill(const RecordStore &header, const RecordStore &data, const BankDirectory &directory)
{
    NameFillPlan plan;
    if (header.rowCount() > 0)
        planRecord(header, 0, true,
                   {HeaderColumn::BankCode, HeaderColumn::BankName, HeaderColumn::BranchCode,
                    HeaderColumn::BranchName},
                   directory, plan);
    const Columns dataColumns{DataColumn::BankCode, DataColumn::BankName, DataColumn::BranchCode,
                              DataColumn::BranchName};
    for (int r = 0; r < data.rowCount(); ++r)
        planRecord(data, r, false, dataColumns, directory, plan);
    return plan;
}

} // namespace velmora
