// Hostile files, failing disks and bounded memory, through the real main window and through
// velmora-cli check: every outcome is one the loader and the saver promise, nothing crashes or
// hangs, and a failed save costs neither the file on disk nor the document in the window.

#include "Messages.h"
#include "RecordFile.h"
#include "RecordWriter.h"
#include "StringGridX.h"
#include "TestSupport.h"
#include "U_TolvaneMain.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

using fixture::bytes;
using fixture::u8;
using fixture::Utf16BEMark;
using fixture::utf16Bytes;
using fixture::Utf16LEMark;
using fixture::Utf8Mark;

namespace {

enum Outcome
{
    Accepted,
    NotAccepted,
    OpenError,
    EncodingError
};

// No input may cost more memory than this, whatever its size: in velmora-cli's peak, and in the
// growth of the test process's peak while the window loads it.
constexpr qint64 MemoryBoundKb = 64 * 1024;
// Nor may the document keep room reserved for far more records than it holds.
constexpr qint64 AddressSpaceBoundKb = 256 * 1024;
constexpr qint64 FourGiB = qint64(4) << 30;
constexpr qint64 LongLine = qint64(200) << 20;
constexpr uid_t Nobody = 65534;

// --- Memory of this process ---------------------------------------------------------------

// A field of /proc/self/status in KiB.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
// The peak resident memory of this process since the last reset, in KiB.
qint64 peakKb()
{
    return statusKb("VmHWM:");
}

// Starts a new peak at the present resident memory.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// --- velmora-cli ----------------------------------------------------------------------------

struct CliRun
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    qint64 peakKb = -1;
};

// Runs velmora-cli; with a scratch folder, under the helper that measures its peak memory, and
// as the user nobody when asked. A run that has not finished after several minutes is killed and
// reported unfinished instead of hanging the test.
CliRun runCli(const QStringList &arguments, const QString &scratch = QString(), bool asNobody = false)
{
    const QString report = scratch + QStringLiteral("/peak-rss");
    QStringList command;
    if (!scratch.isEmpty())
        command << QStringLiteral(VELMORA_PEAKRSS) << report;
    if (asNobody)
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(Nobody)
                << QStringLiteral("--regid=%1").arg(Nobody) << QStringLiteral("--clear-groups");
    command << QStringLiteral(VELMORA_CLI) << arguments;
    QProcess process;
    process.start(command.first(), command.mid(1));
    CliRun run;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (!scratch.isEmpty())
        run.peakKb = fixture::read(report).trimmed().toLongLong();
    return run;
}

// --- The window's document ------------------------------------------------------------------

// The loader's answer: true or false, or the text of the error it raised.
struct LoadAnswer
{
    bool raised = false;
    bool accepted = false;
    QString error;
};

LoadAnswer load(TF_tvMain &w, const QString &path)
{
    LoadAnswer answer;
    try {
        answer.accepted = w.LoadFromTxtFile(path);
    } catch (const VelmoraError &e) {
        answer.raised = true;
        answer.error = e.message();
    }
    return answer;
}

QString openError(const QString &path, const QString &description)
{
    return u8("ファイル %1 は開けません。 %2 ")
        .arg(QDir::cleanPath(QFileInfo(path).absoluteFilePath()), description);
}

// --- Files and file systems -----------------------------------------------------------------

// Writes content, then a hole up to holeTo bytes (when holeTo is larger), then tail.
bool writeSparse(const QString &path, const QByteArray &content, qint64 holeTo, const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    if (holeTo > file.size() && !file.resize(holeTo))
        return false;
    return file.seek(file.size()) && file.write(tail) == tail.size();
}

// Writes content, then a line of `length` letters without any break, then tail.
bool writeLongLine(const QString &path, const QByteArray &content, qint64 length, const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    const QByteArray piece(1 << 20, 'A');
    for (qint64 left = length; left > 0; left -= piece.size()) {
        const qint64 n = std::min<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
    }
    return file.write(tail) == tail.size();
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool mountTmpfs(const QString &dir, const QString &options)
{
    return run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                         options, QStringLiteral("tmpfs"), dir});
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Creates files in folder until the file system refuses one; true when it refused with ENOSPC.
bool useUpInodes(const QString &folder)
{
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/inode-%1").arg(i));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
    return false;
}

