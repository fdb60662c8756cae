/*
 * Keeps a running DataTotals for the data grid and shows it in two permanent status-bar labels:
 * the count and sum, and a warning that is visible only while the trailer's figures disagree with
 * them. The constructor builds the labels and subscribes to the document's change signals. Cell
 * edits, insertions and removals adjust m_totals by taking out a record's old amount and code pair
 * and adding its new one. A reset or a data replacement rescans every record through recompute.
 * Each path ends in show, which formats the totals and reads the trailer's row 1 again to decide
 * the warning.
 */
#include "TotalsDisplay.h"

#include "RecordDocument.h"
#include "StringGridX.h"
#include "U_TolvaneMain.h"

#include <QLabel>
#include <QStatusBar>

using namespace velmora;

TotalsDisplay::TotalsDisplay(TF_tvMain *window) : QObject(window), m_window(window)
{
    m_mismatchLabel = new QLabel(QStringLiteral("トレーラ不一致"), window->StatusBar1);
    m_mismatchLabel->setObjectName(QStringLiteral("TrailerMismatch"));
    m_mismatchLabel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_mismatchLabel->setToolTip(
        QStringLiteral("トレーラの合計件数または合計金額がデータレコードと一致しません。"
                       "編集 → トレーラを再計算 で合わせられます"));
    m_totalsLabel = new QLabel(window->StatusBar1);
    m_totalsLabel->setObjectName(QStringLiteral("DataTotals"));
    window->StatusBar1->addPermanentWidget(m_mismatchLabel);
    window->StatusBar1->addPermanentWidget(m_totalsLabel);

    RecordDocument *document = window->Document;
    connect(document, &RecordDocument::cellChanged, this, &TotalsDisplay::onCellChanged);
    connect(document, &RecordDocument::recordInserted, this, &TotalsDisplay::onRecordInserted);
    connect(document, &RecordDocument::recordRemoved, this, &TotalsDisplay::onRecordRemoved);
    // Replacing the data grid needs a full rescan. Replacing any other grid leaves the totals as
    // they are but may change the trailer, so only the labels are refreshed.
    connect(document, &RecordDocument::recordsReplaced, this, [this](TStringGridX *grid) {
        if (grid == m_window->sg_data)
            recompute();
        else
            show();
    });
    connect(document, &RecordDocument::documentReset, this, &TotalsDisplay::recompute);
    recompute();
}

void TotalsDisplay::onCellChanged(TStringGridX *grid, int column, int row, const QString &oldText,
                                  const QString &newText)
{
    if (grid == m_window->sg_data) {
        // A record counts through both its amount and its result code, so a change in either
        // removes the pair as it was and adds the pair as it is now. The column that did not
        // change is read from the grid.
        if (column == DataColumn::Amount) {
            const QString code = grid->Cells(DataColumn::ResultCode, row);
            m_totals.remove(oldText, code);
            m_totals.add(newText, code);
        } else if (column == DataColumn::ResultCode) {
            const QString amount = grid->Cells(DataColumn::Amount, row);
            m_totals.remove(amount, oldText);
            m_totals.add(amount, newText);
        } else {
            return;
        }
    } else if (grid != m_window->sg_trailer) {
        return;
    }
    show();
}

void TotalsDisplay::onRecordInserted(TStringGridX *grid, int row)
{
    if (grid != m_window->sg_data)
        return;
    m_totals.add(grid->Cells(DataColumn::Amount, row), grid->Cells(DataColumn::ResultCode, row));
    show();
}

void TotalsDisplay::onRecordRemoved(TStringGridX *grid, int, const QStringList &cells)
{
    if (grid != m_window->sg_data)
        return;
    // The row is already gone from the grid, so its old cells come with the signal. value() gives
    // an empty string for a column the list lacks.
    m_totals.remove(cells.value(DataColumn::Amount), cells.value(DataColumn::ResultCode));
    show();
}

void TotalsDisplay::recompute()
{
    m_totals = computeDataTotals(m_window->sg_data->Records());
    show();
}

void TotalsDisplay::show()
{
    QString text =
        QStringLiteral("件数 %1 件　合計 %2 円").arg(m_totals.records).arg(groupedNumber(m_totals.amount));
    if (m_totals.badAmounts > 0)
        text += QStringLiteral("（数字でない金額 %1 件）").arg(m_totals.badAmounts);
    m_totalsLabel->setText(text);
    QStringList trailer;
    for (int c = 0; c < m_window->sg_trailer->ColCount(); ++c)
        trailer.append(m_window->sg_trailer->Cells(c, 1));
    m_mismatchLabel->setVisible(!trailerTotalsMatch(m_totals, readTrailer(trailer)));
}
