#include "MenuFocusReturn.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

MenuFocusReturn::MenuFocusReturn(QMainWindow *window, QMenuBar *bar)
    : QObject(window), m_window(window), m_bar(bar)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now != m_bar && now->window() == m_window)
            m_last = now;
    });
    // The menu bar reports a command of its menus when it has ended, from wherever it was started
    // (menu, tool bar or shortcut).
    connect(m_bar, &QMenuBar::triggered, this, &MenuFocusReturn::giveBack);
    for (QAction *action : m_bar->actions())
        if (action->menu())
            watchMenu(action->menu());
    // Menus added later are watched as they come.
    m_bar->installEventFilter(this);
}

bool MenuFocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar && event->type() == QEvent::ActionAdded) {
        if (QMenu *menu = static_cast<QActionEvent *>(event)->action()->menu())
            watchMenu(menu);
    }
    return QObject::eventFilter(watched, event);
}

void MenuFocusReturn::watchMenu(QMenu *menu)
{
    connect(menu, &QMenu::aboutToHide, this, &MenuFocusReturn::giveBackLater, Qt::UniqueConnection);
}

void MenuFocusReturn::giveBackLater()
{
    // After the closing menu's own focus handling and the command it may start.
    QMetaObject::invokeMethod(this, &MenuFocusReturn::giveBack, Qt::QueuedConnection);
}

void MenuFocusReturn::giveBack()
{
    // Another menu, a question or a dialog still has the keyboard: not yet.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    // Stranded: on the menu bar, or in a dialog of this window that is gone. Without any focus the
    // user is in another program, and another window keeps what it has.
    QWidget *focus = QApplication::focusWidget();
    const bool stranded =
        focus && (focus == m_bar || (!focus->isVisible() && (focus->window() == m_window ||
                                                             focus->window()->parentWidget() == m_window)));
    // Another window that is up keeps the activation it has.
    const QWidget *active = QApplication::activeWindow();
    if (!stranded || !m_window->isVisible() || (active && active != m_window && active->isVisible()))
        return;
    // The control the window would give the keyboard (one clicked meanwhile included), unless that
    // is the menu bar: then the one that had it before. A closed editor stands for its grid: the
    // nearest visible control that takes the focus.
    QWidget *target = m_window->focusWidget();
    if (!target || target == m_bar)
        target = m_last;
    while (target && (!target->isVisible() || target->focusPolicy() == Qt::NoFocus))
        target = target->parentWidget();
    if (!target || target->window() != m_window)
        return;
    if (QApplication::activeWindow() != m_window)
        m_window->activateWindow();
    target->setFocus(Qt::MenuBarFocusReason);
}
