#pragma once
// Single-byte code pages of dBase files: text between a file's bytes and QString.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace dbase::detail {

// The upper half (bytes 0x80..0xFF) of one code page; the lower half is ASCII in all of them.
struct CodePageTable
{
    int codePage;
    const char16_t* upper; // 128 UTF-16 units
};

extern const CodePageTable kCodePageTables[];
extern const int kCodePageTableCount;

class CodePage
{
public:
    // The code page with that number; 1251 when the program has no table for it.
    static const CodePage& get(int codePage);

    int number() const { return m_number; }
    QString decode(const char* bytes, qsizetype size) const;
    // Appends the encoded text to `out`; returns the index of the first character this code page
    // cannot hold (nothing appended then), or -1.
    qsizetype encode(QStringView text, QByteArray& out) const;

    explicit CodePage(const CodePageTable& table);

private:
    int m_number;
    char16_t m_decode[256];
    // (UTF-16 unit, byte) for the upper half, sorted by unit.
    struct Reverse
    {
        char16_t unit;
        unsigned char byte;
    };
    Reverse m_encode[128];
};

} // namespace dbase::detail
