// Export and CSV import driven through the real main window: the File menu's items, the export
// options and file dialogs, the import preview with replace, append and cancel, and hostile CSVs
// that give a message and change nothing.

#include "Cp932.h"
#include "ExchangeCommands.h"
#include "ExportDialog.h"
#include "ImportPreviewDialog.h"
#include "RecordDocument.h"
#include "RecordFile.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;
using fixture::u8;

namespace {

QString titleRow()
{
    return dataLayout().titles().join(QLatin1Char(','));
}

// The fixture record is cut into its fields by the layout's lengths and joined with bare commas,
// without quotes, so each field's padding spaces stay inside the CSV cell.
QString csvRow(const QString &record)
{
    return CutRecordLine(record, dataLayout().lengths).join(QLatin1Char(','));
}

// Chooses an item of the File menu with the keyboard: Alt+F, then its access key.
void chooseFileMenuItem(TF_tvMain &w, Qt::Key key)
{
    // Alt+F reaches the menu bar only through the active window, so the test waits until
    // activation has really happened before it sends any key.
    w.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    // The access key has to go to the open menu. If the menu were not yet visible, the key would
    // land on the window instead.
    QTRY_VERIFY(w.FileMenu->isVisible());
    QTest::keyClick(w.FileMenu, key);
}

// What the preview showed before it was answered.
struct SeenPreview : PendingAnswer
{
    // This stays false when the preview never opens. The hostile tests rely on that to show that a
    // rejected file never reaches the preview.
    bool shown = false;
    QString encoding;
    QString summary;
    int records = 0;
    // These are the cell texts of the records table's first row. The list stays empty when the
    // table has no rows.
    QStringList firstRecord;
    // Each row of the changes table is kept as its list of cell texts, in table order.
    QList<QStringList> changes;
};

// Answers the import preview: optionally picks an encoding first, then clicks the button.
std::shared_ptr<SeenPreview> answerPreview(ImportPreviewDialog::Choice choice,
                                           const QString &pickEncoding = {})
{
    auto seen = std::make_shared<SeenPreview>();
    // The callback holds only a weak pointer. If the caller has already dropped the result, the
    // dialog is still answered, but nothing is recorded.
    std::weak_ptr<SeenPreview> weak = seen;
    seen->timer = whenModal<ImportPreviewDialog>([weak, choice, pickEncoding](ImportPreviewDialog *dialog) {
        // The encoding is picked before anything is read, so the captured encoding, summary and
        // tables show what the dialog displays for that choice.
        if (!pickEncoding.isEmpty())
            dialog->EncodingBox->setCurrentIndex(dialog->EncodingBox->findText(pickEncoding));
        if (auto seen = weak.lock()) {
            seen->shown = true;
            seen->encoding = dialog->EncodingBox->currentText();
            seen->summary = dialog->SummaryLabel->text();
            seen->records = dialog->RecordsTable->rowCount();
            // The check on records keeps item(0, c) from being called on an empty table.
            for (int c = 0; c < dialog->RecordsTable->columnCount() && seen->records > 0; ++c)
                seen->firstRecord.append(dialog->RecordsTable->item(0, c)->text());
            for (int r = 0; r < dialog->ChangesTable->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < dialog->ChangesTable->columnCount(); ++c)
                    row.append(dialog->ChangesTable->item(r, c)->text());
                seen->changes.append(row);
            }
        }
        // Any choice other than Replace or Append clicks Cancel.
        QPushButton *button = choice == ImportPreviewDialog::Replace  ? dialog->ReplaceButton
                              : choice == ImportPreviewDialog::Append ? dialog->AppendButton
                                                                      : dialog->CancelButton;
        QTest::mouseClick(button, Qt::LeftButton);
    });
    return seen;
}

// Records the document's signals: steps, replaced grids and changed cells.
struct DocumentSignals
{
    QSignalSpy begun;
    QSignalSpy ended;
    int replaced = 0;
    QSignalSpy cells;
    explicit DocumentSignals(RecordDocument *document)
        : begun(document, &RecordDocument::stepBegun), ended(document, &RecordDocument::stepEnded),
          cells(document, &RecordDocument::cellChanged)
    {
        // The lambda uses the begun spy as its context object. The connection is therefore removed
        // when this struct is destroyed, and the lambda never touches a destroyed this.
        QObject::connect(document, &RecordDocument::recordsReplaced, &begun, [this] { ++replaced; });
    }
    // This is the total of all four counters. Zero means the document emitted none of these
    // signals.
    int count() const { return int(begun.count() + ended.count() + replaced + cells.count()); }
};

} // namespace

class TestExchangeWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each record count gets one file, batchN.txt, written only the first time it is asked for and
    // then shared by later tests and data rows. The export test expects its base name, batch3, in
    // the offered file names.
    QString recordFile(int records)
    {
        const QString path = m_dir.filePath(QStringLiteral("batch%1.txt").arg(records));
        if (!QFile::exists(path))
            fixture::write(path, fixture::cp932Lines(fixture::lines(records)));
        return path;
    }
    // The file is written again on every call, so each data row of a test replaces the previous
    // row's content under the same name.
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        fixture::write(path, content);
        return path;
    }

  private slots:
    // The grid pointer type must be known to the meta-type system before signals that carry it are
    // spied on or queued.
    void initTestCase() { qRegisterMetaType<TStringGridX *>(); }

    // The preview shows what will be stored; replace and append change the data records in one
    // named step and mark the document changed; cancel changes nothing.
    void import_data()
    {
        QTest::addColumn<ImportPreviewDialog::Choice>("choice");
        // These are the record lines expected after the import has been answered.
        QTest::addColumn<QStringList>("records");
        // In this test's expectations, index 0 is the line that replace keeps, indices 1 and 2 are
        // the two data records, and the lines from index 3 on follow the data.
        const QStringList before = fixture::lines(2);
        QString changed = fixture::dataLine(12);
        // The expected stored name is the half-width text padded with two spaces. "ﾔﾏﾀﾞ ﾀﾛｳ12" is
        // ten characters; the eight-character name plus two spaces fills the same ten.
        changed.replace(u8("ﾔﾏﾀﾞ ﾀﾛｳ12"), u8("ﾔﾏﾀﾞ ﾀﾛｳ  "));
        const QStringList imported{fixture::dataLine(11), changed};
        // Replace drops indices 1 and 2 and puts the two imported records in their place.
        QTest::newRow("replace") << ImportPreviewDialog::Replace
                                 << (QStringList{before.first()} + imported + before.mid(3));
        // Append keeps the first three lines and adds the imported records after them.
        QTest::newRow("append") << ImportPreviewDialog::Append
                                << (before.mid(0, 3) + imported + before.mid(3));
        QTest::newRow("cancel") << ImportPreviewDialog::Cancel << before;
    }
    void import()
    {
        QFETCH(ImportPreviewDialog::Choice, choice);
        QFETCH(QStringList, records);
        QStringList cells = CutRecordLine(fixture::dataLine(12), dataLayout().lengths);
        // The CSV gives column 8 in full-width form. The preview is expected to list this as the
        // single change, and the stored record holds the half-width text.
        cells[8] = u8("やまだ　たろう");
        const QString row = cells.join(QLatin1Char(','));
        // The CSV is written in UTF-8 with CRLF line ends: the title row, then a row from
        // dataLine(11), then the edited row from dataLine(12).
        const QString csv = file(QStringLiteral("import.csv"),
                                 (titleRow() + QStringLiteral("\r\n") + csvRow(fixture::dataLine(11)) +
                                  QStringLiteral("\r\n") + row + QStringLiteral("\r\n"))
                                     .toUtf8());
        TF_tvMain w({recordFile(2)});
        QVERIFY(showActive(w));
        const DocumentState start = stateOf(w);
        // The spy starts after the window has loaded its file, so loading is not counted as an
        // import signal.
        DocumentSignals spy(w.Document);
        {
            // All answerers are armed before the menu command, because the command runs its modal
            // dialogs before the key click returns. This block ends before the undo below, so none
            // of them is still alive then.
            auto dialog = answerFileDialog(csv);
            auto preview = answerPreview(choice);
            chooseFileMenuItem(w, Qt::Key_I);
            QVERIFY(dialog->shown);
            QCOMPARE(dialog->title, QStringLiteral("取り込む CSV ファイルを指定してください"));
            QTRY_VERIFY(preview->shown);
            // A UTF-8 file is detected as UTF-8 without the user choosing anything.
            QCOMPARE(preview->encoding, QStringLiteral("UTF-8"));
            QVERIFY(preview->summary.startsWith(QStringLiteral("データレコード 2 件")));
            QCOMPARE(preview->records, 2);
            // The preview shows each space as U+2420. The cells of the first row, joined together,
            // are the fixed-width record with its spaces replaced by that character.
            QCOMPARE(preview->firstRecord.join(QString()),
                     QString(fixture::dataLine(11)).replace(QLatin1Char(' '), QChar(0x2420)));
            // The change row holds the CSV line number 3, the column title and the value as
            // written. Its fifth cell names the conversion that will be applied.
            QCOMPARE(preview->changes.size(), 1);
            QCOMPARE(preview->changes.first().mid(0, 3),
                     (QStringList{QStringLiteral("3"), u8("預金者名"), u8("やまだ　たろう")}));
            QCOMPARE(preview->changes.first().at(4), u8("半角に変換"));
        }
        QCOMPARE(recordsOf(w), records);
        if (choice == ImportPreviewDialog::Cancel) {
            QCOMPARE(spy.count(), 0);
            QCOMPARE(w.isChanged, false);
            QCOMPARE(w.statusText(), QStringLiteral("CSV の取り込みを取り消しました"));
            return;
        }
        // Replace and append both arrive as one named step with a single records-replaced signal
        // and no per-cell signals.
        QCOMPARE(spy.begun.count(), 1);
        QCOMPARE(spy.begun.first().first().toString(), QStringLiteral("CSV から取り込み"));
        QCOMPARE(spy.ended.count(), 1);
        QCOMPARE(spy.replaced, 1);
        QCOMPARE(spy.cells.count(), 0);
        QVERIFY(w.isChanged);
        QCOMPARE(w.statusText(), choice == ImportPreviewDialog::Replace
                                     ? QStringLiteral("CSV から 2 件を取り込みました（置き換え）")
                                     : QStringLiteral("CSV から 2 件を取り込みました（追加）"));
        // Importing leaves the document's file name as it was.
        QCOMPARE(w.openfilename, start.openfilename);

        // One undo step takes the whole import back.
        w.activateWindow();
        // Ctrl+Z acts only in the active window with the grid focused, so both are arranged before
        // the key is sent.
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        w.sg_data->setFocus();
        QTest::keyClick(w.sg_data, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(recordsOf(w), start.records);
    }

    // Hostile input gives a message naming the line, and the document stays exactly as it was.
    void hostile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // This is a valid data row that several hostile cases build on.
        const QString ok = csvRow(fixture::dataLine(1));
        QTest::newRow("empty file") << QByteArray() << u8("CSV ファイルに何も書かれていません");
        QTest::newRow("broken quotes") << (titleRow() + QStringLiteral("\r\n\"2,") + ok.mid(2)).toUtf8()
                                       << u8("2 行目: 引用符（\"）で始まる値が閉じられていません");
        QTest::newRow("2 MB field") << (titleRow() + QStringLiteral("\r\n") + ok +
                                        QStringLiteral("\r\n2,\"") + QString(2 << 20, u'ｱ') +
                                        QStringLiteral("\""))
                                           .toUtf8()
                                    << u8("3 行目: 値が長すぎます（500 文字まで）");
        QTest::newRow("wrong encoding")
            << fixture::Utf16LEMark + fixture::utf16Bytes(titleRow(), true)
            << u8("1 行目: UTF-16 の CSV は読めません。UTF-8 かシフト JIS で保存してください");
        // The third line is the valid row with ",x" appended, so it has 15 fields where the layout
        // has 14.
        QTest::newRow("wrong column count")
            << (titleRow() + QStringLiteral("\r\n") + ok + QStringLiteral("\r\n") + ok + QStringLiteral(",x"))
                   .toUtf8()
            << u8("3 行目: 列の数が 15 です。14 列のはずです");
        // The literal is split so that the \x7F escape does not take in the letters after it,
        // which are hex digits. The explicit size of 10 keeps the zero bytes that a constructor
        // without a size would stop at.
        QTest::newRow("not CSV") << QByteArray("\x7F"
                                               "ELF\x02\x01\x01\x00\x00\x00",
                                               10)
                                 << u8("1 行目: NUL 文字があります。テキストの CSV ファイルではありません");
    }
    void hostile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString csv = file(QStringLiteral("hostile.csv"), content);
        // A three-record window gives every hostile row the same starting document.
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        const DocumentState start = stateOf(w);
        DocumentSignals spy(w.Document);
        {
            auto dialog = answerFileDialog(csv);
            auto box = answerBox(QMessageBox::Ok);
            // A preview answerer armed with Replace would alter the document if a preview ever
            // opened. The test checks that it never fires.
            auto preview = answerPreview(ImportPreviewDialog::Replace);
            chooseFileMenuItem(w, Qt::Key_I);
            QTRY_VERIFY(box->shown);
            QCOMPARE(box->icon, QMessageBox::Warning);
            QCOMPARE(box->text,
                     QStringLiteral("hostile.csv は取り込めません。何も変更していません。\n\n") + message);
            QVERIFY(!preview->shown);
        }
        // The status bar follows the menu's hints; the rest of what the user sees stays.
        DocumentState after = stateOf(w);
        // Hovering over the menu rewrites the status bar, so the status is copied over before the
        // states are compared. Every other part must match exactly.
        after.status = start.status;
        QCOMPARE(after, start);
        QCOMPARE(spy.count(), 0);
    }

    // A Shift_JIS file is shown as such; the user may pick UTF-8, which cannot read it, and back.
    void encodingCorrected()
    {
        // The CSV is encoded as code page 932, holding a title row and one row from dataLine(5).
        const QString csv =
            file(QStringLiteral("sjis.csv"),
                 cp932::encode(titleRow() + QStringLiteral("\r\n") + csvRow(fixture::dataLine(5))));
        TF_tvMain w({recordFile(1)});
        QVERIFY(showActive(w));
        auto dialog = answerFileDialog(csv);
        bool checked = false;
        // A failing QCOMPARE returns from the lambda before checked is set. The QVERIFY(checked)
        // after the command then reports the failure in the test itself.
        auto timer = whenModal<ImportPreviewDialog>([&checked](ImportPreviewDialog *preview) {
            QCOMPARE(preview->EncodingBox->currentText(), u8("シフト JIS"));
            preview->EncodingBox->setCurrentIndex(preview->EncodingBox->findText(QStringLiteral("UTF-8")));
            QVERIFY(preview->ErrorLabel->isVisible());
            QVERIFY(preview->ErrorLabel->text().contains(u8("1 行目: UTF-8 として読めない文字があります")));
            QVERIFY(!preview->ReplaceButton->isEnabled());
            QVERIFY(!preview->AppendButton->isEnabled());
            // Choosing the detected encoding again clears the error and enables Replace.
            preview->EncodingBox->setCurrentIndex(preview->EncodingBox->findText(u8("シフト JIS")));
            QVERIFY(!preview->ErrorLabel->isVisible());
            QVERIFY(preview->ReplaceButton->isEnabled());
            checked = true;
            QTest::mouseClick(preview->ReplaceButton, Qt::LeftButton);
        });
        chooseFileMenuItem(w, Qt::Key_I);
        // The answerer is deleted once the import has returned, so it cannot act on a later modal
        // dialog.
        delete timer;
        QVERIFY(checked);
        // Replace puts the one imported record at index 1, where the file's single data record
        // was.
        QCOMPARE(recordsOf(w).at(1), fixture::dataLine(5));
    }

    // Export through the menu: the options, then the file; the CSV in Shift_JIS, the workbook by
    // default. Cancelling the options writes nothing.
    void exportThroughMenu()
    {
        TF_tvMain w({recordFile(3)});
        QVERIFY(showActive(w));
        const QString csvPath = m_dir.filePath(QStringLiteral("out.csv"));
        {
            auto options = whenModal<ExportDialog>([](ExportDialog *dialog) {
                // XLSX is the format selected when the options dialog opens.
                QVERIFY(dialog->XlsxButton->isChecked());
                // By the access keys: CSV, then Shift_JIS.
                auto closing = qScopeGuard([dialog] { dialog->reject(); });
                QTRY_COMPARE(QApplication::activeWindow(), dialog);
                QTest::keyClick(dialog, Qt::Key_C, Qt::AltModifier);
                QTRY_VERIFY(dialog->CsvButton->isChecked());
                QTest::keyClick(dialog, Qt::Key_S, Qt::AltModifier);
                QTRY_VERIFY(dialog->ShiftJisButton->isChecked());
                closing.dismiss();
                QTest::keyClick(dialog, Qt::Key_Return);
            });
            auto dialog = answerFileDialog(csvPath);
            chooseFileMenuItem(w, Qt::Key_E);
            delete options;
            QVERIFY(dialog->shown);
            QCOMPARE(dialog->title, QStringLiteral("エクスポート先のファイル名を指定してください"));
            // The offered name is the open file's base name with the chosen format's suffix:
            // batch3.txt becomes batch3.csv.
            QCOMPARE(dialog->initialName, QStringLiteral("batch3.csv"));
        }
        // Exported CSV quotes every field, titles included. Lines end in CRLF, there is a CRLF
        // after the last line, and the whole text is in code page 932.
        QStringList expected{QLatin1Char('"') + dataLayout().titles().join(QStringLiteral("\",\"")) +
                             QLatin1Char('"')};
        for (int i = 1; i <= 3; ++i)
            expected.append(
                QLatin1Char('"') +
                CutRecordLine(fixture::dataLine(i), dataLayout().lengths).join(QStringLiteral("\",\"")) +
                QLatin1Char('"'));
        QCOMPARE(fixture::read(csvPath),
                 cp932::encode(expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        QCOMPARE(w.statusText(), csvPath + QStringLiteral(" にエクスポートしました"));
        // Exporting does not mark the document changed.
        QVERIFY(!w.isChanged);

        const QString xlsxPath = m_dir.filePath(QStringLiteral("out.xlsx"));
        {
            auto options = whenModal<ExportDialog>([](ExportDialog *dialog) {
                auto closing = qScopeGuard([dialog] { dialog->reject(); });
                QTRY_COMPARE(QApplication::activeWindow(), dialog);
                QTest::keyClick(dialog, Qt::Key_X, Qt::AltModifier);
                QTRY_VERIFY(dialog->XlsxButton->isChecked());
                closing.dismiss();
                QTest::keyClick(dialog, Qt::Key_Return);
            });
            auto dialog = answerFileDialog(xlsxPath);
            chooseFileMenuItem(w, Qt::Key_E);
            delete options;
            QCOMPARE(dialog->initialName, QStringLiteral("batch3.xlsx"));
        }
        // An XLSX file is a ZIP container, and ZIP files begin with "PK". Only that signature is
        // checked here.
        QVERIFY(fixture::read(xlsxPath).startsWith("PK"));

        const QString none = m_dir.filePath(QStringLiteral("none.xlsx"));
        {
            // When the options dialog is rejected, the file dialog never opens and nothing is
            // written.
            auto options = whenModal<ExportDialog>([](ExportDialog *dialog) { dialog->reject(); });
            auto dialog = answerFileDialog(none);
            chooseFileMenuItem(w, Qt::Key_E);
            delete options;
            QVERIFY(!dialog->shown);
        }
        QVERIFY(!QFile::exists(none));
    }

    // A long export shows its progress; cancelling it leaves no file, not even a partial one.
    void cancelledExport()
    {
        QStringList lines = fixture::lines(1);
        // Removing the one data record and inserting 60000 at indices 1 to 60000 keeps them in
        // order. Each insert pushes the following lines one place down.
        lines.removeAt(1);
        for (int i = 1; i <= 60000; ++i)
            lines.insert(i, fixture::dataLine(i));
        const QString big = file(QStringLiteral("big.txt"), fixture::cp932Lines(lines));
        TF_tvMain w({big});
        QVERIFY(showActive(w));
        const QString target = m_dir.filePath(QStringLiteral("big.xlsx"));
        bool cancelled = false;
        // Accepting the options unchanged exports with the default choice, which the test above
        // shows is XLSX.
        auto options = whenModal<ExportDialog>([](ExportDialog *dialog) { dialog->accept(); });
        auto dialog = answerFileDialog(target);
        // The progress dialog is cancelled as soon as it appears, after its label has been checked
        // for the target's name.
        auto progress = whenModal<QProgressDialog>([&cancelled](QProgressDialog *bar) {
            QCOMPARE(bar->labelText(), QStringLiteral("big.xlsx に書き出しています..."));
            cancelled = true;
            bar->cancel();
        });
        chooseFileMenuItem(w, Qt::Key_E);
        delete options;
        delete progress;
        QVERIFY(cancelled);
        QCOMPARE(w.statusText(), QStringLiteral("エクスポートを取り消しました"));
        // Hidden files matching .velmora-* are listed as well, so a leftover under that pattern
        // would also fail the check.
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral("big.xlsx"), QStringLiteral(".velmora-*")},
                                QDir::Files | QDir::Hidden),
                 QStringList());
    }
};

QTEST_MAIN(TestExchangeWindow)
#include "tst_exchangewindow.moc"
