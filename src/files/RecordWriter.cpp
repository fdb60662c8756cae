#include "RecordWriter.h"

#include "Cp932.h"
#include "HugePages.h"
#include "RecordLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velmora {

namespace {

// Files are written in pieces of this size.
constexpr qsizetype PieceSize = qsizetype(1) << 20;
// Symbolic links followed before a path counts as a loop, as the kernel does.
constexpr int MaxLinkHops = 40;

struct Records
{
    const RecordStore &header;
    const RecordStore &data;
    const RecordStore &trailer;
    const RecordStore &end;
};

// ---------------------------------------------------------------------------------------------
// Records to bytes

// Calls visit(store, row) for each record in file order: header row 0, every data row, trailer
// row 0, end row 0. Stops at the first visit that returns false.
template <typename Visit> bool forEachRecord(const Records &records, Visit visit)
{
    if (records.header.rowCount() > 0 && !visit(records.header, 0))
        return false;
    for (int row = 0; row < records.data.rowCount(); ++row) {
        if (!visit(records.data, row))
            return false;
    }
    if (records.trailer.rowCount() > 0 && !visit(records.trailer, 0))
        return false;
    return records.end.rowCount() == 0 || visit(records.end, 0);
}

// The size of the file the records make, and what in it a bank does not take. A row held as
// single bytes is RecordLength bytes without a "?"; only the other rows are encoded to see.
qint64 measureRecords(const Records &records, SaveCounts *counts)
{
    qint64 size = 0;
    qint64 count = 0;
    QByteArray scratch;
    forEachRecord(records, [&](const RecordStore &store, int row) {
        qsizetype length = store.recordLength();
        if (!store.isCompactRow(row)) {
            scratch.resize(0);
            counts->substituted += cp932::encodeAppend(store.recordText(row), scratch);
            length = scratch.size();
        }
        if (length != RecordLength)
            ++counts->oddRecords;
        size += length;
        ++count;
        return true;
    });
    return count > 0 ? size + 2 * (count - 1) : 0;
}

// Encodes the records into buffer, CR LF between them. Whenever the buffer holds flushAt bytes,
// and at the end, calls write(buffer) and empties it. Stops at the first failed write.
template <typename Write>
bool emitRecords(const Records &records, QByteArray &buffer, qsizetype flushAt, Write write)
{
    bool first = true;
    const bool all = forEachRecord(records, [&](const RecordStore &store, int row) {
        if (!first)
            buffer.append("\r\n", 2);
        first = false;
        store.appendEncodedRecord(row, buffer);
        if (buffer.size() < flushAt)
            return true;
        const bool ok = write(buffer);
        buffer.resize(0);
        return ok;
    });
    return all && (buffer.isEmpty() || write(buffer));
}

bool writeAll(int fd, const char *p, qsizetype n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, p, size_t(n));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += done;
        n -= done;
    }
    return true;
}

bool writeAllAt(int fd, const char *p, qsizetype n, qint64 offset)
{
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, p, size_t(n), off_t(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += done;
        n -= done;
        offset += done;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The file a path names

struct Target
{
    QByteArray name; // the file itself, after symbolic links, in the file system's encoding
    QString folder;
    bool exists = false;
    struct stat st = {};
};

// Follows symbolic links from path to the file they end at, which need not exist yet: a link
// stays a link and the file it names gets the bytes. Returns 0 or the errno of the failure.
int resolveTarget(const QString &path, Target *target)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        target->name = QFile::encodeName(current);
        target->folder = QFileInfo(current).absolutePath();
        if (::lstat(target->name.constData(), &target->st) != 0) {
            if (errno != ENOENT)
                return errno;
            target->exists = false;
            return 0;
        }
        if (!S_ISLNK(target->st.st_mode)) {
            target->exists = true;
            return 0;
        }
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(target->name.constData(), link.data(), size_t(link.size()));
        if (length < 0)
            return errno;
        if (length >= link.size())
            return ENAMETOOLONG;
        const QString text = QFile::decodeName(link.left(length));
        current = text.startsWith(QLatin1Char('/')) ? text : target->folder + QLatin1Char('/') + text;
    }
    return ELOOP;
}

