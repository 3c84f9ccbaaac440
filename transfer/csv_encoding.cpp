/*
 * Judges the encoding of a CSV file by running its bytes once through a UTF-8 state machine and
 * weighing the counts. detectEncoding feeds chunks to one Utf8Scan, whose state carries over
 * between them, then calls finish() so that a sequence cut off by the end counts too. A verdict
 * rewinds the device for the caller; otherwise the first fault's position goes into a CsvError.
 * The device must be seekable.
 */
#include "transfer/csv_encoding.h"

#include "dbase/code_pages.h"

#include <QDir>
#include <QIODevice>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

constexpr qint64 kChunk = 1 << 16;

[[noreturn]] void unreadable(const QString& source, const QIODevice& device)
{
    throw rulmo::FileError(
        u"Не удалось прочитать файл %1: %2"_s.arg(QDir::toNativeSeparators(source), device.errorString()));
}

// A strict UTF-8 check byte by byte (no overlong forms, no surrogates, nothing past U+10FFFF)
// that counts the valid multi-byte sequences and the invalid ones and keeps where the first
// invalid one is.
class Utf8Scan
{
public:
    void feed(const unsigned char* bytes, qsizetype size)
    {
        // The offset moves only after step(), so there it is the byte's own place in the file,
        // wherever the chunks were cut.
        for (qsizetype i = 0; i < size; ++i, ++m_offset)
            step(bytes[i]);
    }

    void finish()
    {
        if (m_need > 0)
            invalid(m_sequenceStart); // cut off at the end of the file
    }

    qint64 valid = 0;
    qint64 invalidCount = 0;
    bool undefinedIn1251 = false; // 0x98, the one byte Windows-1251 leaves undefined
    int firstLine = 0; // 0: none
    qint64 firstOffset = 0; // in the file, from 0
    qint64 firstLineStart = 0; // offset of that line's first byte
    unsigned char firstByte = 0;

private:
    void step(unsigned char b)
    {
        m_current = b;
        // Tested before the sequence logic, so a 0x98 inside valid UTF-8 counts too: И is D0 98,
        // and a text with it is not taken for Windows-1251.
        undefinedIn1251 = undefinedIn1251 || b == 0x98;
        if (m_need > 0) {
            // The bounds may be narrowed for a sequence's second byte only; later bytes get the
            // full range back.
            if (b >= m_low && b <= m_high) {
                m_low = 0x80;
                m_high = 0xBF;
                if (--m_need == 0)
                    ++valid;
                return;
            }
            // The byte that broke the sequence is judged again below as a possible start:
            // Windows-1251 «да;» (E4 E0 3B) gives two invalid sequences. A line feed here is still
            // counted, after the fault was noted on its own line.
            invalid(m_sequenceStart);
            m_need = 0;
        }
        if (b == '\n') {
            ++m_line;
            m_lineStart = m_offset + 1;
            return;
        }
        if (b < 0x80)
            return;
        m_sequenceStart = m_offset;
        m_low = 0x80;
        m_high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            m_need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            m_need = 2;
            // Without the narrowed range E0 80 80 would pass as an overlong form and ED A0 80 as
            // the surrogate U+D800.
            m_low = b == 0xE0 ? 0xA0 : 0x80;
            m_high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            m_need = 3;
            m_low = b == 0xF0 ? 0x90 : 0x80;
            m_high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            invalid(m_offset);
        }
        if (m_need > 0)
            m_leadByte = b;
    }

    void invalid(qint64 at)
    {
        if (invalidCount++ == 0) {
            firstLine = m_line;
            firstOffset = at;
            firstLineStart = m_lineStart;
            // A sequence is found broken after its start, so the saved lead byte is reported: for
            // E4 3B that is E4.
            firstByte = at == m_offset ? m_current : m_leadByte;
        }
    }

    qint64 m_offset = 0;
    int m_line = 1;
    qint64 m_lineStart = 0;
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    qint64 m_sequenceStart = 0;
    unsigned char m_leadByte = 0;
    unsigned char m_current = 0;
};

// The line that holds the first invalid byte, read as Windows-1251, for the message.
QString lineAs1251(QIODevice& device, qint64 lineStart, const QString& source)
{
    if (!device.seek(lineStart))
        unreadable(source, device);
    // The length limit keeps a file without line feeds from being loaded whole for one message.
    QByteArray bytes = device.read(rulmo::kQuotedValueChars * 2);
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    QString line = dbase::detail::CodePage::get(1251).decode(bytes.constData(), bytes.size());
    line.replace(QChar(0), QChar(0xFFFD)); // a message carries no NUL
    return line;
}

} // namespace

TextEncoding detectEncoding(QIODevice& device, const QString& source)
{
    if (!device.seek(0))
        unreadable(source, device);
    const QByteArray head = device.peek(3);
    // FF and FE are invalid in UTF-8, so without this test a UTF-16 file could be counted as
    // Windows-1251.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        throw CsvError(1, u"файл в UTF-16 (так говорит его метка порядка байт); сохраните его в UTF-8"_s);
    const bool bom = head == QByteArrayLiteral("\xEF\xBB\xBF");
    Utf8Scan scan;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(chunk.data(), kChunk);
        if (got < 0)
            unreadable(source, device);
        if (got == 0)
            break;
        scan.feed(reinterpret_cast<const unsigned char*>(chunk.constData()), got);
    }
    scan.finish();
    // Without a mark, 40 invalid against 2 valid sequences means Windows-1251; 1 against 500 is
    // refused as damaged UTF-8.
    if (scan.invalidCount == 0 || (!bom && scan.invalidCount >= scan.valid && !scan.undefinedIn1251)) {
        if (!device.seek(0))
            unreadable(source, device);
        return scan.invalidCount == 0 ? (bom ? TextEncoding::Utf8WithBom : TextEncoding::Utf8)
                                      : TextEncoding::Windows1251;
    }
    // The byte in the line counts from 1, the offset in the file from 0.
    QString message = u"текст не в UTF-8: байт %1 этой строки (%2 от начала файла) равен 0x%3"_s
                          .arg(scan.firstOffset - scan.firstLineStart + 1)
                          .arg(scan.firstOffset)
                          .arg(QString::number(scan.firstByte, 16).toUpper());
    if (bom)
        message = u"файл начинается с метки порядка байт UTF-8, но его "_s + message;
    if (!scan.undefinedIn1251)
        message += u"; если файл в Windows-1251, строка в нём читается как «%1»"_s.arg(
            rulmo::valueExcerpt(lineAs1251(device, scan.firstLineStart, source)));
    throw CsvError(scan.firstLine, message);
}

} // namespace transfer
