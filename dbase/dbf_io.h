#pragma once
// File handles and plain reads and writes for the table files, with the errors they raise.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace dbase::detail {

// An owned POSIX file descriptor.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept
        : m_fd(other.release())
    {
    }
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

QString displayPath(const QString& path);
QByteArray nativePath(const QString& path);

[[noreturn]] void throwDamaged(const QString& path, const QString& fault);
// `action` is the Russian infinitive: "прочитать", "записать", ...
[[noreturn]] void throwIo(const QString& path, const char* action, int error);
[[noreturn]] void throwConversion(
    const QString& path, const QString& field, const QString& value, const QString& reason);

// Reads up to `size` bytes at `offset`; returns how many were read (fewer only at the file's end).
std::uint64_t readAt(int fd, const QString& path, std::uint64_t offset, char* out, std::uint64_t size);
// Reads exactly `size` bytes or raises a damage error saying what lies beyond the end.
void readExactly(int fd, const QString& path, std::uint64_t offset, char* out, std::uint64_t size);
void writeAt(int fd, const QString& path, std::uint64_t offset, const char* data, std::uint64_t size);
std::uint64_t fileSize(int fd, const QString& path);
void syncFile(int fd, const QString& path);
void syncFolderOf(const QString& path);

} // namespace dbase::detail
