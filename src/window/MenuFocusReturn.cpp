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
    // Commands run from a menu have ended when the menu bar reports them.
    connect(m_bar, &QMenuBar::triggered, this, &MenuFocusReturn::giveBackLater);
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
    // After the closing menu's own focus handling and the command it started.
    QMetaObject::invokeMethod(this, &MenuFocusReturn::giveBack, Qt::QueuedConnection);
}

void MenuFocusReturn::giveBack()
{
    // Another menu, a question or a dialog still has the keyboard: not yet.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    // Without any focus the user is in another program: nothing to give back.
    QWidget *focus = QApplication::focusWidget();
    const bool stranded = focus && (focus == m_bar || !focus->isVisible());
    if (!stranded || !m_window->isVisible())
        return;
    // A closed editor stands for its grid: the nearest visible control that takes the focus.
    QWidget *target = m_last;
    while (target && (!target->isVisible() || target->focusPolicy() == Qt::NoFocus))
        target = target->parentWidget();
    if (!target || target->window() != m_window)
        return;
    if (QApplication::activeWindow() != m_window)
        m_window->activateWindow();
    target->setFocus(Qt::MenuBarFocusReason);
}
