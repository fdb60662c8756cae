#pragma once

#include "Totals.h"

#include <QObject>

class QLabel;
class TF_tvMain;
class TStringGridX;

// The live totals at the right of the status bar: "件数 N 件　合計 S 円" for the data records, and
// "トレーラ不一致" while the trailer's 合計件数 or 合計金額 differ from them. Follows every change of
// the document: a committed cell costs O(1), only a load or a replacement rescans the data.
class TotalsDisplay : public QObject
{
    Q_OBJECT
  public:
    explicit TotalsDisplay(TF_tvMain *window);

    const velmora::DataTotals &totals() const { return m_totals; }
    QLabel *totalsLabel() const { return m_totalsLabel; }
    QLabel *mismatchLabel() const { return m_mismatchLabel; }

  private:
    void onCellChanged(TStringGridX *grid, int column, int row, const QString &oldText,
                       const QString &newText);
    void onRecordInserted(TStringGridX *grid, int row);
    void onRecordRemoved(TStringGridX *grid, int row, const QStringList &cells);
    void recompute();
    void show();

    TF_tvMain *m_window;
    velmora::DataTotals m_totals;
    QLabel *m_mismatchLabel;
    QLabel *m_totalsLabel;
};
