#pragma once

#include <QObject>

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

    void A_FailedOnlyExecute(bool on);
    void A_ResultColumnExecute(bool on);
    void A_ResultSummaryExecute();
    void A_WriteFailedExecute();

  private:
    void documentReset();

    TF_tvMain *m_window;
};
