#pragma once

#include <QObject>
#include <QPointer>

class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// Gives the keyboard back to the control that had it (a grid, or its open cell editor) when a
// menu of the menu bar closes, or one of its commands ends, with the keyboard left on the menu bar
// or on a dialog that is gone; otherwise the next keys the user types would be lost.
class MenuFocusReturn : public QObject
{
    Q_OBJECT
  public:
    MenuFocusReturn(QMainWindow *window, QMenuBar *bar);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void watchMenu(QMenu *menu);
    void giveBackLater();
    void giveBack();

    QMainWindow *m_window;
    QMenuBar *m_bar;
    // The last control of the window that had the keyboard, the menu bar aside.
    QPointer<QWidget> m_last;
};
