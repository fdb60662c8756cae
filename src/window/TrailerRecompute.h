#pragma once

#include <QObject>

class QAction;
class TF_tvMain;

// 編集 → トレーラを再計算: sets the trailer's 合計件数 and 合計金額 from the data records, and its
// 振替済/振替不能 counts and amounts too when the data holds result codes; one step of the document.
class TrailerRecompute : public QObject
{
    Q_OBJECT
  public:
    explicit TrailerRecompute(TF_tvMain *window);

    QAction *action() const { return m_action; }
    void execute();

  private:
    TF_tvMain *m_window;
    QAction *m_action;
};
