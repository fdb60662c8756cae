// Measures the editor on a large record file: load with the first paint, scrolling, appending,
// deleting, committing a cell, saving, peak memory, and the text rule's rate.
// usage: velmora-bench FILE OUT [FLOOR_SECONDS]

#include "InplaceEdit.h"
#include "StringGridX.h"
#include "U_CharConverter.h"
#include "U_TolvaneMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>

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
        std::fprintf(stderr, "usage: velmora-bench FILE OUT [FLOOR_SECONDS]\n");
        return 64;
    }
    const QString file = args.at(1);
    const QString out = args.at(2);
    if (args.size() > 3)
        floorSeconds = args.at(3).toDouble();

    TF_tvMain w({});
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    const long baseKiB = residentKiB("VmHWM");

    const double load = timed([&] {
        if (!w.LoadFromTxtFile(file))
            std::exit(1);
        w.repaint();
    });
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
    report("commit a cell", timed([&] {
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

    const double save = timed([&] { w.SaveToTxtFile(out); });
    report("save", save, true);

    const long peakKiB = residentKiB("VmHWM");
    const double fileMiB = double(QFileInfo(file).size()) / 1024 / 1024;
    std::printf("%-34s %9.1f MiB  %5.2f x file (%.1f MiB; window alone %.1f MiB)\n", "peak resident memory",
                peakKiB / 1024.0, peakKiB / 1024.0 / fileMiB, fileMiB, baseKiB / 1024.0);

    // Replacing the large document by a small one gives the memory back.
    QFile small(out + QStringLiteral(".small.txt"));
    if (!small.open(QIODevice::WriteOnly))
        return 1;
    QFile large(file);
    if (!large.open(QIODevice::ReadOnly))
        return 1;
    // The first three lines of the large file (its byte-order mark included) and its last two,
    // cut at the CR LF between records whatever their length in bytes.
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
        return 1;
    small.write(head.left(headEnd));
    small.write(tail.mid(tailStart + 2));
    small.close();
    if (!w.LoadFromTxtFile(small.fileName()) || w.sg_data->RowCount() != 3)
        return 1;
    w.repaint();
    std::printf("%-34s %9.1f MiB\n", "resident after a small file", residentKiB("VmRSS") / 1024.0);
    small.remove();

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
    return 0;
}
