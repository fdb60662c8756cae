#pragma once

#include <QObject>

class QAction;
class TF_tvMain;

// 編集 → 銀行名・支店名を補完: fills the header's 取引 and every data record's 引落 bank and branch
// names from the bank directory by their codes. Blank names are filled; names that differ are
// listed in a question and overwritten only on Yes. One step of the document.
class BankNamesCommand : public QObject
{
    Q_OBJECT
  public:
    explicit BankNamesCommand(TF_tvMain *window);

    QAction *action() const { return m_action; }
    void execute();

  private:
    TF_tvMain *m_window;
    QAction *m_action;
};
