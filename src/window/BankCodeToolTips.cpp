#include "BankCodeToolTips.h"

#include "BankDirectory.h"
#include "RecordGridModel.h"
#include "StringGridX.h"
#include "Totals.h"
#include "U_TolvaneMain.h"

using namespace velmora;

namespace BankCodeToolTips {

namespace {

QString describe(const BankEntry &entry)
{
    return entry.kanji + QStringLiteral("　") + entry.kana;
}

// Tooltips for one grid whose bank code stands in bankColumn and branch code in branchColumn.
void installOn(TStringGridX *grid, int bankColumn, int branchColumn)
{
    auto *model = qobject_cast<RecordGridModel *>(grid->model());
    Q_ASSERT(model);
    model->setToolTipProvider([model, bankColumn, branchColumn](int record, int column) {
        if (column == bankColumn)
            return forBank(model->cell(record, bankColumn));
        if (column == branchColumn)
            return forBranch(model->cell(record, bankColumn), model->cell(record, branchColumn));
        return QString();
    });
}

} // namespace

QString forBank(const QString &bankCode)
{
    const BankEntry *bank = BankDirectory::instance().bank(bankCode);
    return bank ? describe(*bank) : QStringLiteral("不明な銀行コード");
}

QString forBranch(const QString &bankCode, const QString &branchCode)
{
    if (!BankDirectory::instance().bank(bankCode))
        return QStringLiteral("不明な銀行コード");
    const BankEntry *branch = BankDirectory::instance().branch(bankCode, branchCode);
    return branch ? describe(*branch) : QStringLiteral("不明な支店コード");
}

void install(TF_tvMain *window)
{
    installOn(window->sg_header, HeaderColumn::BankCode, HeaderColumn::BranchCode);
    installOn(window->sg_data, DataColumn::BankCode, DataColumn::BranchCode);
}

} // namespace BankCodeToolTips
