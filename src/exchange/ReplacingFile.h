#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// A file written beside its target and put in its place only when complete: a new file in the
// target's folder takes the data, is flushed to disk and then renamed over the target, whose
// permissions it takes over. Until commit() succeeds the target stays exactly as it was; a file
// that is not committed is removed when this object goes. A link is followed: the file it points
// to is replaced, the link stays. Errors are the save texts chosen by errno (SaveErrorText).
class ReplacingFile
{
  public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Checks that the target can be replaced (a regular file with write permission, or a new
    // name in an existing folder) and creates the new file. False, error set, otherwise.
    bool open(const QString &path, QString *error);
    // The new file's path, for writers that open files by name; it already exists, empty.
    QString temporaryPath() const;
    // Appends bytes to the new file; false (error set) on a failed write.
    bool write(const char *data, qsizetype size, QString *error);
    // Flushes the new file to disk and renames it over the target; false (error set) on failure,
    // the new file then removed.
    bool commit(QString *error);
    // Removes the new file; the target stays as it was.
    void discard();

  private:
    QString errorText(int errnoValue) const;

    QString m_target;
    QByteArray m_targetName;
    QByteArray m_tempName;
    int m_fd = -1;
};

} // namespace velmora
