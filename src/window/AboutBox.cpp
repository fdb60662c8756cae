/*
 * Adds a help menu with one action to the main window's menu bar. When the action fires, a modal
 * message box shows the program version, the bank directory's version, date and bank and branch
 * counts, and the Qt version in use. Its detailed text adds the bank data's licence text and the
 * Qt licence note.
 */
#include "AboutBox.h"

#include "BankDirectory.h"
#include "U_TolvaneMain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

using namespace velmora;

AboutBox::AboutBox(TF_tvMain *window) : QObject(window), m_window(window)
{
    m_menu = window->ActionMainMenuBar1->addMenu(QStringLiteral("ヘルプ(&H)"));
    m_menu->setFont(window->ActionMainMenuBar1->font());
    m_menu->setToolTipsVisible(true);
    m_action = new QAction(QStringLiteral("バージョン情報(&A)"), window);
    m_action->setObjectName(QStringLiteral("A_About"));
    m_action->setStatusTip(QStringLiteral("バージョンと銀行コード表の版、ライセンスを表示します"));
    connect(m_action, &QAction::triggered, this, &AboutBox::execute);
    m_menu->addAction(m_action);
}

void AboutBox::execute()
{
    const BankDirectory &directory = BankDirectory::instance();
    QMessageBox box(m_window);
    box.setWindowTitle(QStringLiteral("バージョン情報"));
    box.setIconPixmap(m_window->windowIcon().pixmap(64, 64));
    // Plain text, so characters in the directory's version or date are shown as they are and never
    // read as markup.
    box.setTextFormat(Qt::PlainText);
    // The first arg call fills %1 to %3 with three strings at once. The bank count, branch count
    // and Qt version then fill %4, %5 and %6 in turn, because each later arg call replaces the
    // lowest marker still left.
    box.setText(QStringLiteral("Velmora %1\n\n"
                               "銀行コード表: zengin-code %2（%3 時点、銀行 %4 件・支店 %5 件）\n\n"
                               "Qt %6 を GNU LGPL v3 の下で使用しています。\n"
                               "銀行コード表のデータは zengin-code（MIT ライセンス）によります。")
                    .arg(QStringLiteral(VELMORA_VERSION), directory.version(), directory.date())
                    .arg(directory.bankCount())
                    .arg(directory.branchCount())
                    .arg(QString::fromLatin1(qVersion())));
    box.setDetailedText(QStringLiteral("zengin-code %1\n\n").arg(directory.version()) +
                        BankDirectory::licenceText() +
                        QStringLiteral("\nQt %1: GNU Lesser General Public License v3 "
                                       "(https://www.gnu.org/licenses/lgpl-3.0.html)\n")
                            .arg(QString::fromLatin1(qVersion())));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
