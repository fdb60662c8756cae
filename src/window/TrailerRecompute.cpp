/*
 * Adds the Edit menu command that rewrites the trailer's count and amount cells from the data
 * records. execute finishes open edits and rescans the data. It changes nothing and reports why
 * when the amounts are not all digits, or the count or sum exceeds the trailer's 6 or 12 digits.
 * Otherwise it writes only the trailer cells that differ, inside one DocumentStep.
 */
#include "TrailerRecompute.h"

#include "Messages.h"
#include "RecordDocument.h"
#include "StringGridX.h"
#include "Totals.h"
#include "U_TolvaneMain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

using namespace velmora;

TrailerRecompute::TrailerRecompute(TF_tvMain *window) : QObject(window), m_window(window)
{
    m_action = new QAction(QStringLiteral("トレーラを再計算(&T)"), window);
    m_action->setObjectName(QStringLiteral("A_RecomputeTrailer"));
    m_action->setToolTip(QStringLiteral("トレーラを再計算"));
    m_action->setStatusTip(QStringLiteral("トレーラの合計件数と合計金額をデータレコードから計算し直します"));
    connect(m_action, &QAction::triggered, this, [this] { RunGuarded(m_window, [this] { execute(); }); });
    window->EditMenu->addSeparator();
    window->EditMenu->addAction(m_action);
}

void TrailerRecompute::execute()
{
    // An open editor's text must be stored before Records() is read, or the scan would miss it.
    m_window->finishCellEdits();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DataTotals totals = computeDataTotals(m_window->sg_data->Records());
    QApplication::restoreOverrideCursor();

    switch (trailerRecomputeState(totals)) {
    case TrailerRecomputeState::Possible:
        break;
    case TrailerRecomputeState::AmountNotDigits:
        m_window->setStatusText(
            QStringLiteral("引落金額が数字でないレコードが %1 件あるため、トレーラは変更しませんでした")
                .arg(totals.badAmounts));
        return;
    case TrailerRecomputeState::CountTooLarge:
        m_window->setStatusText(
            QStringLiteral("件数 %1 件が合計件数の6桁を超えるため、トレーラは変更しませんでした")
                .arg(totals.records));
        return;
    case TrailerRecomputeState::SumTooLarge:
        m_window->setStatusText(
            QStringLiteral("合計 %1 円が合計金額の12桁を超えるため、トレーラは変更しませんでした")
                .arg(groupedNumber(totals.amount)));
        return;
    }

    TStringGridX *trailer = m_window->sg_trailer;
    bool changed = false;
    {
        DocumentStep step(m_window->Document, QStringLiteral("トレーラを再計算"));
        for (const auto &[column, text] : recomputedTrailerCells(totals)) {
            // Skipping equal cells lets an already matching trailer leave changed false, keep
            // isChanged untouched and report agreement instead.
            if (trailer->Cells(column, 1) == text)
                continue;
            m_window->Document->setCell(trailer, column, 1, text);
            changed = true;
        }
    }
    const QString figures =
        QStringLiteral("件数 %1 件、合計 %2 円").arg(totals.records).arg(groupedNumber(totals.amount));
    if (changed) {
        m_window->isChanged = true;
        m_window->setStatusText(QStringLiteral("トレーラを再計算しました（%1）").arg(figures));
    } else {
        m_window->setStatusText(
            QStringLiteral("トレーラはデータレコードと一致しています（%1）").arg(figures));
    }
}
