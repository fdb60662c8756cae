// Measures the editor on a large record file: load with the first paint, scrolling, appending,
// deleting, committing a cell (with the live totals), recomputing the totals and the trailer, undo
// steps, find, saving (by a new file and in place), peak memory, the pre-send check (whole, after
// one commit, and on a file with a finding on every record), the bank directory's load, the text
// rule's rate, the failed-only filter with the result column, and the load again as the best of
// three.
// usage: velmora-bench FILE OUT [FLOOR_SECONDS [WARNED_FILE]]

#include "BankDirectory.h"
#include "CheckPanel.h"
#include "DocumentUndo.h"
#include "FindBar.h"
#include "InplaceEdit.h"
#include "RecordDocument.h"
#include "RecordWriter.h"
#include "ResultFollowUp.h"
#include "ResultTools.h"
#include "StringGridX.h"
#include "Totals.h"
#include "U_CharConverter.h"
#include "U_TolvaneMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

#include <unistd.h>

namespace {

double floorSeconds = 0;

void report(const char *what, double seconds, bool ratio)
{
    if (ratio && floorSeconds > 0)
        std::printf("%-34s %9.3f s   %5.2f x floor\n", what, seconds, seconds / floorSeconds);
    else
        std::printf("%-34s %9.2f ms\n", what, seconds * 1000);
    std::fflush(stdout);
}

// A memory figure of this process from /proc/self/status, in KiB: VmHWM (peak) or VmRSS (now).
long residentKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// Writes the first three lines of the large file (its byte-order mark included) and its last
// two as a small record file, cut at the CR LF between records whatever their length in bytes.
bool writeSmallCopy(const QString &largePath, const QString &smallPath)
{
    QFile large(largePath);
    QFile small(smallPath);
    if (!large.open(QIODevice::ReadOnly) || !small.open(QIODevice::WriteOnly))
        return false;
    const QByteArray head = large.read(4096);
    qsizetype headEnd = 0;
    for (int i = 0; i < 3 && headEnd >= 0; ++i) {
        headEnd = head.indexOf("\r\n", headEnd);
        if (headEnd >= 0)
            headEnd += 2;
    }
    large.seek(std::max<qint64>(0, large.size() - 4096));
    const QByteArray tail = large.readAll();
    qsizetype tailStart = tail.size();
    for (int i = 0; i < 2 && tailStart > 0; ++i)
        tailStart = tail.lastIndexOf("\r\n", tailStart - 1);
    if (headEnd < 0 || tailStart < 0)
        return false;
    return small.write(head.left(headEnd)) == headEnd && small.write(tail.mid(tailStart + 2)) >= 0;
}

template <typename F> double timed(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velmora-bench FILE OUT [FLOOR_SECONDS [WARNED_FILE]]\n");
        return 64;
    }
    const QString file = args.at(1);
    const QString out = args.at(2);
    if (args.size() > 3)
        floorSeconds = args.at(3).toDouble();

    // The first use of the directory reads and indexes the embedded data.
    int banks = 0;
    report("bank directory load", timed([&] { banks = velmora::BankDirectory::instance().bankCount(); }),
           false);
    if (banks == 0)
        return 1;

    TF_tvMain w({});
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    const long baseKiB = residentKiB("VmHWM");

    const QString smallFile = out + QStringLiteral(".small.txt");
    if (!writeSmallCopy(file, smallFile))
        return 1;
    const auto loadAndPaint = [&](const QString &path) {
        if (!w.LoadFromTxtFile(path))
            std::exit(1);
        w.repaint();
    };
    double load = timed([&] { loadAndPaint(file); });
    report("load + first paint", load, true);
    std::printf("%-34s %9.1f MiB\n", "peak resident after the load", residentKiB("VmHWM") / 1024.0);

