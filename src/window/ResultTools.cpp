/*
 * Adds the result-file tools to the main window. These are a check action that filters the data
 * grid to failed records, a check action that shows the result column, a summary dialog, and an
 * export of failed records to a new file. Each action's handler runs inside RunGuarded with the
 * window, reports failures by throwing VelmoraError, and first calls finishCellEdits before
 * reading or changing the grids. documentReset restores the two check actions whenever the
 * document is reset, and the constructor calls it once for the file already open.
 */
#include "ResultTools.h"

#include "CsvWriter.h"
#include "Messages.h"
#include "RecordDocument.h"
#include "RecordStore.h"
#include "RecordWriter.h"
#include "ResultCodes.h"
#include "ResultFollowUp.h"
#include "ResultSummaryDialog.h"
#include "StringGridX.h"
#include "Totals.h"
#include "U_TolvaneMain.h"
#include "XlsxWriter.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

using namespace velmora;

namespace {

bool sameFile(const QString &a, const QString &b)
{
    // Existing files are compared by canonical path, which QFileInfo gives as empty for a missing
    // file. Otherwise absolute paths are compared, so a new target name still matches the open
    // file when both resolve to the same absolute path.
    const QFileInfo x(a), y(b);
    if (x.exists() && y.exists())
        return x.canonicalFilePath() == y.canonicalFilePath();
    return x.absoluteFilePath() == y.absoluteFilePath();
}

} // namespace

