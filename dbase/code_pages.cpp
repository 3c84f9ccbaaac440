/*
 * Translates between the single-byte text of dBase files and UTF-16, and between language driver
 * bytes and code page numbers. Each CodePage expands its 128-entry table two ways: an array
 * indexed by byte for decode, and a list sorted by UTF-16 unit that encode searches. The pages are
 * built together on first use and stay unchanged, so references from get() can be kept.
 */
#include "dbase/code_pages.h"

#include "dbase/dbf_table.h"

#include <algorithm>
#include <vector>

namespace dbase {

namespace detail {

CodePage::CodePage(const CodePageTable& table)
    : m_number(table.codePage)
{
    for (int b = 0; b < 128; ++b) {
        m_decode[b] = static_cast<char16_t>(b);
        m_decode[128 + b] = table.upper[b];
        m_encode[b] = {table.upper[b], static_cast<unsigned char>(128 + b)};
    }
    // encode finds units by binary search, which works only on this order.
    std::sort(
        std::begin(m_encode), std::end(m_encode), [](const Reverse& a, const Reverse& b) { return a.unit < b.unit; });
}

const CodePage& CodePage::get(int codePage)
{
    // A local static is initialised once, even when several threads make the first call together.
    static const std::vector<CodePage> pages = [] {
        std::vector<CodePage> list;
        list.reserve(static_cast<std::size_t>(kCodePageTableCount));
        for (int i = 0; i < kCodePageTableCount; ++i)
            list.emplace_back(kCodePageTables[i]);
        return list;
    }();
    const CodePage* fallback = nullptr;
    for (const CodePage& page : pages) {
        if (page.m_number == codePage)
            return page;
        // The tables must include 1251, as every unknown number ends up with this page.
        if (page.m_number == 1251)
            fallback = &page;
    }
    return *fallback;
}

QString CodePage::decode(const char* bytes, qsizetype size) const
{
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    // The cast matters where char is signed: byte 0xC0 would otherwise be a negative index.
    for (qsizetype i = 0; i < size; ++i)
        out[i] = m_decode[static_cast<unsigned char>(bytes[i])];
    return text;
}

qsizetype CodePage::encode(QStringView text, QByteArray& out) const
{
    // `out` may already hold earlier text, so a failure cuts back to this point and not to empty.
    const qsizetype start = out.size();
    out.reserve(start + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // ASCII is copied directly because m_encode covers only the upper half.
        if (unit < 0x80) {
            out.append(static_cast<char>(unit));
            continue;
        }
        const Reverse* end = std::end(m_encode);
        const Reverse* found = std::lower_bound(
            std::begin(m_encode), end, unit, [](const Reverse& r, char16_t u) { return r.unit < u; });
        // lower_bound gives the first unit not less than the one sought, so a unit missing from
        // the page shows up as the end or as a different unit.
        if (found == end || found->unit != unit) {
            out.truncate(start);
            return i;
        }
        out.append(static_cast<char>(found->byte));
    }
    return -1;
}

} // namespace detail

// Several drivers share a page, so a driver byte may not survive a round trip: 0x26 gives 866, and
// 866 gives back 0x65.
int codePageOfLanguageDriver(std::uint8_t languageDriver)
{
    switch (languageDriver) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return 437;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return 850;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return 1252;
    case 0x08:
    case 0x17:
    case 0x66:
        return 865;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
        return 852;
    case 0x26:
    case 0x65:
        return 866;
    case 0x67:
        return 861;
    case 0x6A:
        return 737;
    case 0x6B:
        return 857;
    case 0x50:
    case 0x7C:
        return 874;
    case 0xC8:
        return 1250;
    case 0xCA:
        return 1254;
    case 0xCB:
        return 1253;
    default:
        return 1251; // 0xC9, unmarked (0) and every driver without a table here
    }
}

// Each page listed here is read back as the same page by codePageOfLanguageDriver.
std::uint8_t languageDriverOfCodePage(int codePage)
{
    switch (codePage) {
    case 437:
        return 0x01;
    case 850:
        return 0x02;
    case 1252:
        return 0x03;
    case 865:
        return 0x66;
    case 852:
        return 0x64;
    case 866:
        return 0x65;
    case 861:
        return 0x67;
    case 737:
        return 0x6A;
    case 857:
        return 0x6B;
    case 874:
        return 0x7C;
    case 1250:
        return 0xC8;
    case 1251:
        return 0xC9;
    case 1254:
        return 0xCA;
    case 1253:
        return 0xCB;
    default:
        // A file marked 0 is read back as 1251, not as the page asked for.
        return 0;
    }
}

} // namespace dbase
