/*
 * Packs files from disk into a new zip and unpacks entries of an existing one, turning libzip and
 * file errors into rulmo::FileError. Writing takes three steps: the constructor opens a handle,
 * addFile registers sources, finish does the actual reading and writing and gives the handle up.
 * Reading starts with a constructor that lists the entries with their declared sizes; head and
 * extract then reopen an entry by its stored index, and extract holds the unpacked data to that
 * size. Both classes own their handle through ZipCloser, so an exception at any step releases it.
 */
#include "transfer/zip_archive.h"

#include "system/error.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <unistd.h>

namespace transfer {

namespace {

// For message texts only: libzip is given the QFile::encodeName form of a path.
QString displayPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Serves a failed zip_open, which leaves no archive for zip_strerror to ask. The text may belong
// to `error`, so it is copied into a QString before zip_error_fini frees it.
QString libzipText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

[[noreturn]] void throwArchiveError(const QString& path, const QString& what, const QString& reason)
{
    // The three-argument arg() substitutes in one pass, so a "%1" inside a path or reason stays as
    // it is.
    throw rulmo::FileError(QStringLiteral("Архив %1: %2 (%3).").arg(displayPath(path), what, reason));
}

struct FileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

void ZipCloser::operator()(zip* archive) const
{
    // Frees the handle without writing pending changes, unlike zip_close. For a reader this is a
    // plain close.
    zip_discard(archive);
}

ZipWriter::ZipWriter(const QString& path)
    : m_path(path)
{
    // ZIP_EXCL makes libzip refuse an existing file.
    int code = 0;
    m_archive.reset(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!m_archive)
        throwArchiveError(path, QStringLiteral("не удалось создать"), libzipText(code));
}

void ZipWriter::addFile(const QString& entryName, const QString& filePath)
{
    // Start 0 with length 0 takes the whole file.
    zip_source_t* source = zip_source_file(m_archive.get(), QFile::encodeName(filePath).constData(), 0, 0);
    if (source == nullptr)
        throwArchiveError(m_path, QStringLiteral("не удалось добавить файл %1").arg(displayPath(filePath)),
            QString::fromLocal8Bit(zip_strerror(m_archive.get())));
    if (zip_file_add(m_archive.get(), entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // The archive takes over the source only when zip_file_add succeeds; after a failure it is
        // still ours to free.
        zip_source_free(source);
        throwArchiveError(m_path, QStringLiteral("не удалось добавить файл %1").arg(displayPath(filePath)),
            QString::fromLocal8Bit(zip_strerror(m_archive.get())));
    }
}

// To be called once, after the last addFile: a successful zip_close frees the archive, so the
// pointer is released to keep ZipCloser from freeing it again, and m_archive is null from then on.
void ZipWriter::finish()
{
    // libzip writes a file of its own beside the archive and renames it when it is whole; a
    // failure leaves the archive open, and discarding it removes that file.
    if (zip_close(m_archive.get()) != 0)
        throwArchiveError(m_path, QStringLiteral("не удалось записать"),
            QString::fromLocal8Bit(zip_strerror(m_archive.get())));
    (void)m_archive.release();
}

ZipReader::ZipReader(const QString& path)
    : m_path(path)
{
    int code = 0;
    m_archive.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!m_archive)
        throwArchiveError(path, QStringLiteral("не удалось открыть"), libzipText(code));
    const zip_int64_t count = zip_get_num_entries(m_archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        // A successful stat may still lack fields, so `valid` is tested for both name and size;
        // extract relies on the size.
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive.get(), zip_uint64_t(index), 0, &stat) != 0
            || (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE))
            throwArchiveError(path, QStringLiteral("не удалось прочитать запись %1").arg(index),
                QString::fromLocal8Bit(zip_strerror(m_archive.get())));
        m_entries.push_back(ZipEntry {index, QString::fromUtf8(stat.name), stat.size});
    }
}

