#pragma once

#include "Totals.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// The per-code summary of a result file: count and amount for each result code, the totals of
// 振替済 and 振替不能, and whether they match the trailer's four result fields. コピー puts the
// same table on the clipboard as tab-separated text.
class ResultSummaryDialog : public QDialog
{
    Q_OBJECT
  public:
    ResultSummaryDialog(const velmora::DataTotals &data, const velmora::TrailerTotals &trailer,
                        QWidget *parent = nullptr);

    QTableWidget *codeTable() const { return m_codes; }
    QTableWidget *trailerTable() const { return m_trailer; }
    QLabel *verdict() const { return m_verdict; }
    QPushButton *copyButton() const { return m_copy; }
    // The text コピー puts on the clipboard.
    const QString &summaryText() const { return m_text; }

  private:
    QTableWidget *m_codes;
    QTableWidget *m_trailer;
    QLabel *m_verdict;
    QPushButton *m_copy;
    QString m_text;
};
