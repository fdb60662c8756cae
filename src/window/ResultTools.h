#pragma once

#include <QObject>
#include <QString>

class QAction;
class QFileDialog;
class TF_tvMain;

// The month-end loop over the bank's result file, as commands of the main window: the result
// column and the failed-only filter (表示), the per-code summary (ツール) and the follow-up
// request file of the failed records (ファイル). It follows the document through its one road.
class ResultTools : public QObject
{
    Q_OBJECT
  public:
    explicit ResultTools(TF_tvMain *window);

    QAction *A_FailedOnly;
    QAction *A_ResultColumn;
    QAction *A_ResultSummary;
    QAction *A_WriteFailed;
    QFileDialog *FollowUpDialog;
    // The kinds of follow-up file the dialog offers, by its name filters.
    static inline const QString FollowUpRequestFilter = QStringLiteral("全銀協ファイル (*.txt)");
    static inline const QString FollowUpXlsxFilter = QStringLiteral("Excel ブック (*.xlsx)");
    static inline const QString FollowUpCsvFilter = QStringLiteral("CSV UTF-8 (*.csv)");
    static inline const QString FollowUpCsvSjisFilter = QStringLiteral("CSV シフト JIS (*.csv)");

    void A_FailedOnlyExecute(bool on);
    void A_ResultColumnExecute(bool on);
    void A_ResultSummaryExecute();
    void A_WriteFailedExecute();

  private:
    void documentReset();

    TF_tvMain *m_window;
};