// The error text for a failed save. ENOENT says the file is missing when its folder exists and
// the folder is missing otherwise.
QString saveError(const QString &folder, int errnoValue)
{
    if (errnoValue == ENOENT && !QFileInfo(folder).isDir())
        errnoValue = ENOTDIR;
    return SaveErrorText(errnoValue);
}

// ---------------------------------------------------------------------------------------------
// Owner, group, mode, access control list and extended attributes

// The names of the extended attributes of the open file fd, or of the file name when fd is -1.
// A file system that keeps none gives an empty list. Returns 0 or the errno of the failure.
int listAttributes(int fd, const char *name, std::vector<QByteArray> *names)
{
    names->clear();
    for (;;) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(name, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno;
        QByteArray list(size, Qt::Uninitialized);
        const ssize_t got = size == 0 ? 0
                            : fd >= 0 ? ::flistxattr(fd, list.data(), size_t(size))
                                      : ::listxattr(name, list.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue; // an attribute came in between
        if (got < 0)
            return errno;
        for (const QByteArray &entry : list.first(got).split('\0')) {
            if (!entry.isEmpty())
                names->push_back(entry);
        }
        return 0;
    }
}

int readAttribute(const char *name, const QByteArray &attribute, QByteArray *value)
{
    for (;;) {
        const ssize_t size = ::getxattr(name, attribute.constData(), nullptr, 0);
        if (size < 0)
            return errno;
        value->resize(size);
        const ssize_t got =
            size == 0 ? 0 : ::getxattr(name, attribute.constData(), value->data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return errno;
        value->truncate(got);
        return 0;
    }
}

// Gives the new file fd the owner, group, mode, access control list (an extended attribute) and
// extended attributes of the old file. False when the process may not, or when the new file
// would still differ in any of them.
bool carryIdentity(int fd, const Target &target)
{
    const struct stat &old = target.st;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
        if (::fchown(fd, st.st_uid != old.st_uid ? old.st_uid : uid_t(-1),
                     st.st_gid != old.st_gid ? old.st_gid : gid_t(-1)) != 0)
            return false;
    }
    std::vector<QByteArray> oldNames;
    std::vector<QByteArray> newNames;
    if (listAttributes(-1, target.name.constData(), &oldNames) != 0 ||
        listAttributes(fd, nullptr, &newNames) != 0)
        return false;
    // What the folder gave the new file (entries of its default ACL) and the old one lacks goes.
    for (const QByteArray &name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            ::fremovexattr(fd, name.constData()) != 0 && errno != ENODATA)
            return false;
    }
    QByteArray value;
    for (const QByteArray &name : oldNames) {
        if (readAttribute(target.name.constData(), name, &value) != 0 ||
            ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    // After the owner (which clears the set-ID bits) and the ACL (which sets the permission bits).
    if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &st) != 0)
        return false;
    return st.st_uid == old.st_uid && st.st_gid == old.st_gid &&
           (st.st_mode & 07777) == (old.st_mode & 07777);
}

// ---------------------------------------------------------------------------------------------
// The two ways of writing

enum class Outcome
{
    Written,
    InPlace, // a new file would not be the same file: rewrite the old one instead
    Failed
};

// Flushes the folder, so that a rename in it is on disk. A folder that cannot be opened for
// reading cannot be flushed by this process; its rename is kept by the file system's own
// journal. A file system that cannot flush folders says EINVAL.
int syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int failure = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return failure;
}

