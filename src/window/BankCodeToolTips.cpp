/*
 * Gives the bank and branch code cells of the header and data grids a tooltip naming the bank or
 * branch from the bank directory. install attaches one decoration provider to each grid's model.
 * The provider reads the codes from the model on every tooltip request and caches nothing, so the
 * tooltip always matches the cell's current text.
 */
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

// Tooltips for one grid whose bank code stands in bankColumn and branch code in branchColumn;
// it lives as long as the grid's model.
class GridBankTips : public QObject, public CellDecorationProvider
{
  public:
    // The provider is parented to the model, so it is deleted with it, and it registers itself
    // with that model at once.
    GridBankTips(RecordGridModel *model, int bankColumn, int branchColumn)
        : QObject(model), m_model(model), m_bankColumn(bankColumn), m_branchColumn(branchColumn)
    {
        model->addDecorationProvider(this);
    }

    QVariant cellDecoration(int record, int column, int role) const override
    {
        if (role != Qt::ToolTipRole)
            return {};
        if (column == m_bankColumn)
            return forBank(m_model->cell(record, m_bankColumn));
        // A branch code only means something under its bank, so the branch tooltip also reads the
        // bank column of the same record.
        if (column == m_branchColumn)
            return forBranch(m_model->cell(record, m_bankColumn), m_model->cell(record, m_branchColumn));
        return {};
    }

  private:
    RecordGridModel *m_model;
    int m_bankColumn;
    int m_branchColumn;
};

void installOn(TStringGridX *grid, int bankColumn, int branchColumn)
{
    auto *model = grid->RecordModel();
    Q_ASSERT(model);
    new GridBankTips(model, bankColumn, branchColumn);
}

} // namespace

QString forBank(const QString &bankCode)
{
    const BankEntry *bank = BankDirectory::instance().bank(bankCode);
    return bank ? describe(*bank) : QStringLiteral("不明な銀行コード");
}

QString forBranch(const QString &bankCode, const QString &branchCode)
{
    // When the bank is unknown, the branch cell reports the unknown bank rather than an unknown
    // branch.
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
