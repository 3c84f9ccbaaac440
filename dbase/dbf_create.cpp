// A new empty table (and its memo file when a field is M), never written over an existing file.
#include "dbase/dbf_bytes.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace dbase {

using namespace detail;

namespace {

[[noreturn]] void badDefinition(const QString& path, const QString& name, const QString& reason)
{
    throw rulmo::ConversionError(
        QStringLiteral("Описание поля %1 для нового файла %2 неверно: %3.").arg(name, displayPath(path), reason));
}

// The length is tested before the first character is read, so an empty name is refused without
// touching name[0]. Text outside Latin-1 does not survive the conversion there and back, which the
// last comparison catches; the loop then admits only letters, digits and the underscore.
bool isFieldName(const QString& text)
{
    const QByteArray name = text.toLatin1();
    bool nameOk = !name.isEmpty() && name.size() <= 10 && QChar(QLatin1Char(name[0])).isLetter()
        && QString::fromLatin1(name) == text;
    for (char c : name)
        nameOk = nameOk && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    return nameOk;
}

// The field of a definition, its width set for the fixed-width types; a straight list of the
// checks a new table's field passes.
Field fieldOfDefinition(const QString& path, const FieldDefinition& definition, const std::vector<Field>& earlier)
{
    Field f;
    f.name = definition.name;
    f.type = definition.type;
    f.length = definition.length;
    f.decimals = definition.decimals;
    if (!isFieldName(definition.name))
        badDefinition(path, definition.name, QStringLiteral("имя из 1–10 латинских букв, цифр и _, начиная с буквы"));
    // Names are compared without regard to case, so "Sum" after "SUM" is a duplicate.
    for (const Field& other : earlier)
        if (other.name.compare(f.name, Qt::CaseInsensitive) == 0)
            badDefinition(path, definition.name, QStringLiteral("такое поле уже есть"));
    switch (f.type) {
    case 'C':
        if (f.length < 1 || f.length > 254 || f.decimals != 0)
            badDefinition(path, definition.name, QStringLiteral("ширина текстового поля 1–254"));
        break;
    case 'N':
    case 'F':
        // Two places of the width are kept for the decimal point and one digit before it: width 5
        // allows 3 decimals (9.999) but not 4. Widths 1 and 2 therefore allow no decimals at all.
        if (f.length < 1 || f.length > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
            badDefinition(path, definition.name,
                QStringLiteral("ширина числа 1–20, знаков после запятой не больше ширины минус 2"));
        break;
    case 'D':
    case 'L':
    case 'M': {
        const int width = f.type == 'D' ? 8 : f.type == 'L' ? 1 : 10;
        // A length of 0 lets the caller leave the width out; otherwise it must equal the fixed
        // one. A D field given as 0 or 8 ends up 8 wide, and one given as 10 is refused.
        if ((f.length != 0 && f.length != width) || f.decimals != 0)
            badDefinition(
                path, definition.name, QStringLiteral("поле типа %1 имеет ширину %2").arg(typeText(f.type)).arg(width));
        f.length = width;
        break;
    }
    default:
        badDefinition(path, definition.name, QStringLiteral("новые файлы хранят только поля типов C, N, F, D, L и M"));
    }
    return f;
}

// The fields of the definitions with their offsets; returns the record length.
int fieldsOfDefinitions(
    const QString& path, const std::vector<FieldDefinition>& definitions, std::vector<Field>& fields)
{
    if (definitions.empty())
        throw rulmo::ConversionError(
            QStringLiteral("Для нового файла %1 не задано ни одного поля.").arg(displayPath(path)));
    // Byte 0 of a record is its deletion flag, so fields start at 1. A C field of 10 and an N
    // field of 5 get offsets 1 and 11, and the record is 16 bytes long.
    int recordLength = 1;
    for (const FieldDefinition& definition : definitions) {
        // The field is checked against the ones already in the list and is added only afterwards,
        // so it never meets itself as a duplicate.
        Field f = fieldOfDefinition(path, definition, fields);
        f.offset = recordLength;
        recordLength += f.length;
        fields.push_back(f);
    }
    // A 32-byte header, 32 bytes for each field and one closing byte: two fields make 97. The
    // header stores both lengths in 16 bits, hence the common limit of 65535.
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    if (recordLength > 65535 || headerLength > 65535)
        throw rulmo::ConversionError(QStringLiteral("Запись нового файла %1 слишком длинна.").arg(displayPath(path)));
    return recordLength;
}

// Makes the memo file's first block, zero-filled. The header takes block 0 itself, so the next
// free block written at its start is 1.
QByteArray newMemoHeader(const QString& path, bool dBase4Memo)
{
    QByteArray memoHeader(kMemoBlockSize, '\0');
    putLe32(memoHeader.data(), 1);
    if (dBase4Memo) {
        // Cut to 8 bytes, the name stays within bytes 8 to 15; a shorter one keeps the zeros of
        // the fill after it.
        const QByteArray base = QFileInfo(path).completeBaseName().toLatin1().left(8);
        std::memcpy(memoHeader.data() + 8, base.constData(), static_cast<std::size_t>(base.size()));
        putLe16(memoHeader.data() + 20, static_cast<std::uint16_t>(kMemoBlockSize));
    } else {
        memoHeader[16] = 0x03;
    }
    return memoHeader;
}

[[noreturn]] void throwExists(const QString& path)
{
    throw rulmo::FileError(
        QStringLiteral("Файл %1 уже существует, новая таблица его не заменит.").arg(displayPath(path)));
}

// The file is written whole under a passing name and then linked to its own name, which fails
// rather than replace a file that appeared meanwhile.
void placeFile(const QString& target, const QByteArray& bytes)
{
    const QString passing = target + QStringLiteral(".creating");
    const QByteArray nativePassing = nativePath(passing);
    {
        // O_TRUNC clears whatever an interrupted earlier run left under the passing name. The
        // handle lives in its own block, so the descriptor is closed before the file gets its
        // final name.
        FileHandle fd(::open(nativePassing.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.isOpen())
            throwIo(target, "создать", errno);
        writeAt(fd.get(), passing, 0, bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
        // The contents are synced before the link is made, so the final name does not appear ahead
        // of the bytes it stands for.
        syncFile(fd.get(), passing);
    }
    const int linked = ::link(nativePassing.constData(), nativePath(target).constData());
    // Saved at once, because the unlink that follows may change errno.
    const int error = errno;
    ::unlink(nativePassing.constData());
    if (linked == 0)
        return;
    if (error == EEXIST)
        throwExists(target);
    // A file system without hard links: create the file itself, still never over another.
    FileHandle fd(::open(nativePath(target).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    // If another file took the name since the link failed, O_EXCL makes this open fail and the
    // error leaves through throwIo.
    if (!fd.isOpen())
        throwIo(target, "создать", errno);
    writeAt(fd.get(), target, 0, bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
    syncFile(fd.get(), target);
}

} // namespace

// Every definition is checked before the disk is touched. The memo file is placed before the
// table, so a table with M fields does not appear without its memo file.
void Table::create(const QString& path, const std::vector<FieldDefinition>& definitions, const CreateOptions& options)
{
    std::vector<Field> fields;
    const int recordLength = fieldsOfDefinitions(path, definitions, fields);
    const bool withMemo = std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
    const QString memoPath = withMemo ? memoPathOf(path) : QString();
    // This early look refuses an existing table before a memo file is written for it. It is no
    // guarantee by itself; placeFile repeats the test in the act of creating each name.
    for (const QString& p : {path, memoPath})
        if (!p.isEmpty() && QFileInfo::exists(p))
            throwExists(p);
    // The version byte tells readers which memo format goes with the table: 0x03 has none, 0x83
    // the dBase III form and 0x8B the dBase IV form.
    const std::uint8_t version = !withMemo ? 0x03 : options.dBase4Memo ? 0x8B : 0x83;
    const QByteArray header = newHeader(version, options.languageDriver, fields, recordLength);
    if (withMemo)
        placeFile(memoPath, newMemoHeader(path, options.dBase4Memo));
    try {
        placeFile(path, header);
    } catch (...) {
        // The memo file at this point is the one placed just above, since placeFile would have
        // thrown over an existing one, so removing it takes nobody else's data.
        if (withMemo)
            ::unlink(nativePath(memoPath).constData());
        throw;
    }
    syncFolderOf(path);
}

} // namespace dbase
