// Saving keeps the file what it was: the same file under every name and link, with its owner,
// group, mode, access control list and extended attributes; and a save tells what it wrote that
// a bank does not take. The conditions are real: links, other users' files, folders a user cannot
// write, ACL entries and attributes set with setfacl and setfattr.

#include "Cp932.h"
#include "RecordFile.h"
#include "RecordFixtures.h"
#include "RecordLayout.h"
#include "RecordStore.h"
#include "RecordWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

using fixture::cp932Lines;
using fixture::recordLine;
using fixture::recordLines;
using fixture::u8;

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

RecordStore storeOf(const RecordLayout &layout, const QStringList &lines)
{
    RecordStore store(layout.lengths);
    for (const QString &line : lines)
        store.appendRecord(line);
    return store;
}

// Saves the lines (header, data records, trailer, end) as the editor's save does.
bool save(const QString &path, const QStringList &lines, QString *error, SaveCounts *counts = nullptr)
{
    return WriteRecordFile(path, storeOf(headerLayout(), {lines.first()}),
                           storeOf(dataLayout(), lines.mid(1, lines.size() - 3)),
                           storeOf(trailerLayout(), {lines.at(lines.size() - 2)}),
                           storeOf(endLayout(), {lines.last()}), error, counts);
}

struct Tool
{
    bool ok = false;
    QString out;
};

Tool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Tool tool;
    tool.ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
              process.exitCode() == 0;
    tool.out = QString::fromUtf8(process.readAllStandardOutput()) +
               QString::fromUtf8(process.readAllStandardError());
    return tool;
}

bool tool(const QString &program, const QStringList &arguments)
{
    return runTool(program, arguments).ok;
}

// What makes a file itself, as stat, getfacl and getfattr see it.
struct Identity
{
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    QString acl;        // getfacl, without its header
    QString attributes; // getfattr of every name space, ACLs included
};

