/*
 * Turns the bytes of an export file into neutral records by offering the decoded text to one
 * reader after another until one recognises it. readAppFile tells a zip archive by its first
 * bytes; the archive's entries are unpacked into a temporary folder and go through readAppExport
 * one by one, as a plain file does. takeUnits is there for formats whose files do not name their
 * units.
 */
#include "transfer/app_reader.h"

#include "transfer/app_csv_rows.h"
#include "transfer/app_formats.h"
#include "transfer/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// An export of a phone tracker is a few megabytes at most; an entry far beyond that is no export.
constexpr std::uint64_t kLargestEntry = 256ULL << 20;
constexpr int kFirstLines = 8;

// Blank lines are left out and do not count towards kFirstLines, and lines are trimmed at both
// ends. A last line without a newline runs to the end of the text.
QStringList firstLinesOf(const QString& text)
{
    QStringList lines;
    qsizetype from = 0;
    while (lines.size() < kFirstLines && from < text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(from, end - from).trimmed();
        if (!line.isEmpty())
            lines << line;
        from = end + 1;
    }
    return lines;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw rulmo::FileError(u"Не удаётся прочитать файл %1: %2"_s.arg(path, file.errorString()));
    // The readers hold a file's text whole; a file far beyond any tracker's export is refused
    // before it is read, so it cannot take the memory.
    if (std::uint64_t(file.size()) > kLargestEntry)
        throw AppFileError(u"Файл %1 слишком велик для выгрузки программы учёта: %2 байт (не более %3)"_s.arg(
            path, QString::number(file.size()), QString::number(kLargestEntry)));
    return file.readAll();
}

// The second signature is that of an archive with no entries.
bool isZip(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayLiteral("PK\x03\x04")) || bytes.startsWith(QByteArrayLiteral("PK\x05\x06"));
}

std::vector<AppExport> readArchive(const QString& path, const AppUnitHints& hints)
{
    ZipReader archive(path);
    QTemporaryDir folder;
    if (!folder.isValid())
        throw rulmo::FileError(u"Не удаётся создать временную папку для %1"_s.arg(path));
    std::vector<AppExport> exports;
    int index = 0;
    for (const ZipEntry& entry : archive.entries()) {
        if (entry.isFolder())
            continue;
        // This check stands outside the try below, so one oversized entry refuses the whole
        // archive instead of being passed over.
        if (entry.size > kLargestEntry)
            throw AppFileError(
                u"Файл %1: запись %2 слишком велика для выгрузки программы учёта"_s.arg(path, entry.name));
        // Entries are unpacked under running numbers, so folders or equal names inside the archive
        // cannot clash on disk. The entry's own name serves for messages and AppExport::file.
        const QString target = QDir(folder.path()).filePath(QString::number(index++));
        archive.extract(entry, target);
        const QString name = path + u"/"_s + entry.name;
        try {
            // An archive inside the archive is not opened, since its bytes go straight to the text
            // readers.
            exports.push_back(readAppExport(name, readBytes(target), hints));
        } catch (const AppFileError&) {
            // Pictures and settings beside the backup are no export.
        }
    }
    if (exports.empty())
        throw AppFileError(
            u"В архиве %1 нет выгрузки известной программы (известны: %2)"_s.arg(path, knownAppFormats()));
    return exports;
}

} // namespace

const std::vector<std::unique_ptr<AppReader>>& appReaders()
{
    static const std::vector<std::unique_ptr<AppReader>> readers = [] {
        // The order counts: readAppExport takes the first reader that recognises a file.
        std::vector<std::unique_ptr<AppReader>> all;
        all.push_back(makeFuelioReader());
        all.push_back(makeFuellyReader());
        all.push_back(makeDrivvoReader());
        all.push_back(makeSpritmonitorReader());
        all.push_back(makeLubeLoggerReader());
        all.push_back(makeACarReader());
        return all;
    }();
    return readers;
}

QString knownAppFormats()
{
    QStringList names;
    for (const auto& reader : appReaders())
        names << appFormatName(reader->format());
    return names.join(u", "_s);
}

void takeUnits(const AppFile& file, AppExport& out, DistanceUnit distance, VolumeUnit volume)
{
    out.distance = file.hints.distance.value_or(distance);
    out.volume = file.hints.volume.value_or(volume);
    // Each hint counts on its own, so both flags can be set: with miles given and no volume, the
    // distance is the user's and the volume is the default.
    out.unitsGiven = file.hints.distance || file.hints.volume;
    out.unitsAssumed = !file.hints.distance || !file.hints.volume;
}

AppExport readAppExport(const QString& path, const QByteArray& bytes, const AppUnitHints& hints)
{
    AppFile file;
    file.path = path;
    file.hints = hints;
    // Fills file.encoding as well, so it has to run before the encoding is copied to the result.
    file.text = decodeAppText(bytes, file.encoding);
    file.firstLines = firstLinesOf(file.text);
    for (const auto& reader : appReaders()) {
        if (!reader->recognises(file))
            continue;
        AppExport out;
        out.format = reader->format();
        out.file = path;
        out.encoding = file.encoding;
        // An error thrown here ends the search: the readers after this one are not tried.
        reader->read(file, out);
        return out;
    }
    throw AppFileError(
        u"Файл %1 - не выгрузка известной программы учёта (известны: %2)"_s.arg(path, knownAppFormats()));
}

std::vector<AppExport> readAppFile(const QString& path, const AppUnitHints& hints)
{
    if (!QFileInfo(path).isFile())
        throw rulmo::FileError(u"Нет файла %1"_s.arg(path));
    QByteArray bytes = readBytes(path);
    if (isZip(bytes))
        return readArchive(path, hints);
    std::vector<AppExport> exports;
    exports.push_back(readAppExport(path, bytes, hints));
    return exports;
}

} // namespace transfer
