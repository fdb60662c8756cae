/*
 * Builds the export and CSV import actions, their dialogs and file choosers, and runs both
 * commands. Export writes all four grids to a workbook, or the data grid alone to CSV. Import
 * reads the file once and previews the first changes. It can re-read the same bytes in another
 * encoding, then replaces or extends the data grid's records in one document step. Progress wraps
 * each long run and turns its reports into dialog updates and a go-on-or-stop answer.
 */
#include "ExchangeCommands.h"

#include "CsvReader.h"
#include "CsvWriter.h"
#include "ExportDialog.h"
#include "ImportPreviewDialog.h"
#include "Messages.h"
#include "RecordDocument.h"
#include "RecordLayout.h"
#include "StringGridX.h"
#include "U_TolvaneMain.h"
#include "XlsxWriter.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>

using namespace velmora;

namespace {

// A progress dialog for long work; it shows itself only when the work takes a while.
struct Progress
{
    // The dialog runs from 0 to 1000, a per-mille of the work done; it appears only after 400 ms
    // unless the callback shows it sooner.
    QProgressDialog dialog;
    Progress(QWidget *parent, const QString &label)
        : dialog(label, QStringLiteral("キャンセル"), 0, 1000, parent)
    {
        dialog.setWindowTitle(QStringLiteral("Velmora"));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(400);
        // Auto close and reset are off, so reaching the maximum leaves the finishing label on
        // screen instead of resetting the dialog.
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setValue(0);
        // The destructor restores the wait cursor, so a run that throws still restores it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Progress() { QApplication::restoreOverrideCursor(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // The callback returns false once the user has cancelled. Worked: 12,500 done of 50,000 sets
    // the value 250, and a total of zero gives 0.
    ExchangeProgress callback()
    {
        return [this](qint64 done, qint64 total) {
            // Large work shows its progress, and the way to cancel it, from the start.
            if (total >= 50000 && done < total && !dialog.isVisible())
                dialog.setMinimumDuration(0);
            if (done >= total) {
                // The last step (putting a workbook together) runs without further reports.
                dialog.setLabelText(QStringLiteral("仕上げています..."));
                // Without its cancel button, the last stage can no longer be cancelled.
                dialog.setCancelButton(nullptr);
            }
            dialog.setValue(total > 0 ? int(done * 1000 / total) : 0);
            return !dialog.wasCanceled();
        };
    }
};

void setUpFileDialog(QFileDialog *dialog)
{
    // The non-native dialog is built from Qt widgets, which is what lets its name edit be found by
    // object name below.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setSizeGripEnabled(true);
    dialog->resize(820, 520);
    // No completion pop-up under the typed name: it would keep the keyboard after the dialog.
    if (auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        nameEdit->setCompleter(nullptr);
}

} // namespace

ExchangeCommands::ExchangeCommands(TF_tvMain *window) : QObject(window), m_window(window)
{
    auto makeAction = [this](const char *name, const QString &caption, const QString &tip,
                             void (ExchangeCommands::*handler)()) {
        auto *action = new QAction(caption, m_window);
        action->setObjectName(QLatin1String(name));
        action->setStatusTip(tip);
        // Each handler runs inside RunGuarded with the window.
        connect(action, &QAction::triggered, this,
                [this, handler] { RunGuarded(m_window, [&] { (this->*handler)(); }); });
        return action;
    };
    A_Export = makeAction("A_Export", QStringLiteral("エクスポート(&E)..."),
                          QStringLiteral("Excel ブックか CSV ファイルに書き出します"),
                          &ExchangeCommands::A_ExportExecute);
    A_ImportCsv = makeAction("A_ImportCsv", QStringLiteral("CSV から取り込み(&I)..."),
                             QStringLiteral("CSV ファイルのデータレコードを取り込みます"),
                             &ExchangeCommands::A_ImportCsvExecute);
    m_window->FileMenu->addSeparator();
    m_window->FileMenu->addAction(A_Export);
    m_window->FileMenu->addAction(A_ImportCsv);

    // The dialogs are created once and reused, so they keep their last folder and choices between
    // runs.
    ExportDialog1 = new ExportDialog(m_window);
    ExportSaveDialog =
        new QFileDialog(m_window, QStringLiteral("エクスポート先のファイル名を指定してください"));
    ExportSaveDialog->setObjectName(QStringLiteral("ExportSaveDialog"));
    ExportSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    ExportSaveDialog->setFileMode(QFileDialog::AnyFile);
    setUpFileDialog(ExportSaveDialog);
    ImportOpenDialog = new QFileDialog(m_window, QStringLiteral("取り込む CSV ファイルを指定してください"));
    ImportOpenDialog->setObjectName(QStringLiteral("ImportOpenDialog"));
    ImportOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    ImportOpenDialog->setFileMode(QFileDialog::ExistingFile);
    ImportOpenDialog->setNameFilters(
        {QStringLiteral("CSV (*.csv *.txt *.tsv)"), QStringLiteral("すべてのファイル (*)")});
    setUpFileDialog(ImportOpenDialog);
}

void ExchangeCommands::A_ExportExecute()
{
    // Commits an open cell edit so that it is part of what is written.
    m_window->finishCellEdits();
    if (ExportDialog1->exec() != QDialog::Accepted)
        return;
    const bool xlsx = ExportDialog1->isXlsx();
    const QString suffix = xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
    ExportSaveDialog->setNameFilter(xlsx ? QStringLiteral("Excel ブック (*.xlsx)")
                                         : QStringLiteral("CSV (*.csv)"));
    ExportSaveDialog->setDefaultSuffix(suffix);
    // For a document with a file name, the save dialog starts in its folder with its base name and
    // the chosen suffix; for example, data.txt becomes data.xlsx.
    if (!m_window->openfilename.isEmpty()) {
        const QFileInfo document(m_window->openfilename);
        ExportSaveDialog->setDirectory(document.absolutePath());
        ExportSaveDialog->selectFile(document.completeBaseName() + QLatin1Char('.') + suffix);
    }
    if (ExportSaveDialog->exec() != QDialog::Accepted || ExportSaveDialog->selectedFiles().isEmpty())
        return;
    const QString path = ExportSaveDialog->selectedFiles().first();

    QString error;
    ExchangeStatus status;
    {
        // Progress lives in its own block, so the dialog is gone and the cursor restored before an
        // error is thrown or the status text is set.
        Progress progress(m_window,
                          QStringLiteral("%1 に書き出しています...").arg(QFileInfo(path).fileName()));
        if (xlsx)
            status = WriteXlsxFile(path, m_window->sg_header->Records(), m_window->sg_data->Records(),
                                   m_window->sg_trailer->Records(), m_window->sg_end->Records(),
                                   ExportDialog1->trim(), &error, progress.callback());
        else
            status = WriteCsvFile(path, m_window->sg_data->Records(), ExportDialog1->csvEncoding(),
                                  ExportDialog1->trim(), &error, progress.callback());
    }
    // A failure is thrown as VelmoraError with the writer's message; any other status that is not
    // Done is reported as a cancel.
    if (status == ExchangeStatus::Failed)
        throw VelmoraError(error);
    m_window->setStatusText(status == ExchangeStatus::Done ? path + QStringLiteral(" にエクスポートしました")
                                                           : QStringLiteral("エクスポートを取り消しました"));
}

ExchangeStatus ExchangeCommands::readCsv(const QByteArray &bytes, CsvEncoding encoding, CsvImport *csv,
                                         QList<ImportChange> *changes)
{
    // Only the first ImportPreviewDialog::ShownChanges changes are kept for the preview; later
    // ones are passed in and dropped.
    changes->clear();
    Progress progress(m_window, QStringLiteral("CSV を読んでいます..."));
    return ImportCsv(
        bytes, encoding, csv,
        [changes](const ImportChange &change) {
            if (changes->size() < ImportPreviewDialog::ShownChanges)
                changes->append(change);
        },
        progress.callback());
}

void ExchangeCommands::showRefusal(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("CSV から取り込み"), text, QMessageBox::Ok,
                    m_window);
    box.exec();
}

void ExchangeCommands::A_ImportCsvExecute()
{
    m_window->finishCellEdits();
    if (ImportOpenDialog->exec() != QDialog::Accepted || ImportOpenDialog->selectedFiles().isEmpty())
        return;
    const QString path = ImportOpenDialog->selectedFiles().first();
    QByteArray bytes;
    QString error;
    // A file that cannot be read is thrown with the reader's message before any parsing.
    if (!ReadCsvFile(path, &bytes, &error))
        throw VelmoraError(error);

    CsvImport csv;
    QList<ImportChange> changes;
    // The first read uses the encoding detected from the bytes; the preview can ask for another
    // one.
    const ExchangeStatus status = readCsv(bytes, DetectCsvEncoding(bytes), &csv, &changes);
    if (status == ExchangeStatus::Cancelled) {
        m_window->setStatusText(QStringLiteral("CSV の取り込みを取り消しました"));
        return;
    }
    if (status == ExchangeStatus::Failed) {
        showRefusal(QStringLiteral("%1 は取り込めません。何も変更していません。\n\n%2")
                        .arg(QFileInfo(path).fileName(), csv.error));
        return;
    }

    ImportPreviewDialog preview(QFileInfo(path).fileName(), m_window);
    preview.showImport(csv, changes);
    bool ready = true;
    // reload re-reads the same bytes in the encoding the user picks. ready is false while it runs
    // and stays false if the re-read failed or was cancelled, so accepting the preview then
    // imports nothing.
    preview.reload = [&](CsvEncoding encoding) {
        ready = false;
        const ExchangeStatus again = readCsv(bytes, encoding, &csv, &changes);
        if (again == ExchangeStatus::Done) {
            preview.showImport(csv, changes);
            ready = true;
        } else {
            preview.showError(encoding, again == ExchangeStatus::Cancelled
                                            ? QStringLiteral("読み込みを取り消しました")
                                            : csv.error);
        }
    };
    if (preview.exec() != QDialog::Accepted || !ready || preview.choice() == ImportPreviewDialog::Cancel) {
        m_window->setStatusText(QStringLiteral("CSV の取り込みを取り消しました"));
        return;
    }
    // The file bytes are not needed once the choice is made, so they are freed before the records
    // are built.
    bytes.clear();
    bytes.squeeze();

    const bool append = preview.choice() == ImportPreviewDialog::Append;
    const int count = csv.records.rowCount();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // Append copies the current data records and adds each imported record after them. Replace
        // starts from an empty store with the data layout's field lengths and swaps the imported
        // records in.
        RecordStore records = append ? m_window->sg_data->Records() : RecordStore(dataLayout().lengths);
        if (append) {
            records.reserve(records.rowCount() + count);
            for (int row = 0; row < count; ++row)
                records.appendRecord(csv.records.recordText(row));
            csv.records.clear();
        } else {
            records.swap(csv.records);
        }
        // The replacement is made inside a DocumentStep named after the command.
        const DocumentStep step(m_window->Document, QStringLiteral("CSV から取り込み"));
        m_window->Document->replaceRecords(m_window->sg_data, records);
    }
    QApplication::restoreOverrideCursor();
    m_window->isChanged = true;
    // The count uses the Japanese locale's digit grouping, so 12345 is shown as 12,345.
    m_window->setStatusText(QStringLiteral("CSV から %1 件を取り込みました（%2）")
                                .arg(QLocale(QLocale::Japanese, QLocale::Japan).toString(count),
                                     append ? QStringLiteral("追加") : QStringLiteral("置き換え")));
}
