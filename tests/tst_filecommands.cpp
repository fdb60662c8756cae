// The file commands of the main window: Open, Save, Save As, a dropped file and the command-line
// file, driven through the real window with questions and dialogs answered as a user answers them.

#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace velmora;

namespace {

const QString OpenTitle = QStringLiteral("全銀協形式ファイル（口座振替）を指定してください");
const QString SaveTitle = QStringLiteral("保存ファイル名を指定してください");
// The question shown before a document with unsaved changes is replaced by a loaded file.
const QString ReplaceQuestion = QStringLiteral("内容が変更されていますが保存せずに読み込みします。");
const QString LoadedStatus = QStringLiteral("ファイルの読み込みが完了しました");
const QString RejectedStatus = QStringLiteral("指定したファイルは全銀協形式ファイルではありません");
// The status after a save is the saved path followed by this text.
const QString SavedSuffix = QStringLiteral(" ファイルを保存しました");

// The layout's blank record, with its fields concatenated and no separator, is the line that Add
// row appends.
QString blankDataRecord()
{
    return dataLayout().blankRecord().join(QString());
}

// The lines of a file with `records` data records after the Add row command appended one.
QStringList linesWithAppendedRecord(int records)
{
    QStringList lines = fixture::lines(records);
    // Index records + 1 is the line right after the last data record. For two records, the lines
    // are at 0, 1 and 2, so the new one goes in at 3.
    lines.insert(records + 1, blankDataRecord());
    return lines;
}

// Drags the addresses onto the window and drops them there, as the desktop does. Returns whether
// the window took the drag and the drop; the command itself runs once events are processed.
bool dropUrls(TF_tvMain &w, const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    // The drop point is the grid's centre, mapped into window coordinates, because the events are
    // sent to the window itself.
    const QPoint at = w.sg_data->mapTo(&w, w.sg_data->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    // As in a real drag, the drop is sent only when the drag-enter event was accepted. A refused
    // enter returns false.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    return drop.isAccepted();
}

bool dropFiles(TF_tvMain &w, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return dropUrls(w, urls);
}

// The name the next Open dialog shows; the question before it, if any, is answered Yes.
std::shared_ptr<SeenDialog> nextOpenDialog(TF_tvMain &w)
{
    // The dialog is answered with an empty path, so it is cancelled and nothing is opened. Only
    // the name it offered is of interest.
    auto yes = answerBox(QMessageBox::Yes);
    auto dialog = answerFileDialog(QString());
    w.A_Open->trigger();
    return dialog;
}

std::shared_ptr<SeenDialog> nextSaveDialog(TF_tvMain &w)
{
    auto dialog = answerFileDialog(QString());
    w.A_SaveAs->trigger();
    return dialog;
}

QString nextOpenDialogName(TF_tvMain &w)
{
    const auto dialog = nextOpenDialog(w);
    // The "(no dialog)" text keeps a dialog that never appeared apart from one that offered an
    // empty name, which is what some rows expect.
    return dialog->shown ? dialog->initialName : QStringLiteral("(no dialog)");
}

QString nextSaveDialogName(TF_tvMain &w)
{
    const auto dialog = nextSaveDialog(w);
    return dialog->shown ? dialog->initialName : QStringLiteral("(no dialog)");
}

// After a command that ended in an error the dialog still offers the file chosen in it: its
// full path, or its name in its own folder.
QString nextOpenDialogFile(TF_tvMain &w)
{
    const auto dialog = nextOpenDialog(w);
    return dialog->shown ? dialog->initialFile() : QStringLiteral("(no dialog)");
}

QString nextSaveDialogFile(TF_tvMain &w)
{
    const auto dialog = nextSaveDialog(w);
    return dialog->shown ? dialog->initialFile() : QStringLiteral("(no dialog)");
}

} // namespace

class TestFileCommands : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // A counter that numbers the per-test folders.
    int m_serial = 0;

    // A fresh folder for each test function and data row.
    QString folder()
    {
        // The first call gives "<tmp>/1", the next "<tmp>/2". Each data row therefore sees only
        // the files it created itself.
        const QString path = m_dir.filePath(QString::number(++m_serial));
        QDir().mkpath(path);
        return path;
    }
    static QString put(const QString &path, const QByteArray &content)
    {
        // Without its fixture a test would fail for an unrelated reason, so the whole run stops
        // here instead.
        if (!fixture::write(path, content))
            qFatal("cannot write a fixture file");
        return path;
    }

