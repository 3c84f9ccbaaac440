#pragma once
// dBase table files (.dbf, with .dbt memo): the program's storage, read and written byte-exactly.

#include <QDate>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace dbase {

enum class OpenMode {
    Shared, // read and write; other shared openers allowed, an exclusive one refused
    Exclusive, // read and write; every other opener, in this process or another, refused
};

// One field descriptor as the file holds it.
struct Field
{
    QString name; // as stored, letter case kept
    char type = 'C'; // 'C','N','F','D','L','M','I','B','O','+','T'
    int length = 0;
    int decimals = 0;
    int offset = 0; // byte offset inside a record; byte 0 of a record is the deletion flag
};

// A field of a table about to be created.
struct FieldDefinition
{
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

struct Header
{
    std::uint8_t version = 0x03; // first byte of the file: 0x03 plain, 0x83 dBase III memo, 0x8B dBase IV memo
    QDate lastUpdate;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::uint8_t languageDriver = 0; // 0 when unmarked
};

struct CreateOptions
{
    std::uint8_t languageDriver = 0xC9; // code page 1251
    bool dBase4Memo = false; // memo layout when the fields hold an M: dBase IV (0x8B) or III (0x83)
};

// Code page of a language-driver byte (1251 when unmarked or unknown).
int codePageOfLanguageDriver(std::uint8_t languageDriver);
// Language-driver byte that marks a code page (0 for a code page without one).
std::uint8_t languageDriverOfCodePage(int codePage);

// How the memo file (.dbt) lays out its blocks.
enum class MemoLayout {
    None, // no memo field
    DBase3, // 512-byte blocks, text ended by 0x1A 0x1A
    DBase4, // blocks opening with FF FF 08 00 and the length of block header + text
};

// An open table. Values are QVariant: a null QVariant is an empty field; C and M give QString
// (trailing blanks removed), N with 0 decimals, I and + give qlonglong, N with decimals, F, B and O
// give double, D gives QDate, L gives bool, T gives QDateTime (a B of width 10, dBase's binary memo,
// gives QByteArray; a fraction that another program left in an N field with 0 decimals reads as
// double, never rounded, and decodeInteger refuses it). Records are numbered from 0.
// Every failure throws rulmo::FileError (open, lock, read, write, damage) or rulmo::ConversionError
// (a value that does not fit its field), naming the file, the field and the value.
class Table
{
public:
    // Also finishes or undoes a packing or an append of this table that a crash interrupted.
    static std::unique_ptr<Table> open(const QString& path, OpenMode mode);
    // Writes a new empty table (and its memo file when a field is M); refuses to overwrite.
    static void create(const QString& path, const std::vector<FieldDefinition>& fields, const CreateOptions& options = {});

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QString& path() const;
    const QString& memoPath() const; // empty without memo fields
    MemoLayout memoLayout() const;
    bool isReadOnly() const; // the file could only be opened for reading (permissions)
    const Header& header() const;
    int codePage() const;
    const std::vector<Field>& fields() const;
    int fieldIndex(QStringView name) const; // -1 when absent; letter case ignored

    // The records the file holds, as of the open, the last refresh or this table's own append:
    // the whole records up to the end mark, whatever the header counts (a header that counts
    // more or fewer is said once as a warning; the next append writes the right count).
    std::uint32_t recordCount() const;
    bool isDeleted(std::uint32_t record) const;
    QVariant value(std::uint32_t record, int field) const;
    std::vector<QVariant> record(std::uint32_t record) const;

    // Bulk reading for loaders: `count` raw records from `first` into `out`
    // (count * recordLength bytes), with plain reads, never a mapping.
    void readRaw(std::uint32_t first, std::uint32_t count, char* out) const;
    // Decoding one field of a raw record (as readRaw gives it).
    QVariant decode(int field, const char* rawRecord) const;
    std::optional<double> decodeNumber(int field, const char* rawRecord) const; // N, F, I, B, O, +
    std::optional<std::int64_t> decodeInteger(int field, const char* rawRecord) const; // N with 0 decimals, I, +

    // Writing; each keeps the file valid wherever a crash stops it.
    void writeRecord(std::uint32_t record, const std::vector<QVariant>& values);
    std::uint32_t appendRecord(const std::vector<QVariant>& values);
    void setDeleted(std::uint32_t record, bool deleted);
    // A write that fails leaves the files as they were. Writes between beginChanges and
    // commitChanges are also kept for rollbackChanges, which puts both files back byte for byte
    // (a statement that fails on a later row undoes its earlier rows).
    void beginChanges();
    void commitChanges();
    void rollbackChanges();
    // Within a transaction of the table's base (dbf_base.h), notes in its journal, at once, the
    // original bytes that writes to these records, appends and memo texts will change: one sync
    // of the journal for a whole statement instead of one per record. Writes not announced are
    // journaled as they come.
    void journalChanges(std::vector<std::uint32_t> records);
    // Rewrites the file without its deleted records: a new file beside the old one, renamed over
    // it; then moves the memo texts down over the blocks nothing refers to any more, one text at a
    // time, and cuts the memo file short. Table and memo file agree at every step. Needs an
    // exclusive open.
    void pack();

    // Reads the header again (another program may have appended or packed).
    void refresh();

private:
    Table();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A table file's exclusive lock, taken without reading the file (a damaged one too): while it
// lives, no table of this process or another opens the file. Throws rulmo::FileError when another
// opener holds the file, or when it cannot be opened.
class ExclusiveFileLock
{
public:
    explicit ExclusiveFileLock(const QString& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace dbase
