/*
 * Exports the four record stores as an .xlsx workbook through libxlsxwriter in constant-memory
 * mode, written into the new file of a ReplacingFile. All four sheets are added first. Each sheet
 * then gets column widths, a frozen title row, the titles and its rows, taken from an EncodedRow
 * in UTF-8. A failure or cancel before workbook_close goes through abandon(), and only after a
 * successful close is the file committed over the target.
 */
#include "XlsxWriter.h"

#include "EncodedRow.h"
#include "RecordLayout.h"
#include "RecordWriter.h"
#include "ReplacingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>

namespace velmora {

namespace {

constexpr int ProgressEvery = 4096;
// Rows of a worksheet, the title row included.
constexpr qint64 MaxSheetRows = 1048576;

// Display width of a title in spreadsheet character units: wide characters count two.
int titleWidth(const QString &title)
{
    int width = 0;
    for (const QChar c : title)
        width += c.unicode() >= 0x1100 && !(c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F) ? 2 : 1;
    return width;
}

// Frees a workbook that is not to be written; its sheets' row files are closed first, which the
// library leaves open when a workbook is freed unwritten.
void abandon(lxw_workbook *workbook, const QList<lxw_worksheet *> &sheets)
{
    for (lxw_worksheet *sheet : sheets) {
        if (sheet->optimize_tmpfile) {
            std::fclose(sheet->optimize_tmpfile);
            sheet->optimize_tmpfile = nullptr;
            sheet->file = nullptr;
        }
    }
    lxw_workbook_free(workbook);
}

QString libraryError(lxw_error code)
{
    // Callers clear errno before the failing call, so a non-zero value comes from that call and is
    // shown as the save text for it.
    if (errno != 0)
        return SaveErrorText(errno);
    return QString::fromUtf8("Excel ファイルを書けませんでした（%1）")
        .arg(QString::fromUtf8(lxw_strerror(code)));
}

} // namespace

ExchangeStatus WriteXlsxFile(const QString &path, const RecordStore &header, const RecordStore &data,
                             const RecordStore &trailer, const RecordStore &end, bool trim, QString *error,
                             const ExchangeProgress &progress)
{
    // One row goes to the titles, so 1048575 data rows fill a sheet exactly. One more is refused
    // before any file is made.
    if (data.rowCount() + 1 > MaxSheetRows) {
        *error = QString::fromUtf8("データレコードが多すぎて Excel のシートに入りません（%1 件まで）")
                     .arg(MaxSheetRows - 1);
        return ExchangeStatus::Failed;
    }
    ReplacingFile file;
    if (!file.open(path, error))
        return ExchangeStatus::Failed;

    // The library's row files go beside the target, not into a temporary folder that may live
    // in memory.
    QByteArray folder = QFile::encodeName(QFileInfo(file.temporaryPath()).absolutePath());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    // options.tmpdir points into folder's bytes, which is why folder is a local that lives through
    // the whole function.
    options.tmpdir = folder.data();
    const QByteArray name = QFile::encodeName(file.temporaryPath());
    // The library opens the new file by its name and writes over it. If creation fails here, the
    // ReplacingFile's destructor removes that file.
    lxw_workbook *workbook = workbook_new_opt(name.constData(), &options);
    if (!workbook) {
        *error = QString::fromUtf8("Excel ファイルを作れませんでした");
        return ExchangeStatus::Failed;
    }
    // Text cells, so that a spreadsheet keeps 0012 as it is, also when a cell is typed again.
    lxw_format *text = workbook_add_format(workbook);
    format_set_num_format(text, "@");
    lxw_format *title = workbook_add_format(workbook);
    format_set_num_format(title, "@");
    format_set_bold(title);

    struct Sheet
    {
        const char *name;
        const RecordLayout &layout;
        const RecordStore &records;
    };
    const Sheet sheets[] = {{"ヘッダ", headerLayout(), header},
                            {"データ", dataLayout(), data},
                            {"トレーラ", trailerLayout(), trailer},
                            {"エンド", endLayout(), end}};
    const qint64 total = header.rowCount() + data.rowCount() + trailer.rowCount() + end.rowCount();
    qint64 done = 0;
    QList<lxw_worksheet *> worksheets;
    // All sheets are added before any row, so a failed add stops the work with nothing written,
    // and the list then holds every sheet whose row file abandon() must close.
    for (const Sheet &sheet : sheets) {
        lxw_worksheet *worksheet = workbook_add_worksheet(workbook, sheet.name);
        if (!worksheet) {
            abandon(workbook, worksheets);
            *error = QString::fromUtf8("Excel ファイルを作れませんでした");
            return ExchangeStatus::Failed;
        }
        worksheets.append(worksheet);
    }
    for (qsizetype s = 0; s < qsizetype(std::size(sheets)); ++s) {
        const Sheet &sheet = sheets[s];
        lxw_worksheet *worksheet = worksheets.at(s);
        const QStringList titles = sheet.layout.titles();
        for (int c = 0; c < sheet.layout.fieldCount(); ++c) {
            // Example: a 4-character field titled 顧客番号 gets width max(4, 8) + 1 = 9.
            const int width = qMax(sheet.layout.lengths.at(c), titleWidth(titles.at(c))) + 1;
            worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c), width, text);
        }
        // Row 0, the titles, stays in view while the records scroll.
        worksheet_freeze_panes(worksheet, 1, 0);
        lxw_error failure = LXW_NO_ERROR;
        for (int c = 0; c < titles.size() && failure == LXW_NO_ERROR; ++c)
            failure =
                worksheet_write_string(worksheet, 0, lxw_col_t(c), titles.at(c).toUtf8().constData(), title);
        // The library takes UTF-8 C strings, and cString() supplies the NUL each write needs.
        EncodedRow cells(sheet.records, CsvEncoding::Utf8, trim);
        for (int row = 0; row < sheet.records.rowCount() && failure == LXW_NO_ERROR; ++row) {
            cells.load(row);
            for (int c = 0; c < cells.columnCount() && failure == LXW_NO_ERROR; ++c)
                failure = worksheet_write_string(worksheet, lxw_row_t(row + 1), lxw_col_t(c),
                                                 cells.cString(c), text);
            // done counts rows over all four sheets, so with 10000 rows progress hears 4096 and
            // 8192. On a cancel the ReplacingFile's destructor removes the new file.
            if (progress && ++done % ProgressEvery == 0 && !progress(done, total)) {
                abandon(workbook, worksheets);
                return ExchangeStatus::Cancelled;
            }
        }
        if (failure != LXW_NO_ERROR) {
            // Cleared so that libraryError() reports the library's own message for the failed
            // write.
            errno = 0;
            *error = libraryError(failure);
            abandon(workbook, worksheets);
            return ExchangeStatus::Failed;
        }
    }
    // The rows are written; the workbook is put together now, which cannot be stopped.
    if (progress)
        progress(total, total);
    // Cleared so that only an errno set during the close turns into a save text.
    errno = 0;
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        *error = libraryError(closed);
        return ExchangeStatus::Failed;
    }
    // Committed only after the library has finished the file, so the target never holds a partial
    // workbook.
    return file.commit(error) ? ExchangeStatus::Done : ExchangeStatus::Failed;
}

} // namespace velmora