Identity identityOf(const QString &path)
{
    Identity identity;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return identity;
    identity.inode = st.st_ino;
    identity.links = st.st_nlink;
    identity.owner = st.st_uid;
    identity.group = st.st_gid;
    identity.mode = st.st_mode & 07777;
    identity.acl = runTool(QStringLiteral("getfacl"),
                           {QStringLiteral("--omit-header"), QStringLiteral("--absolute-names"), path})
                       .out;
    // The first line names the file.
    const QString dump =
        runTool(QStringLiteral("getfattr"), {QStringLiteral("--absolute-names"), QStringLiteral("-d"),
                                             QStringLiteral("-m"), QStringLiteral("-"), path})
            .out;
    identity.attributes = dump.mid(dump.indexOf(QLatin1Char('\n')) + 1);
    return identity;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool setOwner(const QString &path, uid_t owner, gid_t group)
{
    return ::chown(QFile::encodeName(path).constData(), owner, group) == 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TestRecordWriter : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_serial = 0;
    bool m_keepsAttributes = false;

    // Other users' files and folders can only be made by root.
    static bool asRoot() { return ::geteuid() == 0; }

    QString folder()
    {
        const QString path = m_dir->filePath(QString::number(++m_serial));
        QDir().mkpath(path);
        return path;
    }

  private slots:
    void initTestCase()
    {
        // The folders must keep ACLs and user attributes; a temporary folder on a file system
        // without them (tmpfs before Linux 6.6) gives way to one in the build tree.
        for (const QString &base : {QDir::tempPath(), QCoreApplication::applicationDirPath()}) {
            m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_recordwriter-XXXXXX"));
            QVERIFY(m_dir->isValid());
            const QString probe = m_dir->filePath(QStringLiteral("probe"));
            QVERIFY(fixture::write(probe, "x"));
            if (tool(QStringLiteral("setfattr"), {QStringLiteral("-n"), QStringLiteral("user.probe"),
                                                  QStringLiteral("-v"), QStringLiteral("1"), probe}) &&
                tool(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:nobody:r"), probe}))
                break;
        }
        const QString probe = m_dir->filePath(QStringLiteral("probe"));
        m_keepsAttributes = identityOf(probe).attributes.contains(QLatin1String("user.probe"));
        QVERIFY(QFile::remove(probe));
        // The user nobody passes through the folders; each one's own mode decides the rest.
        QVERIFY(setMode(m_dir->path(), 0755));
    }

    // The file at the path before and after a save: same content under every name, same owner,
    // group, mode, ACL and attributes; same inode where another name needs it.
    void keepsTheFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("sameInode");
        QTest::newRow("a file of nobody:nogroup, mode 640, saved by root") << u8("nobody") << false;
        QTest::newRow("an ACL entry") << u8("acl") << false;
        QTest::newRow("a user extended attribute") << u8("xattr") << false;
        QTest::newRow("a folder with a default ACL, a file without one") << u8("default-acl") << false;
        QTest::newRow("a set-group-ID folder of another group") << u8("setgid-folder") << false;
        QTest::newRow("a hard link") << u8("hard-link") << true;
        QTest::newRow("a hard link, with an ACL entry and an attribute") << u8("hard-link-acl") << true;
        QTest::newRow("a symbolic link") << u8("symlink") << false;
        QTest::newRow("a chain of relative symbolic links") << u8("symlink-chain") << false;
        QTest::newRow("a symbolic link to a file not there yet") << u8("dangling") << false;
    }

    void keepsTheFile()
    {
        QFETCH(QString, setup);
        QFETCH(bool, sameInode);
        if (!asRoot())
            QSKIP("other users' files need root to be made");
        if (!m_keepsAttributes)
            QSKIP("neither the temporary folder nor the build tree keeps ACLs and user attributes");
        const QString dir = folder();
        const QString file = dir + u8("/口座振替.txt");
        QString path = file; // what the user saves to
        QString otherName;   // another name of the same file
        const QByteArray old = cp932Lines(recordLines(1));
        auto set = [&](const QStringList &arguments) { return tool(arguments.first(), arguments.mid(1)); };

        if (setup != QLatin1String("dangling"))
            QVERIFY(fixture::write(file, old));
        if (setup == QLatin1String("default-acl")) {
            // New files in the folder get an entry for nobody; the saved file had none.
            QVERIFY(set({u8("setfacl"), u8("-d"), u8("-m"), u8("u:nobody:rw"), dir}));
        } else if (setup == QLatin1String("nobody")) {
            QVERIFY(setOwner(file, Nobody, NoGroup));
            QVERIFY(setMode(file, 0640));
        } else if (setup == QLatin1String("acl")) {
            QVERIFY(set({u8("setfacl"), u8("-m"), u8("u:nobody:rw,g:nogroup:r"), file}));
        } else if (setup == QLatin1String("xattr")) {
            QVERIFY(set({u8("setfattr"), u8("-n"), u8("user.velmora.batch"), u8("-v"), u8("0412"), file}));
        } else if (setup == QLatin1String("setgid-folder")) {
            QVERIFY(setOwner(dir, 0, NoGroup));
            QVERIFY(setMode(dir, 02775));
        } else if (setup.startsWith(QLatin1String("hard-link"))) {
            otherName = dir + u8("/控え.txt");
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(otherName).constData()) ==
                    0);
            if (setup == QLatin1String("hard-link-acl")) {
                QVERIFY(set({u8("setfacl"), u8("-m"), u8("u:nobody:rw"), file}));
                QVERIFY(
                    set({u8("setfattr"), u8("-n"), u8("user.velmora.batch"), u8("-v"), u8("0412"), file}));
            }
        } else if (setup == QLatin1String("symlink")) {
            path = dir + u8("/link.txt");
            QVERIFY(QFile::link(file, path));
        } else if (setup == QLatin1String("symlink-chain")) {
            QVERIFY(QDir(dir).mkdir(u8("links")));
            path = dir + u8("/links/first.txt");
            QVERIFY(::symlink("second.txt", QFile::encodeName(path).constData()) == 0);
            QVERIFY(::symlink(QFile::encodeName(u8("../口座振替.txt")).constData(),
                              QFile::encodeName(dir + u8("/links/second.txt")).constData()) == 0);
        } else if (setup == QLatin1String("dangling")) {
            path = dir + u8("/link.txt");
            QVERIFY(QFile::link(file, path));
        }
        const Identity before = identityOf(file);
        QStringList listing = entries(dir);
        if (setup == QLatin1String("dangling"))
            listing.append(u8("口座振替.txt"));
        listing.sort();

        const QStringList lines = recordLines(2);
        QString error;
        QVERIFY2(save(path, lines, &error), qPrintable(error));

        QCOMPARE(fixture::read(file), cp932Lines(lines));
        QStringList listed = entries(dir);
        listed.sort();
        QCOMPARE(listed, listing);
        const Identity after = identityOf(file);
        if (setup == QLatin1String("dangling")) {
            // Made as any new file: the process's owner, group and mode.
            QCOMPARE(after.owner, ::geteuid());
        } else {
            QCOMPARE(after.owner, before.owner);
            QCOMPARE(after.group, before.group);
            QCOMPARE(after.mode, before.mode);
            QCOMPARE(after.acl, before.acl);
            QCOMPARE(after.attributes, before.attributes);
            QCOMPARE(after.links, before.links);
            QCOMPARE(after.inode == before.inode, sameInode);
        }
        if (path != file)
            QVERIFY(QFileInfo(path).isSymLink());
        if (!otherName.isEmpty())
            QCOMPARE(fixture::read(otherName), cp932Lines(lines));
        if (setup == QLatin1String("nobody"))
            QCOMPARE(after.mode, mode_t(0640));
        if (setup == QLatin1String("acl"))
            QVERIFY(after.acl.contains(QLatin1String("user:nobody:rw-")));
        if (setup == QLatin1String("xattr"))
            QVERIFY(after.attributes.contains(QLatin1String("user.velmora.batch=\"0412\"")));
        if (setup == QLatin1String("setgid-folder"))
            QCOMPARE(after.group, gid_t(0));
        if (setup == QLatin1String("default-acl"))
            QVERIFY(!after.acl.contains(QLatin1String("nobody")));
    }

    // The user nobody may write the file but not its folder: the save works, in the same file.
    // And where nobody may write neither, the save is refused and the file stays.
    void userWhoCannotWriteTheFolder_data()
    {
        QTest::addColumn<mode_t>("fileMode");
        QTest::addColumn<bool>("saved");
        QTest::newRow("file writable by nobody") << mode_t(0644) << true;
        QTest::newRow("file read-only for nobody") << mode_t(0444) << false;
    }

    void userWhoCannotWriteTheFolder()
    {
        QFETCH(mode_t, fileMode);
        QFETCH(bool, saved);
        if (!asRoot())
            QSKIP("another user's identity can only be taken by root");
        const QString dir = folder();
        QVERIFY(setMode(dir, 0755)); // root's, closed to nobody
        const QString file = dir + u8("/furikae.txt");
        const QByteArray old = cp932Lines(recordLines(1));
        QVERIFY(fixture::write(file, old));
        QVERIFY(setOwner(file, Nobody, NoGroup));
        QVERIFY(setMode(file, fileMode));
        const Identity before = identityOf(file);
        const QStringList lines = recordLines(3);

        // A child process takes nobody's identity and saves with the library's writer.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(NoGroup) != 0 || ::setuid(Nobody) != 0)
                ::_exit(3);
            QString error;
            if (save(file, lines, &error))
                ::_exit(0);
            if (error == u8("ファイルへのアクセスが拒否されました"))
                ::_exit(1);
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            ::_exit(2);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), saved ? 0 : 1);
        QCOMPARE(fixture::read(file), saved ? cp932Lines(lines) : old);
        const Identity after = identityOf(file);
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.owner, Nobody);
        QCOMPARE(after.group, NoGroup);
        QCOMPARE(after.mode, fileMode);
        QCOMPARE(entries(dir), QStringList{u8("furikae.txt")});
    }

    // A file shorter than before loses its old tail, in place as well as by a new file.
    void shorterFileInPlace()
    {
        const QString dir = folder();
        const QString file = dir + u8("/a.txt");
        const QString other = dir + u8("/b.txt");
        QVERIFY(fixture::write(file, cp932Lines(recordLines(5)) + "\r\n"));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
        QString error;
        QVERIFY2(save(file, recordLines(1), &error), qPrintable(error));
        QCOMPARE(fixture::read(other), cp932Lines(recordLines(1)));
    }

    // A file of several megabytes rewritten in place, where the pieces that did not change stay
    // as they are and the others are written.
    void largeFileInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing changed") << u8("none");
        QTest::newRow("one record changed in the middle") << u8("middle");
        QTest::newRow("the first data record removed") << u8("first");
        QTest::newRow("records appended") << u8("append");
        QTest::newRow("most records removed") << u8("most");
    }

    void largeFileInPlace()
    {
        QFETCH(QString, change);
        const QString dir = folder();
        const QString file = dir + u8("/large.txt");
        const QString other = dir + u8("/large-link.txt");
        QStringList lines = recordLines(30000);
        QVERIFY(fixture::write(file, cp932Lines(lines)));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
        if (change == QLatin1String("middle")) {
            lines[15000] = recordLine(u'2', 7);
        } else if (change == QLatin1String("first")) {
            lines.removeAt(1);
        } else if (change == QLatin1String("append")) {
            for (int i = 0; i < 500; ++i)
                lines.insert(lines.size() - 2, recordLine(u'2', i));
        } else if (change == QLatin1String("most")) {
            lines.remove(2, 29000);
        }
        QString error;
        QVERIFY2(save(file, lines, &error), qPrintable(error));
        QVERIFY(fixture::read(other) == cp932Lines(lines));
    }

    // What a save wrote that a bank does not take, counted from the bytes written.
    void counts_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("oddRecords");
        QTest::addColumn<qint64>("substituted");
        const QString d = recordLine(u'2');
        QTest::newRow("bank characters only") << recordLines(2) << qint64(0) << qint64(0);
        // 亜 is two bytes; ¥ (U+00A5), 〜 (U+301C), − (U+2212), — (U+2014) and é are not in code
        // page 932; an emoji is two UTF-16 units, each written as "?".
        QTest::newRow("a full-width character")
            << QStringList{recordLine(u'1'), d.left(119) + u8("亜"), recordLine(u'8'), recordLine(u'9')}
            << qint64(1) << qint64(0);
        QTest::newRow("characters code page 932 lacks")
            << QStringList{recordLine(u'1'), d.left(115) + u8("¥〜−—é"), recordLine(u'8'), recordLine(u'9')}
            << qint64(0) << qint64(5);
        QTest::newRow("an emoji in the end record")
            << QStringList{recordLine(u'1'), d, recordLine(u'8'), recordLine(u'9').left(118) + u8("😀")}
            << qint64(0) << qint64(2);
        QTest::newRow("both, in two records and in one")
            << QStringList{recordLine(u'1').left(119) + u8("¥"), d.left(118) + u8("亜〜"), d,
                           recordLine(u'8'), recordLine(u'9').left(119) + u8("全")}
            << qint64(2) << qint64(2);
        QTest::newRow("a question mark that stands in the record")
            << QStringList{recordLine(u'1').left(119) + u8("?"), d, recordLine(u'8'), recordLine(u'9')}
            << qint64(0) << qint64(0);
    }

    void counts()
    {
        QFETCH(QStringList, lines);
        QFETCH(qint64, oddRecords);
        QFETCH(qint64, substituted);
        const QString path = folder() + u8("/out.txt");
        QString error;
        SaveCounts counts;
        counts.oddRecords = 99; // every save gives its own counts
        QVERIFY2(save(path, lines, &error, &counts), qPrintable(error));
        QCOMPARE(fixture::read(path), cp932Lines(lines));
        QCOMPARE(counts.oddRecords, oddRecords);
        QCOMPARE(counts.substituted, substituted);
        QCOMPARE(counts.bankClean(), oddRecords == 0 && substituted == 0);
        // The status text's note names both numbers, and is empty for a clean file.
        if (counts.bankClean())
            QCOMPARE(SaveWarningText(counts), QString());
        else
            QCOMPARE(SaveWarningText(counts),
                     u8("（注意: 120 バイトでないレコード %1 件、「?」で保存した文字 %2 文字）")
                         .arg(oddRecords)
                         .arg(substituted));
    }
};

QTEST_GUILESS_MAIN(TestRecordWriter)
#include "tst_recordwriter.moc"