// Fills the file system of folder with one file until a write fails with ENOSPC.
bool useUpSpace(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    for (int i = 0; i < (1 << 20) && !full; ++i) {
        if (::write(fd, block.constData(), size_t(block.size())) < 0)
            full = errno == ENOSPC;
    }
    ::close(fd);
    return full;
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Clicks a cell of the grid and types into it, then presses Enter; false when nothing had the
// keyboard focus to type into.
bool typeIntoCell(TStringGridX *grid, int column, int row, const QString &text)
{
    const QModelIndex index = grid->model()->index(row - 1, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    // The click gives the grid the focus at once only when its window is already the active one
    // in the application's eyes; a window activated just before gets it a moment later.
    QTest::qWaitFor([grid] { return focused() == grid || grid->isAncestorOf(focused()); }, 5000);
    for (const QChar c : text) {
        if (!focused())
            return false;
        QTest::keyClick(focused(), char(c.unicode()));
    }
    if (!focused())
        return false;
    QTest::keyClick(focused(), Qt::Key_Return);
    return true;
}

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_serial = 0;
    QString m_startFile;

    // A fresh folder for each test function and data row.
    QString folder()
    {
        const QString path = m_dir.filePath(QString::number(++m_serial));
        QDir().mkpath(path);
        return path;
    }

    // Creates the input of a hostile-table row at path; false when it could not be made.
    static bool makeInput(const QString &kind, const QString &path, const QByteArray &content,
                          const QByteArray &tail)
    {
        const QByteArray name = QFile::encodeName(path);
        if (kind == QLatin1String("bytes"))
            return fixture::write(path, content + tail);
        if (kind == QLatin1String("4 GiB"))
            return writeSparse(path, content, FourGiB, tail);
        if (kind == QLatin1String("200 MiB line"))
            return writeLongLine(path, content, LongLine, tail);
        if (kind == QLatin1String("folder"))
            return QDir().mkdir(path);
        if (kind == QLatin1String("dangling link"))
            return QFile::link(path + QStringLiteral(".gone"), path);
        if (kind == QLatin1String("FIFO"))
            return ::mkfifo(name.constData(), 0644) == 0;
        if (kind == QLatin1String("unreadable"))
            return fixture::write(path, content) && ::chmod(name.constData(), 0) == 0;
        return kind == QLatin1String("device");
    }

  private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(m_dir.isValid());
        // Other users may pass through the folders; each file's own mode decides who reads it.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                        QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                        QFileDevice::ExeGroup));
        m_startFile = folder() + QStringLiteral("/start.txt");
        QVERIFY(fixture::write(m_startFile, fixture::cp932Lines(fixture::lines(2))));
        QVERIFY2(resetPeak() && peakKb() > 0, "the peak resident memory cannot be measured here");
    }

    // --- Hostile inputs ---------------------------------------------------------------------

    void hostileInputs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content"); // the file, or what stands before the big part
        QTest::addColumn<QByteArray>("tail");    // what stands behind the big part
        QTest::addColumn<int>("outcome");
        // Accepted and not accepted: velmora-cli check's report. Open error: the system's
        // description of the error.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("records"); // accepted: the records the window shows

        const QStringList four = fixture::lines(1);
        const QByteArray file = fixture::cp932Lines(four);
        const QString crlf = u8("\r\n");
        const QString h = four.at(0), d = four.at(1), t = four.at(2), e = four.at(3);
        const QString asIs = QStringLiteral("bytes"); // the file holds content and tail
        const QStringList noRecords;

        // Random bytes: once without any break or NUL (a single line), once with every byte value.
        QRandomGenerator random(8);
        QByteArray junkLine(64 << 10, Qt::Uninitialized);
        QByteArray junk(64 << 10, Qt::Uninitialized);
        for (qsizetype i = 0; i < junk.size(); ++i) {
            char b;
            do
                b = char(random.bounded(256));
            while (b == '\0' || b == '\n' || b == '\r');
            junkLine[i] = b;
            junk[i] = char(random.bounded(256));
        }
        junkLine[0] = junk[0] = 'J'; // no byte-order mark
        // The report for the junk comes from the pure steps, which have tests of their own.
        QString junkText, junkError;
        QVERIFY(DecodeRecordText(junk, &junkText, &junkError));
        const Acceptance junkAcceptance = AcceptRecordLines(SplitRecordLines(junkText));
        QVERIFY(!junkAcceptance.accepted && junkAcceptance.badLine >= 0);

        QTest::newRow("binary junk without breaks") << asIs << junkLine << QByteArray() << int(NotAccepted)
                                                    << u8("not accepted: 1 lines") << noRecords;
        QTest::newRow("binary junk") << asIs << junk << QByteArray() << int(NotAccepted)
                                     << u8("not accepted: line %1 has %2 characters")
                                            .arg(junkAcceptance.badLine + 1)
                                            .arg(junkAcceptance.badLength)
                                     << noRecords;

        // A lead byte with nothing behind it stands for one substitute character.
        QTest::newRow("lone lead byte behind the end record")
            << asIs << file << bytes({0x82}) << int(NotAccepted)
            << u8("not accepted: line 4 has 121 characters") << noRecords;
        QTest::newRow("lone lead byte ends a 119-character end record")
            << asIs << fixture::cp932Lines({h, d, t, e.left(119)}) << bytes({0x82}) << int(Accepted)
            << u8("accepted: 1 data records") << QStringList{h, d, t, e.left(119) + QChar(cp932::Substitute)};

        // UTF-16: units taken two by two as they are, an odd last byte ignored.
        QTest::newRow("UTF-16LE with an odd last byte")
            << asIs << Utf16LEMark + utf16Bytes(four.join(crlf), true) << QByteArray("A") << int(Accepted)
            << u8("accepted: 1 data records") << four;
        QTest::newRow("UTF-16BE with an odd last byte")
            << asIs << Utf16BEMark + utf16Bytes(four.join(crlf), false) << QByteArray("A") << int(Accepted)
            << u8("accepted: 1 data records") << four;
        QTest::newRow("UTF-16LE mark and one byte")
            << asIs << Utf16LEMark << QByteArray("A") << int(NotAccepted) << u8("not accepted: 0 lines")
            << noRecords;
        const QString high = d.left(119) + QChar(0xD800);
        const QString low = d.left(119) + QChar(0xDC00);
        const QString reversed = d.left(118) + QChar(0xDC00) + QChar(0xD800);
        QTest::newRow("UTF-16 lone high surrogate")
            << asIs << Utf16LEMark + utf16Bytes(QStringList{h, high, t, e}.join(crlf), true) << QByteArray()
            << int(Accepted) << u8("accepted: 1 data records") << QStringList{h, high, t, e};
        QTest::newRow("UTF-16 lone low surrogate")
            << asIs << Utf16BEMark + utf16Bytes(QStringList{h, low, t, e}.join(crlf), false) << QByteArray()
            << int(Accepted) << u8("accepted: 1 data records") << QStringList{h, low, t, e};
        QTest::newRow("UTF-16 surrogates in the wrong order")
            << asIs << Utf16LEMark + utf16Bytes(QStringList{h, reversed, t, e}.join(crlf), true)
            << QByteArray() << int(Accepted) << u8("accepted: 1 data records")
            << QStringList{h, reversed, t, e};

        // Surrogates encoded on their own after a UTF-8 mark are malformed, wherever they stand.
        const QByteArray utf8File = Utf8Mark + four.join(crlf).toUtf8();
        const QByteArray middle = d.toUtf8();
        auto insideData = [&](const QByteArray &junkBytes) {
            return QByteArray(utf8File).replace(middle, middle.left(60) + junkBytes + middle.mid(60));
        };
        QTest::newRow("UTF-8 encoded high surrogate")
            << asIs << insideData(bytes({0xED, 0xA0, 0x80})) << QByteArray() << int(EncodingError)
            << QString() << noRecords;
        QTest::newRow("UTF-8 encoded low surrogate")
            << asIs << insideData(bytes({0xED, 0xB0, 0x80})) << QByteArray() << int(EncodingError)
            << QString() << noRecords;
        QTest::newRow("UTF-8 surrogate pair encoded half by half (CESU-8)")
            << asIs << utf8File << bytes({0x0D, 0x0A, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})
            << int(EncodingError) << QString() << noRecords;
        QTest::newRow("UTF-8 sequence cut by a NUL")
            << asIs << insideData(bytes({0xE3, 0x00, 0x81})) << QByteArray() << int(EncodingError)
            << QString() << noRecords;

        // Byte-order marks and nothing else.
        QTest::newRow("UTF-8 mark only") << asIs << Utf8Mark << QByteArray() << int(NotAccepted)
                                         << u8("not accepted: 0 lines") << noRecords;
        QTest::newRow("UTF-16LE mark only") << asIs << Utf16LEMark << QByteArray() << int(NotAccepted)
                                            << u8("not accepted: 0 lines") << noRecords;
        QTest::newRow("UTF-16BE mark only") << asIs << Utf16BEMark << QByteArray() << int(NotAccepted)
                                            << u8("not accepted: 0 lines") << noRecords;

        // The end-of-file byte 0x1A is an ordinary character.
        QTest::newRow("0x1A after the final break")
            << asIs << file << QByteArray("\r\n\x1A") << int(NotAccepted)
            << u8("not accepted: line 5 has 1 characters") << noRecords;
        QTest::newRow("0x1A right behind the end record")
            << asIs << file << QByteArray("\x1A") << int(NotAccepted)
            << u8("not accepted: line 4 has 121 characters") << noRecords;
        const QString withEof = d.left(60) + QChar(0x1A) + d.mid(61);
        QTest::newRow("0x1A inside a record")
            << asIs << fixture::cp932Lines({h, withEof, t, e}) << QByteArray() << int(Accepted)
            << u8("accepted: 1 data records") << QStringList{h, withEof, t, e};

        QTest::newRow("line of 119 characters")
            << asIs << fixture::cp932Lines({h, d.left(119), t, e}) << QByteArray() << int(NotAccepted)
            << u8("not accepted: line 2 has 119 characters") << noRecords;
        QTest::newRow("line of 121 characters")
            << asIs << fixture::cp932Lines({h, d + u8("0"), t, e}) << QByteArray() << int(NotAccepted)
            << u8("not accepted: line 2 has 121 characters") << noRecords;

        QByteArray emptyLines;
        for (int i = 0; i < 1000000; ++i)
            emptyLines += "\r\n";
        QTest::newRow("10^6 empty lines") << asIs << emptyLines << QByteArray() << int(NotAccepted)
                                          << u8("not accepted: line 1 has 0 characters") << noRecords;
        QTest::newRow("a record file, then 10^6 empty lines")
            << asIs << file << emptyLines << int(NotAccepted) << u8("not accepted: line 5 has 0 characters")
            << noRecords;

        // Big files, made in the row's folder: a line of 200 MiB, sparse files of 4 GiB.
        QTest::newRow("200 MiB single line") << u8("200 MiB line") << QByteArray() << QByteArray()
                                             << int(NotAccepted) << u8("not accepted: 1 lines") << noRecords;
        QTest::newRow("a record file, then a 200 MiB line")
            << u8("200 MiB line") << file + "\r\n"
            << QByteArray("\r\n") << int(NotAccepted)
            << u8("not accepted: line 5 has %1 characters").arg(LongLine) << noRecords;
        QTest::newRow("200 MiB line after a UTF-8 mark")
            << u8("200 MiB line") << Utf8Mark << QByteArray("\r\n") + four.join(crlf).toUtf8()
            << int(NotAccepted) << u8("not accepted: line 1 has %1 characters").arg(LongLine) << noRecords;
        QTest::newRow("4 GiB of NULs") << u8("4 GiB") << QByteArray() << QByteArray() << int(NotAccepted)
                                       << u8("not accepted: 0 lines") << noRecords;
        QTest::newRow("a record file, then NULs up to 4 GiB")
            << u8("4 GiB") << file + "\r\n"
            << QByteArray() << int(Accepted) << u8("accepted: 1 data records") << four;
        QTest::newRow("UTF-8 mark, a record file, then NULs up to 4 GiB")
            << u8("4 GiB") << utf8File + "\r\n"
            << QByteArray() << int(Accepted) << u8("accepted: 1 data records") << four;
        // After a UTF-8 mark every byte is checked, also 4 GiB behind the text's end.
        QTest::newRow("UTF-8 mark, NULs up to 4 GiB, a malformed last byte")
            << u8("4 GiB") << utf8File + "\r\n"
            << bytes({0x80}) << int(EncodingError) << QString() << noRecords;

        // What cannot be opened as a regular file gives the open error at once.
        QTest::newRow("a folder") << u8("folder") << QByteArray() << QByteArray() << int(OpenError)
                                  << u8("アクセスが拒否されました") << noRecords;
        QTest::newRow("a dangling link")
            << u8("dangling link") << QByteArray() << QByteArray() << int(OpenError)
            << u8("指定されたファイルが見つかりません") << noRecords;
        QTest::newRow("a FIFO without a writer")
            << u8("FIFO") << QByteArray() << QByteArray() << int(OpenError) << u8("アクセスが拒否されました")
            << noRecords;
        QTest::newRow("the device /dev/zero")
            << u8("device") << QByteArray("/dev/zero") << QByteArray() << int(OpenError)
            << u8("アクセスが拒否されました") << noRecords;
        QTest::newRow("the device /dev/null")
            << u8("device") << QByteArray("/dev/null") << QByteArray() << int(OpenError)
            << u8("アクセスが拒否されました") << noRecords;
        // Mode 000: read by the user nobody (velmora-cli through setpriv, the window with nobody's
        // file-system identity). Root itself reads every file whatever its mode.
        QTest::newRow("a file without read permission")
            << u8("unreadable") << file << QByteArray() << int(OpenError) << u8("アクセスが拒否されました")
            << noRecords;
    }

    void hostileInputs()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, tail);
        QFETCH(int, outcome);
        QFETCH(QString, expected);
        QFETCH(QStringList, records);

        const QString dir = folder();
        // The big inputs go as soon as their row is done.
        auto removeInput = qScopeGuard([dir] { QDir(dir).removeRecursively(); });
        QString path = dir + u8("/口座振替.txt");
        if (kind == QLatin1String("device"))
            path = QString::fromLatin1(content);
        QVERIFY(makeInput(kind, path, content, tail));
        const bool asNobody = kind == QLatin1String("unreadable");
        if (asNobody) {
            // The test can only stand for a user without read permission where it can take
            // another user's identity; a readable copy checks that nobody can run the tool.
            const QString readable = dir + QStringLiteral("/readable.txt");
            QVERIFY(fixture::write(readable, content));
            const CliRun control = runCli({QStringLiteral("check"), readable}, dir, true);
            if (control.exitCode != 0)
                QSKIP(qPrintable(
                    QStringLiteral("velmora-cli cannot be run as nobody here: %1").arg(control.err)));
        }

        // velmora-cli check: report, exit code, memory.
        const CliRun cli = runCli({QStringLiteral("check"), path}, dir, asNobody);
        QVERIFY2(cli.finished, "velmora-cli check did not finish");
        switch (outcome) {
        case Accepted:
        case NotAccepted:
            QCOMPARE(cli.err, QString());
            QCOMPARE(cli.out, expected + QLatin1Char('\n'));
            QCOMPARE(cli.exitCode, outcome == Accepted ? 0 : 1);
            break;
        case OpenError:
            QCOMPARE(cli.out, QString());
            QCOMPARE(cli.err, openError(path, expected) + QLatin1Char('\n'));
            QCOMPARE(cli.exitCode, 2);
            break;
        case EncodingError:
            QCOMPARE(cli.out, QString());
            QCOMPARE(cli.err, EncodingErrorText() + QLatin1Char('\n'));
            QCOMPARE(cli.exitCode, 2);
            break;
        }
        QVERIFY2(cli.peakKb > 0 && cli.peakKb < MemoryBoundKb,
                 qPrintable(QStringLiteral("velmora-cli check used %1 KiB").arg(cli.peakKb)));

        // The window's loader, over a document that was loaded before.
        TF_tvMain w({});
        QVERIFY(w.LoadFromTxtFile(m_startFile));
        w.isChanged = true;
        const DocumentState before = stateOf(w);
        QVERIFY(resetPeak());
        const qint64 start = peakKb();
        const qint64 virtualStart = statusKb("VmSize:");
        LoadAnswer answer;
        if (asNobody) {
            ::setfsuid(Nobody);
            auto restore = qScopeGuard([] { ::setfsuid(0); });
            if (::setfsuid(uid_t(-1)) != Nobody)
                QSKIP("this process cannot take the file-system identity of nobody");
            answer = load(w, path);
        } else {
            answer = load(w, path);
        }
        const qint64 grown = peakKb() - start;
        QVERIFY2(grown < MemoryBoundKb, qPrintable(QStringLiteral("loading took %1 KiB more").arg(grown)));
        const qint64 kept = statusKb("VmSize:") - virtualStart;
        QVERIFY2(kept < AddressSpaceBoundKb,
                 qPrintable(QStringLiteral("the window keeps %1 KiB more address space").arg(kept)));
        DocumentState after = before;
        switch (outcome) {
        case Accepted:
            QVERIFY(!answer.raised);
            QVERIFY(answer.accepted);
            after.records = records;
            after.openfilename = path;
            break;
        case NotAccepted:
            QVERIFY(!answer.raised);
            QVERIFY(!answer.accepted);
            break;
        case OpenError:
            QVERIFY(answer.raised);
            QCOMPARE(answer.error, openError(path, expected));
            break;
        case EncodingError:
            QVERIFY(answer.raised);
            QCOMPARE(answer.error, EncodingErrorText());
            break;
        }
        QCOMPARE(stateOf(w), after);
    }

    // Root is not stopped by a file's mode: a record file with mode 000 is read all the same.
    void unreadableFileAsRoot()
    {
        if (::geteuid() != 0)
            QSKIP("runs as root only");
        const QString path = folder() + QStringLiteral("/mode-000.txt");
        QVERIFY(makeInput(QStringLiteral("unreadable"), path, fixture::cp932Lines(fixture::lines(1)), {}));
        const CliRun cli = runCli({QStringLiteral("check"), path});
        QCOMPARE(cli.out, u8("accepted: 1 data records\n"));
        TF_tvMain w({});
        QVERIFY(w.LoadFromTxtFile(path));
        QCOMPARE(recordsOf(w), fixture::lines(1));
    }

    // A NUL ends the text wherever it stands: inserted at every position of a small record file
    // (between characters, in each encoding) it cuts the file there.
    void nulAtEveryPosition_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("throughCli");
        QTest::newRow("code page 932") << QStringLiteral("cp932") << true;
        QTest::newRow("UTF-8 with mark") << QStringLiteral("utf8") << false;
        QTest::newRow("UTF-16LE") << QStringLiteral("utf16le") << false;
    }

    void nulAtEveryPosition()
    {
        QFETCH(QString, encoding);
        QFETCH(bool, throughCli);
        const QStringList four = fixture::lines(1);
        const QString text = four.join(u8("\r\n")) + u8("\r\n");
        QCOMPARE(text.size(), 4 * (RecordLength + 2));
        auto encoded = [&](const QString &t) {
            if (encoding == QLatin1String("utf8"))
                return Utf8Mark + t.toUtf8();
            if (encoding == QLatin1String("utf16le"))
                return Utf16LEMark + utf16Bytes(t, true);
            return cp932::encode(t);
        };
        const QString dir = folder();
        const QString path = dir + QStringLiteral("/nul.txt");
        TF_tvMain w({});
        for (qsizetype p = 0; p <= text.size(); ++p) {
            QVERIFY(fixture::write(path, encoded(text.left(p) + QChar(0) + text.mid(p))));
            // Line i of the text is cut at o characters; a cut in its break leaves it whole.
            const qsizetype i = p / (RecordLength + 2);
            const qsizetype o = p % (RecordLength + 2);
            const qsizetype lines = o == 0 ? i : i + 1;
            const bool accepted = p >= 3 * (RecordLength + 2) + RecordLength;
            const QString report = accepted    ? u8("accepted: 1 data records\n")
                                   : lines < 4 ? u8("not accepted: %1 lines\n").arg(lines)
                                               : u8("not accepted: line 4 has %1 characters\n").arg(o);
            if (throughCli) {
                const CliRun cli = runCli({QStringLiteral("check"), path});
                QVERIFY2(cli.out == report, qPrintable(QStringLiteral("NUL at %1: %2").arg(p).arg(cli.out)));
                QCOMPARE(cli.exitCode, accepted ? 0 : 1);
            }
            const DocumentState before = stateOf(w);
            const LoadAnswer answer = load(w, path);
            QVERIFY2(!answer.raised && answer.accepted == accepted,
                     qPrintable(QStringLiteral("NUL at %1").arg(p)));
            if (accepted)
                QCOMPARE(recordsOf(w), four);
            else
                QCOMPARE(stateOf(w), before);
        }
    }

    // --- Failing saves --------------------------------------------------------------------------

    // The save fails at each of its steps. The old file stays byte for byte, no stray file is
    // left, the error box shows the system's text, and the document keeps every edit and its
    // changed mark; once the cause is gone, the same document saves.
    // A file with a second name is rewritten in place (a new file would split the two names);
    // any other by a new file renamed over it.
    void failingSave_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<QString>("message");
        const QString denied = u8("ファイルへのアクセスが拒否されました.");
        const QString full = u8("I/O エラー 112.");
        const QString tooLarge = u8("I/O エラー %1.").arg(EFBIG);
        QTest::newRow("target is read-only") << QStringLiteral("read-only") << false << denied;
        QTest::newRow("file system turned read-only") << QStringLiteral("read-only-fs") << false << denied;
        QTest::newRow("temporary file cannot be created (no free inode)")
            << QStringLiteral("no-inodes") << false << full;
        QTest::newRow("file size limit") << QStringLiteral("size-limit") << false << tooLarge;
        QTest::newRow("disk full") << QStringLiteral("disk-full") << false << full;
        QTest::newRow("the rename fails (target is a mount point)")
            << QStringLiteral("mount-point") << false << u8("I/O エラー 32.");
        QTest::newRow("the folder vanished")
            << QStringLiteral("folder-gone") << false << u8("ファイル名が無効です.");
        QTest::newRow("in place: target is read-only") << QStringLiteral("read-only") << true << denied;
        QTest::newRow("in place: file system turned read-only")
            << QStringLiteral("read-only-fs") << true << denied;
        QTest::newRow("in place: file size limit") << QStringLiteral("size-limit") << true << tooLarge;
        // The new bytes need one more page than the old file holds.
        QTest::newRow("in place: disk full") << QStringLiteral("disk-full") << true << full;
    }

    void failingSave()
    {
        QFETCH(QString, cause);
        QFETCH(bool, hardLink);
        QFETCH(QString, message);
        const QString docs = folder() + QStringLiteral("/docs");
        QVERIFY(QDir().mkpath(docs));
        const QString target = docs + QStringLiteral("/furikae.txt");
        const QString otherName = docs + QStringLiteral("/hikae.txt");
        // 33 records fill all but 72 bytes of a 4 KiB page; one more record needs a second page.
        constexpr int DataRecords = 30;
        const QByteArray old = fixture::cp932Lines(fixture::lines(DataRecords));
        QCOMPARE(old.size(), 4024);

        QString mountOptions;
        if (cause == QLatin1String("read-only-fs"))
            mountOptions = QStringLiteral("size=1m");
        else if (cause == QLatin1String("no-inodes"))
            mountOptions = QStringLiteral("size=1m,nr_inodes=8");
        else if (cause == QLatin1String("disk-full"))
            mountOptions = QStringLiteral("size=64k");
        if (!mountOptions.isEmpty() && !mountTmpfs(docs, mountOptions))
            QSKIP("mounting a small tmpfs is not permitted here");
        bool bound = false;
        struct rlimit fileSize = {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &fileSize) == 0);
        auto cleanup = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            std::signal(SIGXFSZ, SIG_DFL);
            if (bound)
                run(QStringLiteral("umount"), {target});
            if (!mountOptions.isEmpty())
                run(QStringLiteral("umount"), {docs});
        });
        QVERIFY(fixture::write(target, old));
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(otherName).constData()),
                     0);

        // Open the file, append a data record and type an amount into the first one.
        TF_tvMain w({});
        QVERIFY(showActive(w));
        {
            auto dialog = answerFileDialog(target);
            clickToolButton(w, w.A_Open);
            QVERIFY(dialog->shown);
        }
        QCOMPARE(recordsOf(w), fixture::lines(DataRecords));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        clickToolButton(w, w.A_AddRow);
        QVERIFY(typeIntoCell(w.sg_data, 9, 1, QStringLiteral("777")));
        const DocumentState edited = stateOf(w);
        QVERIFY(edited.changed);
        QCOMPARE(edited.records.size(), DataRecords + 4);
        QVERIFY(edited.records.at(1) != fixture::lines(DataRecords).at(1));
        const QByteArray newBytes = fixture::cp932Lines(edited.records);

        // The cause, set up after the file was opened.
        if (cause == QLatin1String("read-only")) {
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        } else if (cause == QLatin1String("read-only-fs")) {
            if (!run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), docs}))
                QSKIP("remounting read-only is not permitted here");
        } else if (cause == QLatin1String("no-inodes")) {
            QVERIFY(useUpInodes(docs));
        } else if (cause == QLatin1String("size-limit")) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = fileSize;
            limit.rlim_cur = rlim_t(old.size() + 60);
            QVERIFY(newBytes.size() > qsizetype(limit.rlim_cur));
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        } else if (cause == QLatin1String("disk-full")) {
            QVERIFY(useUpSpace(docs));
        } else if (cause == QLatin1String("mount-point")) {
            bound = run(QStringLiteral("mount"), {QStringLiteral("--bind"), target, target});
            if (!bound)
                QSKIP("bind mounts are not permitted here");
        } else if (cause == QLatin1String("folder-gone")) {
            QVERIFY(QDir(docs).removeRecursively());
        }
        const QStringList listing = entries(docs);

        {
            auto box = answerBox(QMessageBox::Ok);
            clickToolButton(w, w.A_Save);
            QVERIFY(box->shown);
            QCOMPARE(box->title, QStringLiteral("Velmora"));
            QCOMPARE(box->icon, QMessageBox::Critical);
            QCOMPARE(box->text, message);
        }
        QCOMPARE(stateOf(w), edited);
        QCOMPARE(entries(docs), listing);
        if (cause != QLatin1String("folder-gone"))
            QCOMPARE(fixture::read(target), old);
        if (hardLink)
            QCOMPARE(fixture::read(otherName), old);

        // Without the cause the same document saves, every edit in it.
        if (cause == QLatin1String("read-only")) {
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        } else if (cause == QLatin1String("read-only-fs")) {
            QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,rw"), docs}));
        } else if (cause == QLatin1String("no-inodes")) {
            for (const QString &name : listing) {
                if (name.startsWith(QLatin1String("inode-")))
                    QVERIFY(QFile::remove(docs + QLatin1Char('/') + name));
            }
        } else if (cause == QLatin1String("size-limit")) {
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &fileSize), 0);
        } else if (cause == QLatin1String("disk-full")) {
            QVERIFY(QFile::remove(docs + QStringLiteral("/filler")));
        } else if (cause == QLatin1String("mount-point")) {
            QVERIFY(run(QStringLiteral("umount"), {target}));
            bound = false;
        } else if (cause == QLatin1String("folder-gone")) {
            QVERIFY(QDir().mkpath(docs));
        }
        clickToolButton(w, w.A_Save);
        QCOMPARE(fixture::read(target), newBytes);
        if (hardLink)
            QCOMPARE(fixture::read(otherName), newBytes);
        QVERIFY(!w.isChanged);
        QCOMPARE(w.statusText(), target + u8(" ファイルを保存しました"));
    }
};

QTEST_MAIN(TestReliability)
#include "tst_reliability.moc"
