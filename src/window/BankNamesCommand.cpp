/*
 * Adds an edit-menu action that fills bank and branch names from their codes. execute commits open
 * cell edits, and planNameFill splits the work into blank names and names that differ from the
 * directory. If any names differ, the user is asked whether to overwrite them, with the first ten
 * listed. The blanks, plus the differing names after a Yes, are then written as one document step,
 * and the counts are reported in the status bar.
 */
#include "BankNamesCommand.h"

#include "BankDirectory.h"
#include "BankNameFill.h"
#include "Messages.h"
#include "RecordDocument.h"
#include "StringGridX.h"
#include "U_TolvaneMain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

using namespace velmora;

namespace {

// Names listed in the question; the rest are counted.
constexpr size_t ListedNames = 10;

QString fieldTitle(TStringGridX *grid, int column)
{
    // Row 0 of a grid holds the field titles, so a column's title is its cell in that row.
    return grid->Cells(column, 0);
}

} // namespace

BankNamesCommand::BankNamesCommand(TF_tvMain *window) : QObject(window), m_window(window)
{
    m_action = new QAction(QStringLiteral("銀行名・支店名を補完(&B)"), window);
    m_action->setObjectName(QStringLiteral("A_FillBankNames"));
    m_action->setToolTip(QStringLiteral("銀行名・支店名を補完"));
    m_action->setStatusTip(
        QStringLiteral("銀行番号・支店番号から、空欄の銀行名・支店名を銀行コード表の名前で埋めます"));
    connect(m_action, &QAction::triggered, this, [this] { RunGuarded(m_window, [this] { execute(); }); });
    window->EditMenu->addAction(m_action);
}

void BankNamesCommand::execute()
{
    // Open edits are committed first, so the plan reads the grids' current texts.
    m_window->finishCellEdits();
    TStringGridX *header = m_window->sg_header;
    TStringGridX *data = m_window->sg_data;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const NameFillPlan plan = planNameFill(header->Records(), data->Records(), BankDirectory::instance());
    QApplication::restoreOverrideCursor();

    bool overwrite = false;
    if (!plan.differing.empty()) {
        QString list;
        for (size_t i = 0; i < plan.differing.size() && i < ListedNames; ++i) {
            const NameFill &fill = plan.differing[i];
            TStringGridX *grid = fill.header ? header : data;
            const QString where =
                fill.header ? QStringLiteral("ヘッダ") : QStringLiteral("%1 行目").arg(fill.record + 1);
            list += QStringLiteral("%1 %2: %3 → %4\n")
                        .arg(where, fieldTitle(grid, fill.column),
                             grid->Cells(fill.column, fill.record + 1).trimmed(), fill.text().trimmed());
        }
        // With 13 differing names, 10 are listed and a last line counts the 3 that are not shown.
        if (plan.differing.size() > ListedNames)
            list += QStringLiteral("ほか %1 件\n").arg(plan.differing.size() - ListedNames);
        overwrite = AskYesNo(m_window, QStringLiteral("次の %1 件の名前が銀行コード表と異なります。\n\n%2\n"
                                                      "銀行コード表の名前で上書きしますか？\n"
                                                      "（「いいえ」では空欄の名前だけを補完します）")
                                           .arg(plan.differing.size())
                                           .arg(list));
    }

    qint64 filled = 0;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The step is scoped to this block, so every setCell below falls under the one step name.
        DocumentStep step(m_window->Document, QStringLiteral("銀行名・支店名を補完"));
        auto apply = [&](const std::vector<NameFill> &fills) {
            for (const NameFill &fill : fills) {
                m_window->Document->setCell(fill.header ? header : data, fill.column, fill.record + 1,
                                            fill.text());
                ++filled;
            }
        };
        // Blank names are always filled; differing names are filled only after a Yes.
        apply(plan.blanks);
        if (overwrite)
            apply(plan.differing);
        QApplication::restoreOverrideCursor();
    }
    if (filled > 0)
        m_window->isChanged = true;
    // After No, every differing name stays as it was; after Yes, none does.
    const qint64 kept = overwrite ? 0 : qint64(plan.differing.size());
    m_window->setStatusText(
        QStringLiteral("銀行名・支店名を補完しました（補完 %1 件、変更せず %2 件、不明なコード %3 件）")
            .arg(filled)
            .arg(kept)
            .arg(plan.unknownBanks + plan.unknownBranches));
}