ResultTools::ResultTools(TF_tvMain *window) : QObject(window), m_window(window)
{
    // The code column is set before any action can switch on the filter or the result column, both
    // of which need it.
    window->sg_data->SetResultCodeColumn(DataColumn::ResultCode);

    A_FailedOnly = new QAction(QStringLiteral("振替不能のみ表示(&F)"), this);
    A_FailedOnly->setObjectName(QStringLiteral("A_FailedOnly"));
    A_FailedOnly->setCheckable(true);
    A_FailedOnly->setStatusTip(QStringLiteral("振替結果ｺｰﾄﾞが0以外のデータレコードだけを表示します"));
    // toggled fires only when the checked state changes, so documentReset's setChecked runs this
    // handler only on a real change.
    connect(A_FailedOnly, &QAction::toggled, this,
            [this](bool on) { RunGuarded(m_window, [&] { A_FailedOnlyExecute(on); }); });

    A_ResultColumn = new QAction(QStringLiteral("振替結果の列(&R)"), this);
    A_ResultColumn->setObjectName(QStringLiteral("A_ResultColumn"));
    A_ResultColumn->setCheckable(true);
    A_ResultColumn->setStatusTip(
        QStringLiteral("データレコードの右端に振替結果ｺｰﾄﾞの意味を表示します（保存されません）"));
    connect(A_ResultColumn, &QAction::toggled, this,
            [this](bool on) { RunGuarded(m_window, [&] { A_ResultColumnExecute(on); }); });

    A_ResultSummary = new QAction(QStringLiteral("振替結果の集計(&R)"), this);
    A_ResultSummary->setObjectName(QStringLiteral("A_ResultSummary"));
    A_ResultSummary->setStatusTip(
        QStringLiteral("振替結果ｺｰﾄﾞごとの件数と金額を集計し、トレーラの振替済・振替不能と照合します"));
    connect(A_ResultSummary, &QAction::triggered, this,
            [this] { RunGuarded(m_window, [&] { A_ResultSummaryExecute(); }); });

    A_WriteFailed = new QAction(QStringLiteral("振替不能分を書き出す(&F)..."), this);
    A_WriteFailed->setObjectName(QStringLiteral("A_WriteFailed"));
    A_WriteFailed->setStatusTip(QStringLiteral(
        "振替不能のデータレコードを、振替結果ｺｰﾄﾞを0に戻した新しい依頼ファイルに書き出します"));
    connect(A_WriteFailed, &QAction::triggered, this,
            [this] { RunGuarded(m_window, [&] { A_WriteFailedExecute(); }); });

    window->FileMenu->addSeparator();
    window->FileMenu->addAction(A_WriteFailed);
    window->ViewMenu->addActions({A_FailedOnly, A_ResultColumn});
    window->ToolMenu->addAction(A_ResultSummary);

    FollowUpDialog = new QFileDialog(window, QStringLiteral("振替不能分の保存先を指定してください"));
    FollowUpDialog->setObjectName(QStringLiteral("FollowUpDialog"));
    FollowUpDialog->setAcceptMode(QFileDialog::AcceptSave);
    FollowUpDialog->setFileMode(QFileDialog::AnyFile);
    // The Qt dialog is used rather than the native one, so its fileNameEdit child can be found
    // below.
    FollowUpDialog->setOption(QFileDialog::DontUseNativeDialog);
    // The next request file, or the same records for a spreadsheet through the export.
    FollowUpDialog->setNameFilters(
        {FollowUpRequestFilter, FollowUpXlsxFilter, FollowUpCsvFilter, FollowUpCsvSjisFilter});
    // The default suffix matches FollowUpRequestFilter, the first filter in the list.
    FollowUpDialog->setDefaultSuffix(QStringLiteral("txt"));
    connect(FollowUpDialog, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        // Choosing FollowUpXlsxFilter with "result_振替不能.txt" typed turns the name into
        // "result_振替不能.xlsx". Any filter other than the xlsx and request ones gives csv.
        const QString suffix = filter == FollowUpXlsxFilter      ? QStringLiteral("xlsx")
                               : filter == FollowUpRequestFilter ? QStringLiteral("txt")
                                                                 : QStringLiteral("csv");
        FollowUpDialog->setDefaultSuffix(suffix);
        // The name offered follows the kind of file chosen.
        if (auto *nameEdit = FollowUpDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            if (!nameEdit->text().isEmpty())
                nameEdit->setText(QFileInfo(nameEdit->text()).completeBaseName() + QLatin1Char('.') + suffix);
    });
    FollowUpDialog->setSizeGripEnabled(true);
    FollowUpDialog->resize(820, 520);
    // As the main window's dialogs: no completion pop-up that would keep the keyboard.
    if (auto *nameEdit = FollowUpDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        nameEdit->setCompleter(nullptr);

    connect(window->Document, &RecordDocument::documentReset, this, &ResultTools::documentReset);
    // The file the creation step opened, if any.
    documentReset();
}

void ResultTools::documentReset()
{
    // A file just opened shows all its records, and its result column when the bank has filled
    // in result codes.
    A_FailedOnly->setChecked(false);
    // The result column is checked only when the data records hold result codes. Through
    // setChecked, the toggled handlers apply both states to the grid.
    A_ResultColumn->setChecked(holdsResultCodes(m_window->sg_data->Records()));
}

void ResultTools::A_FailedOnlyExecute(bool on)
{
    m_window->finishCellEdits();
    BusyCursor busy;
    // The count of shown records is reported only when the filter goes on.
    m_window->sg_data->SetFailedOnly(on);
    if (on)
        m_window->setStatusText(QStringLiteral("振替不能のレコード %1 件を表示しています")
                                    .arg(groupedNumber(m_window->sg_data->ShownRowCount())));
}

void ResultTools::A_ResultColumnExecute(bool on)
{
    m_window->finishCellEdits();
    m_window->sg_data->SetResultColumnShown(on);
}

void ResultTools::A_ResultSummaryExecute()
{
    m_window->finishCellEdits();
    DataTotals data;
    TrailerTotals trailer;
    {
        // The busy cursor lasts only while the totals are computed and ends before the modal
        // dialog opens.
        BusyCursor busy;
        data = computeDataTotals(m_window->sg_data->Records());
        // The trailer totals are read from the trailer grid's first record.
        trailer = readTrailer(m_window->sg_trailer->Records().cells(0));
    }
    ResultSummaryDialog dialog(data, trailer, m_window);
    dialog.setObjectName(QStringLiteral("ResultSummaryDialog"));
    dialog.exec();
}

void ResultTools::A_WriteFailedExecute()
{
    m_window->finishCellEdits();
    TStringGridX *data = m_window->sg_data;
    FollowUpRecords followUp;
    {
        BusyCursor busy;
        // Without result codes, nothing is written and the status says so.
        if (!holdsResultCodes(data->Records())) {
            m_window->setStatusText(QStringLiteral("振替不能のレコードはありません"));
            return;
        }
        QString error;
        // BuildFollowUp fills followUp from all four grids, and its error text becomes the thrown
        // message.
        if (!BuildFollowUp(m_window->sg_header->Records(), data->Records(), m_window->sg_trailer->Records(),
                           m_window->sg_end->Records(), &followUp, &error))
            throw VelmoraError(error);
    }

    // The next month's list sits beside the result file, named after it.
    const QString source = m_window->openfilename;
    // An open file /d/r.txt offers /d/r_振替不能.txt in /d. With no open file, the fixed name is
    // offered in the dialog's current directory.
    if (!source.isEmpty()) {
        const QFileInfo info(source);
        FollowUpDialog->setDirectory(info.absolutePath());
        FollowUpDialog->selectFile(info.completeBaseName() + QStringLiteral("_振替不能.txt"));
    } else {
        FollowUpDialog->selectFile(QStringLiteral("振替不能分.txt"));
    }
    // Cancelling, or accepting with no file selected, ends without writing.
    if (FollowUpDialog->exec() != QDialog::Accepted || FollowUpDialog->selectedFiles().isEmpty())
        return;
    const QString path = FollowUpDialog->selectedFiles().first();
    // Writing over the open result file would lose the bank's answer.
    if (!source.isEmpty() && sameFile(path, source))
        throw VelmoraError(
            QStringLiteral("開いているファイルには書き出せません。別の名前を指定してください"));
    const QString filter = FollowUpDialog->selectedNameFilter();
    QString error;
    // Any filter other than the request one writes a spreadsheet file and returns early. xlsx
    // receives all four parts, while CSV receives only the data records, in Shift-JIS or UTF-8 as
    // the filter says.
    if (filter != FollowUpRequestFilter) {
        // For a spreadsheet: the same records through the export, exactly as held.
        ExchangeStatus status;
        {
            BusyCursor busy;
            status = filter == FollowUpXlsxFilter
                         ? WriteXlsxFile(path, followUp.header, followUp.data, followUp.trailer, followUp.end,
                                         false, &error)
                         : WriteCsvFile(path, followUp.data,
                                        filter == FollowUpCsvSjisFilter ? CsvEncoding::ShiftJis
                                                                        : CsvEncoding::Utf8,
                                        false, &error);
        }
        if (status != ExchangeStatus::Done)
            throw VelmoraError(error);
        m_window->setStatusText(QStringLiteral("%1 振替不能分 %2 件を書き出しました")
                                    .arg(path, groupedNumber(followUp.data.rowCount())));
        return;
    }
    SaveCounts counts;
    {
        BusyCursor busy;
        // The request file gets the header, data, trailer and end records, and counts feeds the
        // warning text appended to the status.
        if (!WriteRecordFile(path, followUp.header, followUp.data, followUp.trailer, followUp.end, &error,
                             &counts))
            throw VelmoraError(error);
    }
    // As a save: a file the bank will not take is written all the same, and the status says why.
    m_window->setStatusText(QStringLiteral("%1 振替不能分 %2 件を書き出しました")
                                .arg(path, groupedNumber(followUp.data.rowCount())) +
                            SaveWarningText(counts));
}
