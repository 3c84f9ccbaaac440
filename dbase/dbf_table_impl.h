#pragma once
// The inside of an open table, shared by the files that each do one part of its work: layout,
// value coding, memo, locks, undo, recovery, packing and creation.

#include "dbase/code_pages.h"
#include "dbase/dbf_io.h"
#include "dbase/dbf_table.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace dbase {

namespace detail {

class Journal;

inline constexpr char kEndOfData = 0x1A;
inline constexpr char kHeaderEnd = 0x0D;
inline constexpr std::uint32_t kMemoBlockSize = 512;
// Suffix of the files that packing writes beside a table before renaming them over it.
inline const QString kPackingSuffix = QStringLiteral(".packing");

// The header and field descriptors as read from a file, with the header's bytes for packing.
// The header's record count is the count of records the file holds (recordsInFile).
struct Layout
{
    Header header;
    std::uint32_t countInHeader = 0; // as the header gives it
    bool countDiffers = false; // the header counts other records than the file holds
    std::vector<Field> fields;
    QByteArray headerBytes;
    bool dBase7 = false;
};

bool isMemoField(const Field& f);
QString typeText(char type);
void putDate(char* p, const QDate& date);

// Reads and checks the header and the field descriptors; every fault is a damage error.
Layout readLayout(int fd, const QString& path, std::uint64_t size);
// The records a file of `size` bytes holds, its header giving `count`; `differs` when that is not
// what the header counts (an append under way aside).
struct RecordCount
{
    std::uint32_t records = 0;
    bool differs = false;
};
RecordCount recordsInFile(int fd, const QString& path, std::uint64_t size, std::uint16_t headerLength,
    std::uint16_t recordLength, std::uint32_t count);
// The warning for a header that counts `counted` records of a file that holds `records`.
QString countWarning(const QString& path, std::uint32_t counted, std::uint32_t records);
// The header of a new dBase III table with these fields (offsets set), its end mark included.
QByteArray newHeader(
    std::uint8_t version, std::uint8_t languageDriver, const std::vector<Field>& fields, int recordLength);

QString memoPathOf(const QString& path);
// A memo reference: ten digits (dBase III and IV) or a 4-byte number; false when it is neither.
bool memoBlockOf(const Field& f, const char* raw, std::uint32_t& block);

// Byte ranges of a file: start -> end, disjoint, merged.
using ByteRanges = std::map<std::uint64_t, std::uint64_t>;

bool sameFile(int fd, const QByteArray& native);
// Opens the file and takes the lock of the mode.
FileHandle openLocked(const QString& path, OpenMode mode, bool& readOnly);

void recoverInterruptedPack(const QString& path);
void recoverInterruptedAppend(const QString& path);
bool appendWasInterrupted(int fd, const QString& path, const Header& h);

// What coding a field's bytes needs of its table: the file its errors name, the code page, the
// dBase 7 integer layout.
struct Coding
{
    const QString& path;
    const CodePage& codePage;
    bool dBase7 = false;

    // A damage error for bytes that are not a value of the field's type.
    [[noreturn]] void badValue(const Field& f, const char* p, const QString& what) const;
    // A conversion error for a value the field cannot hold.
    [[noreturn]] void refuse(const Field& f, const QVariant& value, const QString& reason) const;
};

// The value of a field that is not a memo; `p` is the field's first byte.
QVariant decodePlainField(const Field& f, const char* p, const Coding& coding);
// Writes the value into the field's bytes at `p` (not a memo field).
void encodePlainField(const Field& f, const QVariant& value, char* p, const Coding& coding);
// The text of a text value, as memo and text fields take it.
QString textOfVariant(const QVariant& v);
bool isTextType(const QVariant& v);
bool isIntegerType(const QVariant& v);
bool isFloatType(const QVariant& v);

} // namespace detail

struct Table::Impl
{
    QString path;
    QString memoPath;
    QString folder; // the base, whose running transaction journals the writes
    OpenMode mode = OpenMode::Shared;
    bool readOnly = false;
    detail::FileHandle fd;
    detail::FileHandle memoFd;
    detail::Layout layout;
    MemoLayout memoLayout = MemoLayout::None;
    std::uint32_t memoBlockSize = detail::kMemoBlockSize;
    std::uint64_t memoSize = 0;
    const detail::CodePage* codePage = nullptr;

