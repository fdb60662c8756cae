#pragma once

// Helpers shared by the window tests: record-file fixtures (RecordFixtures.h), what the user
// can see of the window's document, and answers to modal boxes and file dialogs given the way a
// user gives them.

#include "RecordFixtures.h"
#include "RecordLayout.h"
#include "StringGridX.h"
#include "U_TolvaneMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

namespace fixture {

// A temporary folder for one test class's record files, each written in code page 932 with CR LF
// under a numbered name unless one is given.
class RecordFolder
{
  public:
    bool isValid() const { return m_dir.isValid(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QStringList &lines, const QString &name = {})
    {
        const QString path =
            m_dir.filePath(name.isEmpty() ? QStringLiteral("records-%1.txt").arg(++m_serial) : name);
        if (!fixture::write(path, fixture::cp932Lines(lines)))
            qFatal("cannot write a fixture file");
        return path;
    }

  private:
    QTemporaryDir m_dir;
    int m_serial = 0;
};

} // namespace fixture

// Shows the window and waits until it is the active one.
inline bool showActive(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowActive(&window);
}

// Makes a cell current the way the user does: a click on it (row >= 1).
inline void clickCell(TStringGridX *grid, int column, int row)
{
    const QModelIndex index = grid->model()->index(row - 1, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

// Runs an action the way the user does: a click on its tool bar button.
inline void clickToolButton(TF_tvMain &w, QAction *action)
{
    QTest::mouseClick(w.ActionToolBar1->widgetForAction(action), Qt::LeftButton);
}

// What the user can see of the document: its records, the file it belongs to, caption, status
// text and the changed mark.
struct DocumentState
{
    QStringList records;
    QString openfilename;
    QString caption;
    QString status;
    bool changed = false;
    bool operator==(const DocumentState &) const = default;
};

inline char *toString(const DocumentState &s)
{
    const QString text = QStringLiteral("records=[%1] openfilename=%2 caption=%3 status=%4 changed=%5")
                             .arg(s.records.join(QStringLiteral(" | ")), s.openfilename, s.caption, s.status,
                                  s.changed ? QStringLiteral("true") : QStringLiteral("false"));
    return qstrdup(text.toUtf8().constData());
}

// The records of the four grids, top to bottom, each as one line.
inline QStringList recordsOf(const TF_tvMain &w)
{
    QStringList records;
    for (TStringGridX *grid : {w.sg_header, w.sg_data, w.sg_trailer, w.sg_end}) {
        for (int r = 1; r < grid->RowCount(); ++r) {
            QString record;
            for (int c = 0; c < grid->ColCount(); ++c)
                record += grid->Cells(c, r);
            records.append(record);
        }
    }
    return records;
}

inline DocumentState stateOf(const TF_tvMain &w)
{
    return {recordsOf(w), w.openfilename, w.windowTitle(), w.statusText(), w.isChanged};
}

// Polls for the next visible modal widget of type W and hands it to act (which must close it).
// The returned timer stops when its owner is destroyed, so an answer that was never needed does
// not linger into a later test.
template <typename W> QTimer *whenModal(std::function<void(W *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            act(w);
        }
    });
    timer->start();
    return timer;
}

struct PendingAnswer
{
    QPointer<QTimer> timer;
    ~PendingAnswer() { delete timer.data(); }
};

// What a modal message box showed before it was answered.
struct SeenBox : PendingAnswer
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the next message box with the given button, recording what it showed.
inline std::shared_ptr<SeenBox> answerBox(QMessageBox::StandardButton button)
{
    auto seen = std::make_shared<SeenBox>();
    std::weak_ptr<SeenBox> weak = seen;
    seen->timer = whenModal<QMessageBox>([weak, button](QMessageBox *box) {
        if (auto seen = weak.lock()) {
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            for (QAbstractButton *b : box->buttons())
                seen->buttons.append(box->standardButton(b));
            if (box->defaultButton())
                seen->defaultButton = box->standardButton(box->defaultButton());
        }
        if (QAbstractButton *target = box->button(button))
            target->click();
        else
            box->reject();
    });
    return seen;
}

// Answers the next file dialog: types path into its file-name box and presses Enter, or cancels
// when path is empty. Records the dialog's title and the file name it showed on opening.
struct SeenDialog : PendingAnswer
{
    bool shown = false;
    QString title;
    QString initialName;
    QString initialFolder;
    // The file the name shown on opening stands for: a full path as it is, a bare name in the
    // dialog's folder.
    QString initialFile() const { return QDir(initialFolder).absoluteFilePath(initialName); }
};
inline std::shared_ptr<SeenDialog> answerFileDialog(const QString &path)
{
    auto seen = std::make_shared<SeenDialog>();
    std::weak_ptr<SeenDialog> weak = seen;
    seen->timer = whenModal<QFileDialog>([weak, path](QFileDialog *dialog) {
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (auto seen = weak.lock()) {
            seen->shown = true;
            seen->title = dialog->windowTitle();
            seen->initialName = nameEdit ? nameEdit->text() : QString();
            seen->initialFolder = dialog->directory().absolutePath();
        }
        if (path.isEmpty() || !nameEdit) {
            dialog->reject();
            return;
        }
        nameEdit->setText(path);
        QTest::keyClick(nameEdit, Qt::Key_Return);
    });
    return seen;
}

// Answers the next message boxes in turn, one button for each, recording what each showed. A box
// beyond the given answers is left to other answerers.
struct SeenBoxes : PendingAnswer
{
    QList<SeenBox> boxes;
};
inline std::shared_ptr<SeenBoxes> answerBoxes(const QList<QMessageBox::StandardButton> &answers)
{
    auto seen = std::make_shared<SeenBoxes>();
    std::weak_ptr<SeenBoxes> weak = seen;
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, weak, answers] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        auto seen = weak.lock();
        if (!box || !box->isVisible() || !seen || seen->boxes.size() >= answers.size())
            return;
        SeenBox record;
        record.shown = true;
        record.title = box->windowTitle();
        record.text = box->text();
        record.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            record.buttons.append(box->standardButton(b));
        if (box->defaultButton())
            record.defaultButton = box->standardButton(box->defaultButton());
        const QMessageBox::StandardButton answer = answers.at(seen->boxes.size());
        seen->boxes.append(record);
        if (seen->boxes.size() == answers.size())
            timer->stop();
        if (QAbstractButton *target = box->button(answer))
            target->click();
        else
            box->reject();
    });
    timer->start();
    seen->timer = timer;
    return seen;
}
