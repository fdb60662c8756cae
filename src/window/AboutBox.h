#pragma once

#include <QObject>

class QAction;
class QMenu;
class TF_tvMain;

// ヘルプ → バージョン情報: the program's version, the bank data's version and date, and the
// licences of Qt and of the bank data.
class AboutBox : public QObject
{
    Q_OBJECT
  public:
    explicit AboutBox(TF_tvMain *window);

    QMenu *menu() const { return m_menu; }
    QAction *action() const { return m_action; }
    void execute();

  private:
    TF_tvMain *m_window;
    QMenu *m_menu;
    QAction *m_action;
};