// Writes the records into a new file in the target's folder, which takes over the old file's
// identity, flushes it, renames it over the target and flushes the folder.
Outcome replaceFile(const Target &target, const Records &records, int *failure)
{
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        const QString name = QStringLiteral(".velmora-%1.tmp")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        tempName = QFile::encodeName(target.folder + QLatin1Char('/') + name);
        // A new file is made as any other; one that replaces a file starts private until it
        // has that file's identity.
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    target.exists ? 0600 : 0666);
        if (fd >= 0 || (errno == EEXIST && attempt < 100))
            continue;
        if (target.exists && (errno == EACCES || errno == EPERM))
            return Outcome::InPlace;
        *failure = errno;
        return Outcome::Failed;
    }
    if (target.exists && !carryIdentity(fd, target)) {
        ::close(fd);
        ::unlink(tempName.constData());
        return Outcome::InPlace;
    }

    int error = 0;
    QByteArray buffer;
    buffer.reserve(PieceSize + 2 * RecordLength + 2);
    const bool written = emitRecords(records, buffer, PieceSize, [&](const QByteArray &piece) {
        return writeAll(fd, piece.constData(), piece.size());
    });
    if (!written || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tempName.constData(), target.name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempName.constData());
        *failure = error;
        return Outcome::Failed;
    }
    *failure = syncFolder(target.folder);
    return *failure == 0 ? Outcome::Written : Outcome::Failed;
}

bool readAllAt(int fd, char *p, qsizetype n, qint64 offset)
{
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, size_t(n), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file became shorter meanwhile
            return false;
        }
        p += got;
        n -= got;
        offset += got;
    }
    return true;
}

// Rewrites the open file fd with the records (newSize bytes). The space is reserved before the
// first byte changes. A piece whose bytes are already there is not written; the old bytes of
// every other piece, and of a tail cut off, stay in memory until the new ones are flushed and go
// back when a write, the truncation or the flush fails. Returns 0 or the errno of the failure;
// *restored tells whether the old bytes are back after a failure.
int rewriteOpenFile(int fd, const Records &records, qint64 newSize, bool *restored)
{
    *restored = true;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EACCES;
    const qint64 oldSize = st.st_size;

    if (newSize > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(newSize)) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS)
            return errno;
        // Where the file system reserves no space, the new length is filled with zeros behind
        // the old end instead (the old bytes stay as they are).
        if (newSize > oldSize) {
            if (const int failure = ::posix_fallocate(fd, off_t(oldSize), off_t(newSize - oldSize))) {
                if (::ftruncate(fd, off_t(oldSize)) != 0)
                    *restored = false;
                return failure;
            }
        }
    }

    struct Replaced
    {
        qint64 offset;
        QByteArray bytes;
    };
    std::vector<Replaced> replaced;
    QByteArray tail;
    int failure = 0;
    qint64 offset = 0;
    QByteArray buffer;
    buffer.reserve(PieceSize + 2 * RecordLength + 2);
    QByteArray old;
    const bool written = emitRecords(records, buffer, PieceSize, [&](const QByteArray &piece) {
        const qsizetype overlap = qsizetype(std::clamp<qint64>(oldSize - offset, 0, piece.size()));
        old.resize(overlap);
        if (!readAllAt(fd, old.data(), overlap, offset))
            return false;
        if (overlap < piece.size() || old != piece) {
            if (overlap > 0)
                replaced.push_back({offset, old});
            if (!writeAllAt(fd, piece.constData(), piece.size(), offset))
                return false;
        }
        offset += piece.size();
        return true;
    });
    if (!written)
        failure = errno;
    if (failure == 0 && newSize < oldSize) {
        tail.resize(qsizetype(oldSize - newSize));
        if (!readAllAt(fd, tail.data(), tail.size(), newSize)) {
            failure = errno;
            tail.clear(); // nothing was cut off
        } else if (::ftruncate(fd, off_t(newSize)) != 0) {
            failure = errno;
        }
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (failure != 0) {
        bool back = ::ftruncate(fd, off_t(oldSize)) == 0;
        for (const Replaced &piece : replaced)
            back = back && writeAllAt(fd, piece.bytes.constData(), piece.bytes.size(), piece.offset);
        if (!tail.isEmpty())
            back = back && writeAllAt(fd, tail.constData(), tail.size(), newSize);
        *restored = back && ::fsync(fd) == 0;
    }
    return failure;
}

