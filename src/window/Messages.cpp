/*
 * Implements the message boxes, each run modally with exec() so the caller waits for the answer,
 * and the wait cursor, which pushes an override cursor when built and pops it when destroyed, so
 * nested BusyCursors unwind in order.
 */
#include "Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

void ShowDefaultError(QWidget *parent, const QString &message)
{
    QString text = message;
    // Only a last character with a code above '.' gets one: "Saved" becomes "Saved.", while
    // "Done." and "Done!" stay as they are. An empty message stays empty.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

bool AskYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("確認"), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    // Plain text buttons, as on the desktop the format comes from; the style's icons crowd the text.
    for (QAbstractButton *button : box.buttons())
        button->setIcon(QIcon());
    return box.exec() == QMessageBox::Yes;
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}
