/*
 * Replaces a file in stages. open() resolves and checks the target, then creates a uniquely named
 * file in the target's folder. write() appends to that file's descriptor, and commit() syncs it,
 * closes it and renames it over the target. Otherwise discard() or the destructor removes it. m_fd
 * and m_tempName together mark a pending new file, and both are reset once it is committed or
 * removed.
 */
#include "ReplacingFile.h"

#include "RecordWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

ReplacingFile::~ReplacingFile()
{
    discard();
}

QString ReplacingFile::errorText(int errnoValue) const
{
    // ENOENT says the file is missing when its folder exists and the folder is missing otherwise.
    if (errnoValue == ENOENT && !QFileInfo(QFileInfo(m_target).absolutePath()).isDir())
        errnoValue = ENOTDIR;
    return SaveErrorText(errnoValue);
}

bool ReplacingFile::open(const QString &path, QString *error)
{
    // Dropping any earlier pending file first lets one object be opened again.
    discard();
    m_target = path;
    const QFileInfo info(path);
    // A dangling link fails exists(), so it keeps its own path, and the rename later replaces the
    // link itself.
    if (info.isSymLink() && info.exists())
        m_target = info.canonicalFilePath();
    const QString folder = QFileInfo(m_target).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        *error = SaveErrorText(ENOTDIR);
        return false;
    }

    m_targetName = QFile::encodeName(m_target);
    struct stat st;
    const bool exists = ::stat(m_targetName.constData(), &st) == 0;
    if (!exists && errno != ENOENT) {
        *error = errorText(errno);
        return false;
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            *error = SaveErrorText(EISDIR);
            return false;
        }
        // A file without any write permission is read-only, also for root, to whom access()
        // grants everything.
        if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(m_targetName.constData(), W_OK) != 0) {
            *error = SaveErrorText(EACCES);
            return false;
        }
    }

    // O_EXCL refuses a name already taken, which gives EEXIST and another random name. After 101
    // tries the error is reported.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        const QString name = QStringLiteral(".velmora-%1.tmp")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        m_tempName = QFile::encodeName(folder + QLatin1Char('/') + name);
        m_fd = ::open(m_tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt == 100)) {
            *error = errorText(errno);
            m_tempName.clear();
            return false;
        }
    }
    // The new file was created with 0666 shaped by the umask, so it takes on all mode bits of the
    // target it will replace.
    if (exists && ::fchmod(m_fd, st.st_mode & 07777) != 0) {
        *error = errorText(errno);
        discard();
        return false;
    }
    return true;
}

QString ReplacingFile::temporaryPath() const
{
    return QFile::decodeName(m_tempName);
}

bool ReplacingFile::write(const char *data, qsizetype size, QString *error)
{
    while (size > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(size));
        if (done < 0) {
            // An interrupted call is retried. A short write advances data and loops for the rest.
            if (errno == EINTR)
                continue;
            *error = errorText(errno);
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

bool ReplacingFile::commit(QString *error)
{
    int failure = 0;
    // Syncing before the rename means the renamed file's data is already on disk.
    if (::fsync(m_fd) != 0)
        failure = errno;
    // Only the first error is kept. m_fd is cleared either way, since the descriptor is gone after
    // close().
    if (::close(m_fd) != 0 && failure == 0)
        failure = errno;
    m_fd = -1;
    if (failure == 0 && ::rename(m_tempName.constData(), m_targetName.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        *error = errorText(failure);
        discard();
        return false;
    }
    // Cleared so that discard() and the destructor leave the renamed file alone.
    m_tempName.clear();
    return true;
}

void ReplacingFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.isEmpty()) {
        ::unlink(m_tempName.constData());
        m_tempName.clear();
    }
}

} // namespace velmora