int rewriteInPlace(const Target &target, const Records &records, qint64 newSize, bool *restored)
{
    *restored = true;
    const int fd = ::open(target.name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    int failure = rewriteOpenFile(fd, records, newSize, restored);
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return failure;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString SaveErrorText(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
        return QString::fromUtf8("指定されたファイルが見つかりません");
    case EMFILE:
    case ENFILE:
        return QString::fromUtf8("開かれたファイルが多すぎます。");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return QString::fromUtf8("ファイルへのアクセスが拒否されました");
    case ENOTDIR:
    case ENAMETOOLONG:
        return QString::fromUtf8("ファイル名が無効です");
    case ENOSPC:
    case EDQUOT:
        return QString::fromUtf8("I/O エラー %1").arg(112);
    case EBUSY:
    case ETXTBSY:
        return QString::fromUtf8("I/O エラー %1").arg(32);
    default:
        return QString::fromUtf8("I/O エラー %1").arg(errnoValue);
    }
}

QString SaveWarningText(const SaveCounts &counts)
{
    if (counts.bankClean())
        return QString();
    return QString::fromUtf8("（注意: 120 バイトでないレコード %1 件、「?」で保存した文字 %2 文字）")
        .arg(counts.oddRecords)
        .arg(counts.substituted);
}

QByteArray BuildRecordBytes(const RecordStore &header, const RecordStore &data, const RecordStore &trailer,
                            const RecordStore &end)
{
    QByteArray bytes;
    bytes.reserve((qsizetype(data.rowCount()) + 3) * (RecordLength + 2));
    adviseHugePages(bytes.constData(), bytes.capacity());
    emitRecords({header, data, trailer, end}, bytes, std::numeric_limits<qsizetype>::max(),
                [](const QByteArray &) { return true; });
    return bytes;
}

bool WriteRecordFile(const QString &path, const RecordStore &header, const RecordStore &data,
                     const RecordStore &trailer, const RecordStore &end, QString *error, SaveCounts *counts)
{
    const Records records{header, data, trailer, end};
    SaveCounts found;
    const qint64 size = measureRecords(records, &found);

    Target target;
    if (const int failure = resolveTarget(path, &target)) {
        *error = saveError(QFileInfo(path).absolutePath(), failure);
        return false;
    }
    if (!QFileInfo(target.folder).isDir()) {
        *error = SaveErrorText(ENOTDIR);
        return false;
    }
    if (target.exists) {
        if (S_ISDIR(target.st.st_mode)) {
            *error = SaveErrorText(EISDIR);
            return false;
        }
        // A file without any write permission is read-only, also for root, whom the access test
        // lets write everything.
        if (!S_ISREG(target.st.st_mode) || (target.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::faccessat(AT_FDCWD, target.name.constData(), W_OK, AT_EACCESS) != 0) {
            *error = SaveErrorText(EACCES);
            return false;
        }
    }
    // A write past the process's file-size limit would stop part-way (and raise SIGXFSZ).
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(size) > limit.rlim_cur) {
        *error = SaveErrorText(EFBIG);
        return false;
    }

    int failure = 0;
    Outcome outcome = Outcome::InPlace;
    // A file with further names keeps them only when it is rewritten in place.
    if (!target.exists || target.st.st_nlink == 1)
        outcome = replaceFile(target, records, &failure);
    bool restored = true;
    if (outcome == Outcome::InPlace)
        failure = rewriteInPlace(target, records, size, &restored);
    if (failure != 0) {
        *error = saveError(target.folder, failure);
        if (!restored)
            *error += QString::fromUtf8("（ファイルを元の内容に戻せませんでした）");
        return false;
    }
    if (counts)
        *counts = found;
    return true;
}

} // namespace velmora
