#pragma once
// The program's exceptions: one small hierarchy, each message saying what failed and on what.

#include <QString>
#include <stdexcept>

namespace rulmo {

// Base of every error the program raises; the message is UTF-8 and complete as shown to the user.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// A file could not be opened, read, written, locked, or is damaged (names the file and the fault).
class FileError : public Error
{
public:
    using Error::Error;
};

// The data source refused a statement or could not be opened (names the statement or the source).
class DataSourceError : public Error
{
public:
    using Error::Error;
};

// A value does not convert or does not fit where it goes (names table or file, field and value).
class ConversionError : public Error
{
public:
    using Error::Error;
};

// Messages quote at most this many characters of a value, then "…": a value from a file can be
// megabytes long.
inline constexpr qsizetype kQuotedValueChars = 80;

inline QString valueExcerpt(const QString& value)
{
    if (value.size() <= kQuotedValueChars)
        return value;
    qsizetype cut = kQuotedValueChars;
    if (value[cut - 1].isHighSurrogate())
        --cut; // never half a character
    return value.left(cut) + QChar(0x2026);
}

} // namespace rulmo