// One zip_fread may return less than asked, hence the loop. For `bytes` 100 and an entry of 40, it
// collects 40, meets the end and truncates the result to 40. The checksum is not compared when
// reading stops before the entry's end.
QByteArray ZipReader::head(const ZipEntry& entry, qsizetype bytes) const
{
    const std::unique_ptr<zip_file_t, FileCloser> source(zip_fopen_index(m_archive.get(), zip_uint64_t(entry.index), 0));
    if (!source)
        throwArchiveError(m_path, QStringLiteral("не удалось открыть запись %1").arg(entry.name),
            QString::fromLocal8Bit(zip_strerror(m_archive.get())));
    QByteArray head(bytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes) {
        const zip_int64_t read = zip_fread(source.get(), head.data() + got, zip_uint64_t(bytes - got));
        if (read < 0)
            throwArchiveError(m_path, QStringLiteral("запись %1 не читается").arg(entry.name),
                QString::fromLocal8Bit(zip_file_strerror(source.get())));
        if (read == 0)
            break;
        got += qsizetype(read);
    }
    head.truncate(got);
    return head;
}

void ZipReader::extract(const ZipEntry& entry, const QString& targetPath) const
{
    const std::unique_ptr<zip_file_t, FileCloser> source(zip_fopen_index(m_archive.get(), zip_uint64_t(entry.index), 0));
    if (!source)
        throwArchiveError(m_path, QStringLiteral("не удалось открыть запись %1").arg(entry.name),
            QString::fromLocal8Bit(zip_strerror(m_archive.get())));
    QFile target(targetPath);
    // NewOnly fails on an existing file, so the remove() calls below can delete only a file
    // created here.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw rulmo::FileError(QStringLiteral("Не удалось создать файл %1: %2.")
                                   .arg(displayPath(targetPath), target.errorString()));
    // Does not return, since throwArchiveError throws. It covers faults of the entry; failed
    // writes name the target file instead.
    auto fail = [&](const QString& reason) {
        target.remove();
        throwArchiveError(m_path, QStringLiteral("запись %1 не читается").arg(entry.name), reason);
    };
    std::vector<char> buffer(1 << 16);
    std::uint64_t written = 0;
    for (;;) {
        // The checksum is compared when the last byte has been read: an error then is a damaged entry.
        const zip_int64_t got = zip_fread(source.get(), buffer.data(), buffer.size());
        if (got < 0)
            fail(QString::fromLocal8Bit(zip_file_strerror(source.get())));
        if (got == 0)
            break;
        // The sizes were checked against the disk and the tables before unpacking: an entry that
        // unpacks to more than it declares stops here, before it fills the disk.
        if (written + std::uint64_t(got) > entry.size) {
            target.remove();
            throw rulmo::FileError(QStringLiteral("Архив %1: запись %2 длиннее, чем в ней объявлено: больше %3 байт.")
                                       .arg(displayPath(m_path), entry.name)
                                       .arg(entry.size));
        }
        if (target.write(buffer.data(), got) != got) {
            // Taken first because remove() closes the file and resets its error.
            const QString reason = target.errorString();
            target.remove();
            throw rulmo::FileError(
                QStringLiteral("Не удалось записать файл %1: %2.").arg(displayPath(targetPath), reason));
        }
        written += std::uint64_t(got);
    }
    // Only a short entry gets here unequal, as the loop stops a long one. With 100000 declared,
    // pieces of 65536 and 34464 add up and pass; ending after the first piece fails with 65536 of
    // 100000.
    if (written != entry.size)
        fail(QStringLiteral("прочитано %1 байт из %2").arg(written).arg(entry.size));
    // The restored tables must be on the disk before a rename makes them the database.
    if (!target.flush() || ::fsync(target.handle()) != 0) {
        const QString reason = target.errorString();
        target.remove();
        throw rulmo::FileError(QStringLiteral("Не удалось записать файл %1: %2.").arg(displayPath(targetPath), reason));
    }
}

} // namespace transfer