    // With exact false, only the start of the text is compared. This suits messages whose ending
    // the test does not fix.
    static void verifyErrorBox(const SeenBox &box, const QString &text, bool exact)
    {
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Velmora"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        if (exact)
            QCOMPARE(box.text, text);
        else
            QCOMPARE(box.text.left(text.size()), text);
    }
    // The replace question has no icon, exactly the Yes and No buttons, and Yes as the default.
    static void verifyReplaceQuestion(const SeenBox &box)
    {
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("確認"));
        QCOMPARE(box.text, ReplaceQuestion);
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons.size(), 2);
        QVERIFY(box.buttons.contains(QMessageBox::Yes));
        QVERIFY(box.buttons.contains(QMessageBox::No));
        QCOMPARE(box.defaultButton, QMessageBox::Yes);
    }

  private slots:
    void initTestCase()
    {
        // This is set before any window is built. Later checks expect this text as the error box
        // title and at the start of window captions.
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
    }

    // Both dialogs: title, the one "*.txt" filter, default suffix "txt", the non-native dialog.
    void dialogSettings()
    {
        TF_tvMain w({});
        QCOMPARE(w.OpenDialog1->windowTitle(), OpenTitle);
        QCOMPARE(w.SaveDialog1->windowTitle(), SaveTitle);
        for (QFileDialog *dialog : {w.OpenDialog1, w.SaveDialog1}) {
            QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("*.txt")});
            QCOMPARE(dialog->defaultSuffix(), QStringLiteral("txt"));
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QVERIFY(dialog->isSizeGripEnabled());
            // Overwrite confirmation stays on, and saveAsOverExistingFile depends on that
            // question.
            QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        }
        QCOMPARE(w.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(w.SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
    }

    // Open: the question only when changed, the dialog, and what each outcome leaves behind.
    void open_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("typed"); // into the dialog's file-name box; empty: Cancel
        QTest::addColumn<QString>("outcome");
        const auto Yes = QMessageBox::Yes;
        // In open_data, "other.txt" has five records, and "other" reaches it through the default
        // "txt" suffix.
        QTest::newRow("unchanged, a record file") << false << Yes << "other.txt"
                                                  << "loaded";
        QTest::newRow("unchanged, name typed without extension") << false << Yes << "other"
                                                                 << "loaded";
        // "three-lines.txt" holds the lines of a one-record file without its first line. The
        // window is expected to reject that file.
        QTest::newRow("unchanged, not a record file") << false << Yes << "three-lines.txt"
                                                      << "rejected";
        QTest::newRow("unchanged, dialog cancelled") << false << Yes << ""
                                                     << "nothing";
        QTest::newRow("changed, Yes, a record file") << true << Yes << "other.txt"
                                                     << "loaded";
        QTest::newRow("changed, Yes, not a record file") << true << Yes << "three-lines.txt"
                                                         << "rejected";
        QTest::newRow("changed, Yes, dialog cancelled") << true << Yes << ""
                                                        << "nothing";
        // Answering No ends Open before the dialog appears.
        QTest::newRow("changed, No") << true << QMessageBox::No << "other.txt"
                                     << "no dialog";
    }
    void open()
    {
        QFETCH(bool, changed);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, typed);
        QFETCH(QString, outcome);
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)));
        const QString other = put(dir + QStringLiteral("/other.txt"), fixture::cp932Lines(fixture::lines(5)));
        // The "three-lines.txt" file is written with the lines of a one-record file minus the
        // first, so it has one line fewer than a valid file.
        put(dir + QStringLiteral("/three-lines.txt"), fixture::cp932Lines(fixture::lines(1).mid(1)));

        TF_tvMain w({start});
        QVERIFY(showActive(w));
        clickToolButton(w, w.A_Save); // gives the status bar a text of its own
        // Adding a row marks the document changed, which makes Open ask the replace question
        // first.
        if (changed)
            clickToolButton(w, w.A_AddRow);
        const DocumentState before = stateOf(w);

        auto question = answerBox(answer);
        auto dialog = answerFileDialog(typed.isEmpty() ? QString() : dir + QLatin1Char('/') + typed);
        clickToolButton(w, w.A_Open);

        // The question appears only for a changed document.
        QCOMPARE(question->shown, changed);
        if (changed)
            verifyReplaceQuestion(*question);
        QCOMPARE(dialog->shown, outcome != QLatin1String("no dialog"));
        if (dialog->shown) {
            QCOMPARE(dialog->title, OpenTitle);
            // A window that has not yet used its Open dialog offers no name.
            QCOMPARE(dialog->initialName, QString());
        }

        DocumentState expected = before;
        // A loaded file replaces everything and leaves the document unchanged. A rejected file
        // changes only the status. In the other cases the state is exactly as before, including
        // the changed flag.
        if (outcome == QLatin1String("loaded"))
            expected = {fixture::lines(5), other, QStringLiteral("Velmora other.txt"), LoadedStatus, false};
        else if (outcome == QLatin1String("rejected"))
            expected.status = RejectedStatus;
        QCOMPARE(stateOf(w), expected);

        // The dialog shows the bare name of the file chosen last; after a cancel nothing.
        question.reset();
        // The first Open's answerers are released before nextOpenDialogName sets up its own.
        dialog.reset();
        const QString chosen = QFileInfo(dir + QLatin1Char('/') + typed).fileName();
        // After a load, the name shown is other.txt even when "other" was typed, because the
        // default suffix completed it.
        const QString remembered = outcome == QLatin1String("loaded")     ? QStringLiteral("other.txt")
                                   : outcome == QLatin1String("rejected") ? chosen
                                                                          : QString();
        QCOMPARE(nextOpenDialogName(w), remembered);
    }

    // The bare name the dialog remembers stands for the same file: Enter opens it again.
    void openSameFileAgain()
    {
        const QString dir = folder();
        const QString file = put(dir + QStringLiteral("/again.txt"), fixture::cp932Lines(fixture::lines(3)));
        TF_tvMain w({});
        QVERIFY(showActive(w));
        {
            auto dialog = answerFileDialog(file);
            w.A_Open->trigger();
            QVERIFY(dialog->shown);
        }
        // This makes the second Open ask the replace question, so one box is expected. The Ok in
        // answerBoxes is there only for a warning the dialog might raise.
        clickToolButton(w, w.A_AddRow);
        // A warning of the dialog's own (no such file) is answered too, so the test cannot hang.
        auto boxes = answerBoxes({QMessageBox::Yes, QMessageBox::Ok});
        QString shownName;
        // The non-native dialog's name field is found by object name. Return then confirms the
        // name the dialog offered.
        auto enter = whenModal<QFileDialog>([&](QFileDialog *dialog) {
            auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            shownName = nameEdit->text();
            QTest::keyClick(nameEdit, Qt::Key_Return);
            // If Return leaves the dialog open, it is rejected so that the modal loop ends.
            if (dialog->isVisible())
                dialog->reject();
        });
        w.A_Open->trigger();
        delete enter;
        QCOMPARE(shownName, QStringLiteral("again.txt"));
        QCOMPARE(boxes->boxes.size(), 1);
        // The same file is read again, and the added row is gone.
        QCOMPARE(stateOf(w), (DocumentState{fixture::lines(3), file, QStringLiteral("Velmora again.txt"),
                                            LoadedStatus, false}));
    }

    // A file that cannot be read ends Open in the error display: the document, status and caption
    // stay, also after Yes to the question, and the dialog keeps the full path that was chosen.
    void openFailure()
    {
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)));
        // The file starts with a UTF-8 mark, followed by valid lines and a final 0xFF byte, which
        // never occurs in UTF-8.
        const QString bad = put(dir + QStringLiteral("/bad-utf8.txt"),
                                QByteArray("\xEF\xBB\xBF") +
                                    fixture::lines(2).join(QStringLiteral("\r\n")).toUtf8() + "\xFF");
        TF_tvMain w({start});
        QVERIFY(showActive(w));
        clickToolButton(w, w.A_Save);
        clickToolButton(w, w.A_AddRow);
        const DocumentState before = stateOf(w);

        // The first box to answer is the replace question, and the second is the error display.
        auto boxes = answerBoxes({QMessageBox::Yes, QMessageBox::Ok});
        auto dialog = answerFileDialog(bad);
        w.A_Open->trigger();
        QVERIFY(dialog->shown);
        QCOMPARE(boxes->boxes.size(), 2);
        verifyReplaceQuestion(boxes->boxes.at(0));
        verifyErrorBox(
            boxes->boxes.at(1),
            QStringLiteral("Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません."),
            true);
        QCOMPARE(stateOf(w), before);
        // After a failed load, the dialog offers the full path of the file that failed.
        QCOMPARE(nextOpenDialogFile(w), bad);
    }

    // Save As writes the document under the typed name and makes that file the document's.
    void saveAs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("name with extension") << "saved.txt"
                                             << "saved.txt";
        // The dialog's default suffix turns "saved" into saved.txt. A name that already has
        // another extension keeps it.
        QTest::newRow("name without extension gets .txt") << "saved"
                                                          << "saved.txt";
        QTest::newRow("another extension stays") << "saved.dat"
                                                 << "saved.dat";
    }
    void saveAs()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)));
        const QString target = dir + QLatin1Char('/') + written;
        TF_tvMain w({start});
        QVERIFY(showActive(w));
        // The unsaved Add row makes the written file differ from start.txt, so the check below can
        // tell the two apart.
        w.A_AddRow->trigger();

        auto dialog = answerFileDialog(dir + QLatin1Char('/') + typed);
        w.A_SaveAs->trigger();
        QVERIFY(dialog->shown);
        QCOMPARE(dialog->title, SaveTitle);
        QCOMPARE(dialog->initialName, QString());
        QCOMPARE(fixture::read(target), fixture::cp932Lines(linesWithAppendedRecord(2)));
        // Save As writes only the new file and leaves the old one untouched.
        QCOMPARE(fixture::read(start), fixture::cp932Lines(fixture::lines(2)));
        QCOMPARE(stateOf(w),
                 (DocumentState{linesWithAppendedRecord(2), target, QStringLiteral("Velmora ") + written,
                                target + SavedSuffix, false}));
        dialog.reset();
        QCOMPARE(nextSaveDialogName(w), written);
        // Canonical paths are compared so that a symlinked temporary folder still matches.
        QCOMPARE(w.SaveDialog1->directory().canonicalPath(), QDir(dir).canonicalPath());

        // Save now writes to the new file, without a dialog and without touching the caption.
        w.A_AddRow->trigger();
        // Indices 0 to 3 now hold the first-saved lines, so the second blank record goes in at
        // index 4.
        auto noDialog = answerFileDialog(QString());
        clickToolButton(w, w.A_Save);
        QVERIFY(!noDialog->shown);
        QStringList lines = linesWithAppendedRecord(2);
        lines.insert(4, blankDataRecord());
        QCOMPARE(fixture::read(target), fixture::cp932Lines(lines));
        QCOMPARE(stateOf(w), (DocumentState{lines, target, QStringLiteral("Velmora ") + written,
                                            target + SavedSuffix, false}));
    }

    // The dialog asks itself before it replaces a file; declining returns to the dialog.
    void saveAsOverExistingFile_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("declined, then Yes") << true;
        QTest::newRow("declined, then cancelled") << false;
    }
    void saveAsOverExistingFile()
    {
        QFETCH(bool, replace);
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)));
        // The file already exists, so the dialog has to ask before replacing it.
        const QString target = put(dir + QStringLiteral("/existing.txt"), QByteArray("old content"));
        TF_tvMain w({start});
        QVERIFY(showActive(w));
        w.A_AddRow->trigger();
        const DocumentState before = stateOf(w);

        // The first replace question is answered No and the second Yes. The declined case meets
        // only the first one.
        auto boxes = answerBoxes({QMessageBox::No, QMessageBox::Yes});
        bool stayedAfterNo = false;
        QByteArray contentAfterNo;
        auto answer = whenModal<QFileDialog>([&](QFileDialog *dialog) {
            auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            nameEdit->setText(target);
            // Declining the replace question leaves the dialog open and the file untouched. Both
            // are recorded for the checks after the command.
            QTest::keyClick(nameEdit, Qt::Key_Return); // the replace question: No
            stayedAfterNo = dialog->isVisible();
            contentAfterNo = fixture::read(target);
            if (replace)
                QTest::keyClick(nameEdit, Qt::Key_Return); // asked again: Yes
            // The declined row ends here by rejecting the dialog, so Save As writes nothing.
            if (dialog->isVisible())
                dialog->reject();
        });
        w.A_SaveAs->trigger();
        delete answer;
        QVERIFY(stayedAfterNo);
        QCOMPARE(contentAfterNo, QByteArray("old content"));
        QCOMPARE(boxes->boxes.size(), replace ? 2 : 1);
        // The question comes from the file dialog itself, so it carries the save dialog's title.
        QCOMPARE(boxes->boxes.at(0).title, SaveTitle);
        QVERIFY(boxes->boxes.at(0).text.contains(QLatin1String("existing.txt")));
        if (replace) {
            QCOMPARE(fixture::read(target), fixture::cp932Lines(linesWithAppendedRecord(2)));
            QCOMPARE(w.openfilename, target);
            QCOMPARE(w.windowTitle(), QStringLiteral("Velmora existing.txt"));
            QVERIFY(!w.isChanged);
        } else {
            QCOMPARE(fixture::read(target), QByteArray("old content"));
            QCOMPARE(stateOf(w), before);
        }
    }

    // A cancelled save dialog changes nothing, whether Save As or Save on an untitled document
    // brought it up.
    void saveCancelled_data()
    {
        QTest::addColumn<bool>("untitledSave");
        QTest::newRow("Save As") << false;
        QTest::newRow("Save, untitled") << true;
    }
    void saveCancelled()
    {
        QFETCH(bool, untitledSave);
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(1)));
        // With no file given, the window starts untitled, and Save then needs a file name.
        TF_tvMain w(untitledSave ? QStringList() : QStringList{start});
        QVERIFY(showActive(w));
        clickToolButton(w, w.A_AddRow);
        const DocumentState before = stateOf(w);
        auto dialog = answerFileDialog(QString());
        if (untitledSave)
            clickToolButton(w, w.A_Save);
        else
            w.A_SaveAs->trigger();
        QVERIFY(dialog->shown);
        QCOMPARE(dialog->title, SaveTitle);
        QCOMPARE(stateOf(w), before);
        // The folder still holds only start.txt, which shows that a cancel writes no file of any
        // name.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("start.txt")});
        QCOMPARE(fixture::read(start), fixture::cp932Lines(fixture::lines(1)));
    }

    // Save on an untitled document is Save As; the next Save writes there without a dialog.
    void saveUntitled()
    {
        const QString dir = folder();
        const QString target = dir + QStringLiteral("/new.txt");
        TF_tvMain w({});
        QVERIFY(showActive(w));
        // Typing "/new" saves as new.txt through the default suffix.
        auto dialog = answerFileDialog(dir + QStringLiteral("/new"));
        clickToolButton(w, w.A_Save);
        QVERIFY(dialog->shown);
        QCOMPARE(dialog->title, SaveTitle);
        // An untitled document is four blank records: header, one data record, trailer and end.
        const QStringList blank{headerLayout().blankRecord().join(QString()), blankDataRecord(),
                                trailerLayout().blankRecord().join(QString()),
                                endLayout().blankRecord().join(QString())};
        QCOMPARE(fixture::read(target), fixture::cp932Lines(blank));
        QCOMPARE(stateOf(w), (DocumentState{blank, target, QStringLiteral("Velmora new.txt"),
                                            target + SavedSuffix, false}));

        dialog.reset();
        clickToolButton(w, w.A_AddRow);
        auto noDialog = answerFileDialog(QString());
        clickToolButton(w, w.A_Save);
        QVERIFY(!noDialog->shown);
        QStringList lines = blank;
        // Index 2 is right after the single blank data record.
        lines.insert(2, blankDataRecord());
        QCOMPARE(fixture::read(target), fixture::cp932Lines(lines));
        QVERIFY(!w.isChanged);
    }

    // Save writes the whole document even without changes: a file that ended with a line break
    // comes back without it.
    void saveUnchanged()
    {
        const QString dir = folder();
        // The file ends with a CRLF that the record lines do not have.
        const QString file =
            put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)) + "\r\n");
        TF_tvMain w({file});
        QVERIFY(showActive(w));
        QVERIFY(!w.isChanged);
        auto noDialog = answerFileDialog(QString());
        clickToolButton(w, w.A_Save);
        QVERIFY(!noDialog->shown);
        QCOMPARE(fixture::read(file), fixture::cp932Lines(fixture::lines(2)));
        // A file given at start-up leaves the caption as the bare name, and Save does not change
        // it.
        QCOMPARE(stateOf(w), (DocumentState{fixture::lines(2), file, QStringLiteral("Velmora"),
                                            file + SavedSuffix, false}));
    }

    // Cells loaded with a full-width character or one that code page 932 lacks are saved as they
    // are, and the status text says how many records are not 120 bytes long and how many
    // characters went to the file as "?".
    void saveWarnsOfWhatTheBankRejects()
    {
        const QString dir = folder();
        QStringList lines = fixture::lines(3);
        lines[1] = lines[1].left(110) + QStringLiteral("ﾀﾛｳ 亜 ") + lines[1].mid(116);
        lines[2] = lines[2].left(110) + QStringLiteral("¥〜 ") + lines[2].mid(113);
        lines[3] = lines[3].left(110) + QStringLiteral("全角 ") + lines[3].mid(113);
        for (const QString &line : lines)
            QCOMPARE(line.size(), RecordLength);
        const QString file = put(dir + QStringLiteral("/utf8.txt"),
                                 fixture::Utf8Mark + lines.join(QStringLiteral("\r\n")).toUtf8());
        TF_tvMain w({file});
        QVERIFY(showActive(w));
        QCOMPARE(recordsOf(w), lines);
        clickToolButton(w, w.A_Save);
        QCOMPARE(fixture::read(file), fixture::cp932Lines(lines));
        QCOMPARE(w.statusText(),
                 file + SavedSuffix +
                     QStringLiteral("（注意: 120 バイトでないレコード 2 件、「?」で保存した文字 2 文字）"));
        QVERIFY(!w.isChanged);

        // Loaded again from code page 932, the "?" are plain characters; the records with
        // full-width characters are still longer than 120 bytes.
        {
            auto dialog = answerFileDialog(file);
            w.A_Open->trigger();
        }
        lines[2] = lines[2].left(110) + QStringLiteral("?? ") + lines[2].mid(113);
        QCOMPARE(recordsOf(w), lines);
        clickToolButton(w, w.A_Save);
        QCOMPARE(w.statusText(),
                 file + SavedSuffix +
                     QStringLiteral("（注意: 120 バイトでないレコード 2 件、「?」で保存した文字 0 文字）"));

        // A clean document saves with the plain text.
        const QString clean = put(dir + QStringLiteral("/clean.txt"), fixture::cp932Lines(fixture::lines(2)));
        TF_tvMain other({clean});
        QVERIFY(showActive(other));
        clickToolButton(other, other.A_Save);
        // Without either kind of problem, the status is just the saved path and the suffix.
        QCOMPARE(other.statusText(), clean + SavedSuffix);
    }

    // A save that cannot be written ends in the error display and leaves everything as it was,
    // on disk too.
    void saveFailure_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        const QString denied = QStringLiteral("ファイルへのアクセスが拒否されました.");
        const QString invalid = QStringLiteral("ファイル名が無効です.");
        QTest::newRow("Save, read-only file") << false << "read-only" << denied;
        QTest::newRow("Save, its folder is gone") << false << "folder gone" << invalid;
        QTest::newRow("Save As, read-only file") << true << "read-only" << denied;
        QTest::newRow("Save As, into a missing folder") << true << "folder gone" << invalid;
    }
    void saveFailure()
    {
        QFETCH(bool, saveAs);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        // "folder gone" means the opened file's folder has been deleted for Save, or a folder that
        // never existed for Save As.
        const bool readOnly = failure == QLatin1String("read-only");
        const QString dir = folder();
        QDir().mkpath(dir + QStringLiteral("/sub"));
        const QString opened =
            put(dir + QStringLiteral("/sub/opened.txt"), fixture::cp932Lines(fixture::lines(2)));
        // Save writes to the opened file. Save As aims at a read-only existing file or at a path
        // inside a folder that was never created.
        const QString target =
            saveAs ? dir + (readOnly ? QStringLiteral("/protected.txt") : QStringLiteral("/missing/out.txt"))
                   : opened;
        if (saveAs && readOnly)
            put(target, QByteArray("protected content"));

        TF_tvMain w({});
        QVERIFY(showActive(w));
        {
            // The file is opened through the Open dialog rather than the command line, so the
            // status reads as loaded.
            auto dialog = answerFileDialog(opened);
            w.A_Open->trigger();
            QCOMPARE(w.openfilename, opened);
        }
        clickToolButton(w, w.A_AddRow);
        // The read-only permission goes on whichever file would be written.
        if (readOnly)
            QVERIFY(QFile::setPermissions(saveAs ? target : opened,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        else if (!saveAs)
            QVERIFY(QDir(dir + QStringLiteral("/sub")).removeRecursively());
        // What is on disk before the attempt is kept, so the comparison below shows that nothing
        // was written.
        const QByteArray onDisk = fixture::read(target);
        const DocumentState before = stateOf(w);
        QCOMPARE(before.status, LoadedStatus);

        // Save As over an existing file passes the dialog's own replace question first.
        auto boxes = answerBoxes(saveAs && readOnly ? QList{QMessageBox::Yes, QMessageBox::Ok}
                                                    : QList{QMessageBox::Ok});
        // Only Save As opens a dialog. Save writes straight to the opened file.
        auto dialog = answerFileDialog(target);
        if (saveAs)
            w.A_SaveAs->trigger();
        else
            clickToolButton(w, w.A_Save);
        QCOMPARE(dialog->shown, saveAs);
        QCOMPARE(boxes->boxes.size(), saveAs && readOnly ? 2 : 1);
        verifyErrorBox(boxes->boxes.last(), message, true);
        QCOMPARE(stateOf(w), before);
        QCOMPARE(fixture::read(target), onDisk);
        // In the "folder gone" cases no file existed before the attempt, and none exists after it.
        QCOMPARE(QFileInfo::exists(target), readOnly);
        if (saveAs) {
            dialog.reset();
            // After a failed Save As, the dialog offers the full target path.
            QCOMPARE(nextSaveDialogFile(w), target);
        }
    }

    // The command line opens silently: no caption, no status, the document unchanged.
    void commandLine_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("a record file") << "start.txt" << true;
        QTest::newRow("not a record file") << "three-lines.txt" << false;
        QTest::newRow("missing file") << "missing.txt" << false;
        // The folder.txt entry is a directory with a .txt name.
        QTest::newRow("a folder") << "folder.txt" << false;
    }
    void commandLine()
    {
        QFETCH(QString, argument);
        QFETCH(bool, loaded);
        const QString dir = folder();
        put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(3)));
        put(dir + QStringLiteral("/three-lines.txt"), fixture::cp932Lines(fixture::lines(1).mid(1)));
        QDir().mkpath(dir + QStringLiteral("/folder.txt"));
        const QString path = dir + QLatin1Char('/') + argument;

        // Any box at all would fail the test, since the command line opens without a word.
        auto anyBox = answerBox(QMessageBox::Ok);
        TF_tvMain w({path});
        QVERIFY(showActive(w));
        QVERIFY(!anyBox->shown);
        const QStringList blank{headerLayout().blankRecord().join(QString()), blankDataRecord(),
                                trailerLayout().blankRecord().join(QString()),
                                endLayout().blankRecord().join(QString())};
        // Whether the file is loaded or not, the caption is bare and the status empty. A failed
        // argument leaves an untitled blank document.
        QCOMPARE(stateOf(w), (DocumentState{loaded ? fixture::lines(3) : blank, loaded ? path : QString(),
                                            QStringLiteral("Velmora"), QString(), false}));
        QVERIFY(w.acceptDrops());

        // Save writes back to the file without a dialog; an untitled document asks for a name.
        clickToolButton(w, w.A_AddRow);
        // Save writes straight back to a file taken from the command line. An untitled document
        // asks for a name instead.
        auto dialog = answerFileDialog(QString());
        clickToolButton(w, w.A_Save);
        QCOMPARE(dialog->shown, !loaded);
        if (loaded)
            QCOMPARE(fixture::read(path), fixture::cp932Lines(linesWithAppendedRecord(3)));
    }

    // A relative argument stays relative: Save resolves it against the current folder of the
    // moment of saving.
    void commandLineRelativePath()
    {
        const QString dir = folder();
        QDir().mkpath(dir + QStringLiteral("/a"));
        QDir().mkpath(dir + QStringLiteral("/b"));
        const QString original =
            put(dir + QStringLiteral("/a/rel.txt"), fixture::cp932Lines(fixture::lines(2)));
        // The destructor restores the current folder when the function ends, including an early
        // return from a failed check.
        const QString startFolder = QDir::currentPath();
        struct Restore
        {
            QString folder;
            ~Restore() { QDir::setCurrent(folder); }
        } restore{startFolder};

        QVERIFY(QDir::setCurrent(dir + QStringLiteral("/a")));
        TF_tvMain w({QStringLiteral("rel.txt")});
        QVERIFY(showActive(w));
        // The relative name is kept exactly as it was given on the command line.
        QCOMPARE(stateOf(w), (DocumentState{fixture::lines(2), QStringLiteral("rel.txt"),
                                            QStringLiteral("Velmora"), QString(), false}));
        clickToolButton(w, w.A_AddRow);
        QVERIFY(QDir::setCurrent(dir + QStringLiteral("/b")));
        auto dialog = answerFileDialog(QString());
        clickToolButton(w, w.A_Save);
        QVERIFY(!dialog->shown);
        // Save resolves the name against folder b, the current folder at that moment, and so
        // creates a new file there.
        QCOMPARE(fixture::read(dir + QStringLiteral("/b/rel.txt")),
                 fixture::cp932Lines(linesWithAppendedRecord(2)));
        // The file first loaded in folder a is left unchanged.
        QCOMPARE(fixture::read(original), fixture::cp932Lines(fixture::lines(2)));
        QCOMPARE(w.openfilename, QStringLiteral("rel.txt"));
        QCOMPARE(w.statusText(), QStringLiteral("rel.txt") + SavedSuffix);
    }

    // One dropped file opens like Open, but names the file only in the caption.
    void dropOneFile_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<bool>("loads");
        const auto Yes = QMessageBox::Yes;
        QTest::newRow("unchanged, a record file") << false << Yes << "other.txt" << true;
        QTest::newRow("unchanged, not a record file") << false << Yes << "three-lines.txt" << false;
        QTest::newRow("changed, Yes, a record file") << true << Yes << "other.txt" << true;
        QTest::newRow("changed, Yes, not a record file") << true << Yes << "three-lines.txt" << false;
        QTest::newRow("changed, No") << true << QMessageBox::No << "other.txt" << false;
        // Only the slash separates folders here: a backslash or a colon is part of the name.
        QTest::newRow("backslash and colon in the name") << false << Yes << "back\\slash:colon.txt" << true;
    }
    void dropOneFile()
    {
        QFETCH(bool, changed);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, dropped);
        QFETCH(bool, loads);
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)));
        put(dir + QStringLiteral("/other.txt"), fixture::cp932Lines(fixture::lines(5)));
        // This file name contains a backslash and a colon, which the test treats as ordinary name
        // characters.
        put(dir + QStringLiteral("/back\\slash:colon.txt"), fixture::cp932Lines(fixture::lines(5)));
        put(dir + QStringLiteral("/three-lines.txt"), fixture::cp932Lines(fixture::lines(1).mid(1)));
        TF_tvMain w({start});
        QVERIFY(showActive(w));
        clickToolButton(w, w.A_Save);
        if (changed)
            clickToolButton(w, w.A_AddRow);
        const DocumentState before = stateOf(w);

        auto question = answerBox(answer);
        QVERIFY(dropFiles(w, {dir + QLatin1Char('/') + dropped}));
        // The drop runs once the desktop's drag has ended: with the next round of events.
        QCoreApplication::processEvents();
        QCOMPARE(question->shown, changed);
        if (changed)
            verifyReplaceQuestion(*question);
        DocumentState expected = before;
        // A loaded drop names the file in the caption, while the status stays as it was before the
        // drop.
        if (loads)
            expected = {fixture::lines(5), dir + QLatin1Char('/') + dropped,
                        QStringLiteral("Velmora ") + dropped, before.status, false};
        QCOMPARE(stateOf(w), expected);
    }

    // Several files dropped at once are refused without a word, even on a changed document; an
    // address that is no local file is not even taken.
    void dropRefused_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("taken");
        QTest::newRow("two files, unchanged") << false << "two files" << true;
        QTest::newRow("two files, changed") << true << "two files" << true;
        QTest::newRow("a web address, changed") << true << "web address" << false;
    }
    void dropRefused()
    {
        QFETCH(bool, changed);
        QFETCH(QString, what);
        QFETCH(bool, taken);
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)));
        const QString a = put(dir + QStringLiteral("/a.txt"), fixture::cp932Lines(fixture::lines(4)));
        const QString b = put(dir + QStringLiteral("/b.txt"), fixture::cp932Lines(fixture::lines(5)));
        TF_tvMain w({start});
        QVERIFY(showActive(w));
        if (changed)
            clickToolButton(w, w.A_AddRow);
        const DocumentState before = stateOf(w);
        // Any box would show up here as shown, which the test rules out.
        auto anyBox = answerBox(QMessageBox::Yes);
        const QList<QUrl> urls = what == QLatin1String("two files")
                                     ? QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}
                                     : QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.txt"))};
        // The two local files pass the drag-enter and drop events and are then ignored. The web
        // address is refused at drag-enter.
        QCOMPARE(dropUrls(w, urls), taken);
        QCoreApplication::processEvents();
        QVERIFY(!anyBox->shown);
        QCOMPARE(stateOf(w), before);
    }

    // A dropped file that cannot be read ends in the error display with the document unchanged.
    void dropFailure_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("exact");
        QTest::newRow("missing file") << "missing.txt"
                                      << "ファイル %1 は開けません。 " << false;
        QTest::newRow("a folder") << "folder"
                                  << "ファイル %1 は開けません。 " << false;
        QTest::newRow("malformed UTF-8 after a UTF-8 mark")
            << "bad-utf8.txt"
            << "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません." << true;
    }
    void dropFailure()
    {
        QFETCH(QString, dropped);
        QFETCH(QString, message);
        QFETCH(bool, exact);
        const QString dir = folder();
        const QString start = put(dir + QStringLiteral("/start.txt"), fixture::cp932Lines(fixture::lines(2)));
        // The file starts with a UTF-8 mark, and the bytes C0 80 after it are an overlong form
        // that UTF-8 does not allow.
        put(dir + QStringLiteral("/bad-utf8.txt"),
            QByteArray("\xEF\xBB\xBF") + fixture::lines(2).join(QStringLiteral("\r\n")).toUtf8() +
                "\xC0\x80");
        QDir().mkpath(dir + QStringLiteral("/folder"));
        const QString path = dir + QLatin1Char('/') + dropped;
        TF_tvMain w({start});
        QVERIFY(showActive(w));
        clickToolButton(w, w.A_Save);
        clickToolButton(w, w.A_AddRow);
        const DocumentState before = stateOf(w);

        auto boxes = answerBoxes({QMessageBox::Yes, QMessageBox::Ok});
        QVERIFY(dropFiles(w, {path}));
        // The drop runs on a later round of events, so the test waits for both boxes.
        QTRY_COMPARE(boxes->boxes.size(), 2);
        QCoreApplication::processEvents();
        verifyReplaceQuestion(boxes->boxes.at(0));
        // For the rows that are not exact, %1 is filled with the full dropped path and only the
        // start of the message is compared.
        verifyErrorBox(boxes->boxes.at(1), exact ? message : message.arg(path), exact);
        QCOMPARE(stateOf(w), before);
    }
};

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