    const Header& header() const { return layout.header; }
    const Field& field(int index) const;
    detail::Coding coding() const { return {path, *codePage, layout.dBase7}; }

    void load();
    void checkWritable() const;
    void checkRecord(std::uint32_t record);
    std::uint32_t countOnDisk() const;
    void touch();

    QVariant decodeField(const Field& f, const char* raw) const;

    // Writing: values become record bytes first, so a refused value leaves the files untouched.
    struct PendingMemo
    {
        int field;
        QByteArray bytes;
    };
    QByteArray buildRecord(const std::vector<QVariant>& values, const char* old, std::vector<PendingMemo>& memos) const;

    // The memo file.
    void openMemo();
    QByteArray readMemo(std::uint32_t block, const Field& f) const;
    QVariant decodeMemo(const Field& f, const char* raw) const;
    QByteArray memoBytes(const Field& f, const QVariant& value) const;
    void writeMemoReference(const Field& f, std::uint32_t block, char* raw) const;
    // A text as the memo file holds it: block header or end marks, padded to whole blocks.
    QByteArray storedMemo(const QByteArray& text) const;
    std::uint32_t appendMemo(const QByteArray& bytes);
    void storeMemos(const std::vector<PendingMemo>& memos, QByteArray& record);

    // Packing: the live records copied to a new file, then the memo texts moved down.
    struct MemoReference
    {
        std::uint32_t record;
        int field;
    };
    struct MemoText
    {
        std::uint64_t blocks = 0;
        std::vector<MemoReference> references;
    };
    void writePackedCopy(int out, const QString& packedPath) const;
    std::map<std::uint32_t, MemoText> memoTexts() const; // by first block
    void compactMemo();
    void moveMemoText(std::uint32_t from, const MemoText& text, std::uint64_t to);

    // Undo: every write keeps the bytes it covers (within the files' sizes when its operation
    // began), so a failed operation, or a caller's group of operations, can be put back byte for
    // byte: the bytes written back in reverse order, the files cut back to their sizes. A group
    // keeps of its finished operations' images only those of bytes it has not kept yet and that
    // lay within the files when it began: the first image of a byte holds what the group must
    // put back, and what lies beyond is cut off. So a group of a million appends keeps two
    // images (the header's date and count, the end mark), not two per append.
    struct Image
    {
        bool memo = false;
        std::uint64_t offset = 0;
        QByteArray bytes;
    };
    struct Mark
    {
        std::size_t images = 0;
        std::uint64_t tableSize = 0;
        std::uint64_t memoFileSize = 0;
        Header header;
        std::uint64_t memoSize = 0;
    };
    using Ranges = detail::ByteRanges;
    std::vector<Image> images;
    std::optional<Mark> kept; // set by beginChanges
    Ranges keptTable; // the bytes of each file the group's images hold
    Ranges keptMemo;
    bool keptRangesLost = false; // no room to note them: the group keeps every image
    bool logging = false;
    std::uint64_t clipTable = 0;
    std::uint64_t clipMemo = 0;

    Mark startLogging();
    void write(bool memo, std::uint64_t offset, const char* data, std::uint64_t size);
    void rollbackTo(const Mark& mark) noexcept;
    // A finished operation's images since `mark`: within a group, those it needs stay.
    void keepImagesSince(const Mark& mark) noexcept;
    void stopLoggingUnlessKept();
    // Notes in the journal what a statement's writes to these records will change.
    void journalRegions(detail::Journal& journal, std::vector<std::uint32_t>& records);

    // One write operation: undone on the way out unless finished.
    class Operation
    {
    public:
        explicit Operation(Impl& impl)
            : d(impl)
            , mark(impl.startLogging())
        {
        }
        ~Operation()
        {
            if (!finished)
                d.rollbackTo(mark);
            d.stopLoggingUnlessKept();
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        void finish()
        {
            d.keepImagesSince(mark);
            finished = true;
        }

    private:
        Impl& d;
        Mark mark;
        bool finished = false;
    };
};

} // namespace dbase