    TStringGridX *grid = w.sg_data;
    const int rows = grid->RowCount();
    report("scroll to the last row", timed([&] {
               grid->scrollToBottom();
               grid->viewport()->repaint();
           }),
           false);
    report("append a row", timed([&] {
               w.A_AddRowExecute();
               grid->viewport()->repaint();
           }),
           false);
    report("delete the first row", timed([&] {
               grid->DeleteRow(1);
               grid->viewport()->repaint();
           }),
           false);
    grid->SetCurrentCell(9, rows / 2);
    grid->setFocus();
    report("commit an amount (live totals)", timed([&] {
               QTest::keyClick(grid, Qt::Key_1);
               QTest::keyClick(grid->InplaceEditor(), Qt::Key_2);
               QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
               grid->viewport()->repaint();
           }),
           false);
    if (grid->Cells(9, rows / 2) != QStringLiteral("0000000012") || grid->RowCount() != rows) {
        std::fprintf(stderr, "the edits did not give the expected document\n");
        return 1;
    }

    // The live totals follow every change of an amount through the document's road: the mean of
    // 1,000 changes, steady against a busy machine.
    const double changes = timed([&] {
        for (int i = 0; i < 1000; ++i)
            w.Document->setCell(grid, 9, 2 + i, QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0')));
    });
    std::printf("%-34s %9.2f us\n", "amount change, live totals (mean)", changes / 1000 * 1e6);

    // Undo: what a step costs to record, hold and apply at this size. Memory is the heap growth
    // over many steps, divided by their number.
    {
        RecordDocument *document = w.Document;
        QUndoStack *history = w.Undo->stack();
        const auto heapBytes = [] { return double(mallinfo2().uordblks); };
        const int steps = 200;
        double heap = heapBytes();
        const double cellSteps = timed([&] {
            for (int i = 0; i < steps; ++i) {
                DocumentStep step(document, QStringLiteral("セル編集"));
                document->setCell(grid, 9, 1 + i * 4999,
                                  QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
            }
        });
        const double cellBytes = (heapBytes() - heap) / steps;
        heap = heapBytes();
        const double deleteSteps = timed([&] {
            for (int i = 0; i < steps; ++i) {
                DocumentStep step(document, QStringLiteral("行削除"));
                document->removeRecord(grid, 1 + i * 4999);
            }
        });
        const double deleteBytes = (heapBytes() - heap) / steps;
        grid->viewport()->repaint();
        std::printf("%-34s %9.3f ms  %6.0f bytes held a step\n", "cell change + its undo step",
                    cellSteps * 1000 / steps, cellBytes);
        std::printf("%-34s %9.3f ms  %6.0f bytes held a step\n", "delete a row + its undo step",
                    deleteSteps * 1000 / steps, deleteBytes);
        report("undo a delete", timed([&] {
                   history->undo();
                   grid->viewport()->repaint();
               }),
               false);
        report("redo a delete", timed([&] {
                   history->redo();
                   grid->viewport()->repaint();
               }),
               false);
        // Back to the document the rest of the benchmark expects.
        for (int i = 0; i < 2 * steps; ++i)
            history->undo();
        if (grid->Cells(9, rows / 2) != QStringLiteral("0000000012") || grid->RowCount() != rows) {
            std::fprintf(stderr, "undo did not give the document back\n");
            return 1;
        }
    }

    // Find: a query that matches only in the last record read, searched from the header; one
    // column with no match at all; a common name across all grids.
    {
        auto *bar = w.findChild<FindBar *>();
        bar->open();
        // The last record read from the file; the blank record appended above follows it.
        const QString lastCustomer = grid->Cells(11, rows - 2);
        // A new query each time (nothing counted yet), searched from the header; the best of five,
        // as the machine may be busy with other work.
        const auto search = [&](const QString &text, int scope) {
            double best = 0;
            for (int i = 0; i < 5; ++i) {
                bar->textEdit()->clear();
                bar->scopeBox()->setCurrentIndex(scope);
                bar->textEdit()->setText(text);
                w.sg_header->SetCurrentCell(0, 1);
                w.sg_header->setFocus();
                const double seconds = timed([&] { bar->findNext(); });
                best = i == 0 ? seconds : qMin(best, seconds);
            }
            return best;
        };
        report("find: match in the last record", search(lastCustomer.trimmed(), 0), false);
        if (grid->Row() != rows - 2 || bar->countText() != QStringLiteral("1 / 1 件")) {
            std::fprintf(stderr, "find did not reach the last record\n");
            return 1;
        }
        const int nameScope = bar->scopeBox()->findText(QStringLiteral("データ: 預金者名"));
        report("find: one column, no match", search(QStringLiteral("ﾃｽﾄ ﾃﾞｰﾀ"), nameScope), false);
        report("find: common name, all grids", search(QString::fromUtf8("やまだ"), 0), false);
        std::printf("%-34s %9s\n", "  matches", qPrintable(bar->countText()));
        report("find: next match (count kept)", timed([&] { bar->findNext(); }), false);
        report("find: dense (\"00\", all grids)", search(QStringLiteral("00"), 0), false);
        std::printf("%-34s %9s\n", "  matches", qPrintable(bar->countText()));
    }

    velmora::DataTotals totals;
    report("recompute the totals", timed([&] { totals = velmora::computeDataTotals(grid->Records()); }),
           false);
    QAction *recompute = w.findChild<QAction *>(QStringLiteral("A_RecomputeTrailer"));
    report("recompute the trailer (command)", timed([&] {
               recompute->trigger();
               w.repaint();
           }),
           false);
    if (totals.records != rows - 1 || w.sg_trailer->Cells(1, 1).toLongLong() != totals.records) {
        std::fprintf(stderr, "the totals did not follow the document\n");
        return 1;
    }

    const double save = timed([&] { w.SaveToTxtFile(out); });
    report("save", save, true);

    const long peakKiB = residentKiB("VmHWM");
    const double fileMiB = double(QFileInfo(file).size()) / 1024 / 1024;
    std::printf("%-34s %9.1f MiB  %5.2f x file (%.1f MiB; window alone %.1f MiB)\n", "peak resident memory",
                peakKiB / 1024.0, peakKiB / 1024.0 / fileMiB, fileMiB, baseKiB / 1024.0);

    // A file with a second name is rewritten in place: unchanged pieces are only compared, the
    // old bytes of the others are held until the new ones are on disk.
    const QString secondName = out + QStringLiteral(".link");
    if (::link(QFile::encodeName(out).constData(), QFile::encodeName(secondName).constData()) != 0)
        return 1;
    report("save in place, nothing changed", timed([&] { w.SaveToTxtFile(out); }), true);
    std::printf("%-34s %9.1f MiB\n", "peak resident after it", residentKiB("VmHWM") / 1024.0);
    grid->DeleteRow(1);
    report("save in place, first row deleted", timed([&] { w.SaveToTxtFile(out); }), true);
    std::printf("%-34s %9.1f MiB\n", "peak resident after it", residentKiB("VmHWM") / 1024.0);
    QFile::remove(secondName);

    // The pre-send check: the whole document, then one commit re-checked while the panel is open.
    CheckPanel *panel = w.findChild<CheckPanel *>();
    const long beforeCheckKiB = residentKiB("VmRSS");
    report("pre-send check (F7)", timed([&] {
               panel->A_CheckExecute();
               w.repaint();
           }),
           true);
    // The rows above appended a blank record and changed an amount: their findings only.
    std::printf("%-34s %9s\n", "findings", qPrintable(panel->summary()));
    grid->SetCurrentCell(9, rows / 3);
    grid->setFocus();
    report("commit a cell, check open", timed([&] {
               QTest::keyClick(grid, Qt::Key_3);
               QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
               grid->viewport()->repaint();
               panel->view()->viewport()->repaint();
           }),
           false);
    // The re-check alone, as the live check runs it for that commit.
    const QString before = grid->Cells(9, rows / 3);
    grid->SetCells(9, rows / 3, QStringLiteral("0000000004"));
    report("re-check after one commit",
           timed([&] { w.Document->reportCell(grid, 9, rows / 3, before, QStringLiteral("0000000004")); }),
           false);
    // What the open panel keeps: the duplicate keys by record and sorted, and the findings.
    std::printf("%-34s %9.1f MiB  (+%.1f MiB)\n", "resident with the check open",
                residentKiB("VmRSS") / 1024.0, (residentKiB("VmRSS") - beforeCheckKiB) / 1024.0);
    panel->close();

    // A result file: every 20th record failed. The filter switches over all records.
    for (int r = 1; r < grid->RowCount(); r += 20)
        grid->SetCells(12, r, QStringLiteral("1"));
    const int failed = (grid->RowCount() - 2) / 20 + 1;
    report("filter on: failed only", timed([&] {
               w.Results->A_FailedOnly->trigger();
               grid->viewport()->repaint();
           }),
           false);
    if (grid->ShownRowCount() != failed) {
        std::fprintf(stderr, "the filter shows %d records, not %d\n", grid->ShownRowCount(), failed);
        return 1;
    }
    report("filter off", timed([&] {
               w.Results->A_FailedOnly->trigger();
               grid->viewport()->repaint();
           }),
           false);
    report("result column on", timed([&] {
               w.Results->A_ResultColumn->trigger();
               grid->viewport()->repaint();
           }),
           false);
    report("follow-up file of the failed", timed([&] {
               velmora::FollowUpRecords next;
               QString error;
               if (!velmora::BuildFollowUp(w.sg_header->Records(), grid->Records(), w.sg_trailer->Records(),
                                           w.sg_end->Records(), &next, &error) ||
                   !velmora::WriteRecordFile(out + QStringLiteral(".next.txt"), next.header, next.data,
                                             next.trailer, next.end, &error))
                   std::exit(1);
           }),
           false);
    QFile::remove(out + QStringLiteral(".next.txt"));

    if (args.size() > 4) {
        // A finding on every record: the check, the panel's list and the marked grid stay smooth.
        if (!w.LoadFromTxtFile(args.at(4)))
            return 1;
        w.repaint();
        report("check, finding on every record", timed([&] {
                   panel->A_CheckExecute();
                   w.repaint();
               }),
               true);
        std::printf("%-34s %9lld\n", "findings", static_cast<long long>(panel->model()->rowCount()));
        report("panel: scroll to the last finding", timed([&] {
                   panel->view()->scrollToBottom();
                   panel->view()->viewport()->repaint();
               }),
               false);
        report("panel: sort by severity", timed([&] {
                   panel->view()->sortByColumn(CheckFindingsModel::SeverityColumn, Qt::DescendingOrder);
                   panel->view()->viewport()->repaint();
               }),
               false);
        report("marked grid: scroll to the last row", timed([&] {
                   w.sg_data->scrollToBottom();
                   w.sg_data->viewport()->repaint();
               }),
               false);
        panel->close();
    }

    // Replacing the large document by a small one gives the memory back.
    if (!w.LoadFromTxtFile(smallFile) || w.sg_data->RowCount() != 3)
        return 1;
    w.repaint();
    std::printf("%-34s %9.1f MiB\n", "resident after a small file", residentKiB("VmRSS") / 1024.0);

    // The text rule on 30-character names of hiragana, katakana, kanji and spaces.
    const QString name = QString::fromUtf8("やまだ　タロウ　山田 ﾀﾛｳ がんばる ＡＢＣ１２３ ﾃｽﾄ");
    const int calls = 2000000;
    qsizetype sink = 0;
    const double rule = timed([&] {
        for (int i = 0; i < calls; ++i)
            sink += ConvertFieldText(name, 30).size();
    });
    std::printf("%-34s %9.2f million calls/s (%lld chars)\n", "ConvertFieldText", calls / rule / 1e6,
                static_cast<long long>(sink));

    // Two more loads, each after the small file has replaced the large one so that every load
    // starts from the same memory: the best of three, as the floor is taken, for a shared machine.
    for (int i = 0; i < 2; ++i) {
        loadAndPaint(smallFile);
        load = std::min(load, timed([&] { loadAndPaint(file); }));
    }
    report("load + first paint, best of three", load, true);
    QFile::remove(smallFile);
    return 0;
}
