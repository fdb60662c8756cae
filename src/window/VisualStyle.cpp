/*
 * Registers the editor's bundled resources and applies a named style sheet from them to the whole
 * application, showing an error dialog when the style is missing.
 */
#include "VisualStyle.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

void InitVelmoraResources()
{
    Q_INIT_RESOURCE(velmora);
}

bool TrySetStyle(const QString &name)
{
    // Registration must come first, or the ":/styles/" path cannot be opened.
    InitVelmoraResources();
    QString resourceName = name;
    // For example, "Light Grey" is looked up as ":/styles/LightGrey.qss".
    resourceName.remove(QLatin1Char(' '));
    QFile file(QStringLiteral(":/styles/") + resourceName + QStringLiteral(".qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        QStringLiteral("スタイル '%1' が見つかりません").arg(name), QMessageBox::Close);
        box.button(QMessageBox::Close)->setText(QStringLiteral("閉じる"));
        box.exec();
        return false;
    }
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
