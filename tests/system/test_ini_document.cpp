// The INI reader and editor shared by the settings file, the data source file and the registry
// hive: what each line means, and edits that change only the lines they set.

#include "system/ini_document.h"
#include "tests/support/print_qt.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using rulmo::sys::IniDocument;

struct ReadCase
{
    const char* what;
    QByteArray text;
    const char* section;
    const char* name;
    // No value means that no entry was found; an empty string means an entry with nothing after
    // its "=". The optional keeps the two apart, as a bare QString comparison of null and empty
    // would not.
    std::optional<QString> expected;
};

TEST(IniDocument, ReadsTheValueOfAnEntryInItsSection)
{
    // These bytes are not valid UTF-8: 0xCD opens a two-byte sequence, and 0xE0 cannot continue
    // it. That is what sends a line to the local code page.
    const QByteArray cp1251 = "\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8"; // "Настройки" in code page 1251
    // A section line changes what the lines below it belong to, even when it is damaged: "[B" ends
    // A without opening B, so y=2 is found under neither. A good "[a]" further down carries A on,
    // so the search must go past [B] to find y. When adding rows, remember that a hex escape
    // swallows every hex digit after it: no letter from a to f may follow such a byte directly.
    const ReadCase cases[] = {
        {"plain entry, blanks around name and value dropped", "[ODBC]\n  DefaultDir =  C:\\Base  \n", "ODBC",
            "DefaultDir", QStringLiteral("C:\\Base")},
        {"names without regard to letter case", "[odbc]\ndefaultdir=x\n", "ODBC", "DEFAULTDIR", QStringLiteral("x")},
        {"the byte-order mark is no part of the first section", "\xEF\xBB\xBF[ODBC]\r\nDefaultDir=x\r\n", "ODBC",
            "DefaultDir", QStringLiteral("x")},
        {"Windows line breaks", "[A]\r\nx=1\r\ny=2", "A", "y", QStringLiteral("2")},
        {"an \"=\" in the value belongs to it", "[A]\nx=a=b\n", "A", "x", QStringLiteral("a=b")},
        {"an empty value", "[A]\nx=\n", "A", "x", QStringLiteral("")},
        {"comments are no entries", "[A]\n;x=1\n# x=2\n", "A", "x", std::nullopt},
        {"a line without a name is no entry", "[A]\n=1\n", "A", "", std::nullopt},
        {"an entry of another section", "[A]\nx=1\n[B]\ny=2\n", "A", "y", std::nullopt},
        {"a missing section", "[A]\nx=1\n", "C", "x", std::nullopt},
        {"the first entry of that name", "[A]\nx=1\nx=2\n", "A", "x", QStringLiteral("1")},
        {"a second copy of a section is read too", "[A]\nx=1\n[B]\n[a]\ny=2\n", "A", "y", QStringLiteral("2")},
        {"entries under a damaged section line belong to no section", "[A]\nx=1\n[B\ny=2\n", "A", "y", std::nullopt},
        {"a damaged section line names no section", "[A]\nx=1\n[B\ny=2\n", "B", "y", std::nullopt},
        {"text after the closing bracket damages the line", "[B] ; note\ny=2\n", "B", "y", std::nullopt},
        {"the next good section line ends the damage", "[B\n[C]\nz=3\n", "C", "z", QStringLiteral("3")},
        {"an empty section name names nothing", "[]\nx=1\n", "", "x", std::nullopt},
        {"a UTF-8 value", "[Filter]\nИмя=Лада\n", "filter", "имя", QStringLiteral("Лада")},
        {"a value that is not UTF-8 is read in the local 8-bit code page", "[A]\nx=" + cp1251 + "\n", "A", "x",
            QString::fromLocal8Bit(cp1251)},
        {"a UTF-8 line after one that is not", "; " + cp1251 + "\n[A]\nx=Лада\n", "A", "x", QStringLiteral("Лада")},
        {"an empty text", "", "A", "x", std::nullopt},
    };
    // Each row is parsed afresh, and section and name are decoded from UTF-8 because some are
    // Cyrillic: "имя" has to find "Имя", so ignoring case must reach beyond ASCII.
    for (const ReadCase& c : cases)
        EXPECT_EQ(IniDocument::fromBytes(c.text).value(QString::fromUtf8(c.section), QString::fromUtf8(c.name)),
            c.expected)
            << c.what;
}

TEST(IniDocument, TheEntryKeepsTheNameAsTheFileSpellsIt)
{
    const IniDocument document = IniDocument::fromBytes("[Filter]\n  workid = 7\n");
    const auto entry = document.entry(QStringLiteral("FILTER"), QStringLiteral("WorkID"));
    // Stops the test when nothing was found, because the checks below dereference the entry.
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, QStringLiteral("workid"));
    EXPECT_EQ(entry->value, QStringLiteral("7"));
}

// An edit runs on a document parsed from the bytes before it, and the whole output is compared
// with the bytes after it, so a changed line break or byte-order mark fails the row too.
struct EditCase
{
    const char* what;
    QByteArray before;
    std::function<void(IniDocument&)> edit;
    QByteArray after;
};

// Hands over the complete line, not just the value, so a replaced entry takes the caller's
// spelling and loses its old blanks: setting "X" to 9 over "x=1" leaves "X=9".
void set(IniDocument& document, const char* section, const char* name, const char* value)
{
    document.setEntryLine(
        QString::fromUtf8(section), QString::fromUtf8(name), QString::fromUtf8(name) + u'=' + QString::fromUtf8(value));
}

TEST(IniDocument, AnEditChangesOnlyTheLinesItSets)
{
    // The byte pair \xcd\xe0 comes back only if untouched lines keep their raw bytes instead of
    // being decoded and encoded again. A new entry has to go above a damaged "[B": below it, the
    // entry would belong to no section and could not be read back. For y in the second copy of A,
    // all copies are searched before anything is added; otherwise the first copy would gain y=3
    // while the old y=2 stayed. The blank line before a new section is added only where none
    // stands yet, and none goes at the start of an empty text.
    const EditCase cases[] = {
        {"nothing set: every byte as read", "\xEF\xBB\xBF; \xcd\xe0\r\n[A]\r\n x = 1 \r\n\r\nz", [](IniDocument&) {},
            "\xEF\xBB\xBF; \xcd\xe0\r\n[A]\r\n x = 1 \r\n\r\nz"},
        {"new sections in the order set, parted by a blank line", "",
            [](IniDocument& d) {
                set(d, "Options", "CopyDSNFroStart", "1");
                set(d, "Filter", "WorkID", "0");
                set(d, "Filter", "TransID", "0");
            },
            "[Options]\nCopyDSNFroStart=1\n\n[Filter]\nWorkID=0\nTransID=0\n"},
        {"an entry replaced in place, line breaks and the missing last break kept", "[A]\r\nx=1\r\ny=2",
            [](IniDocument& d) { set(d, "a", "X", "9"); }, "[A]\r\nX=9\r\ny=2"},
        {"a new entry after the section's last line, before the blank lines", "[A]\nx=1\n; end of A\n\n\n[B]\ny=2\n",
            [](IniDocument& d) { set(d, "A", "n", "new"); }, "[A]\nx=1\n; end of A\nn=new\n\n\n[B]\ny=2\n"},
        {"a new entry right below a section line alone", "[A]\n[B]\n", [](IniDocument& d) { set(d, "A", "n", "1"); },
            "[A]\nn=1\n[B]\n"},
        {"a new entry stays above a damaged section line", "[A]\nx=1\n[B\ny=2\n",
            [](IniDocument& d) { set(d, "A", "n", "1"); }, "[A]\nx=1\nn=1\n[B\ny=2\n"},
        {"an entry of a second copy is replaced there", "[A]\nx=1\n\n[A]\ny=2\n",
            [](IniDocument& d) { set(d, "A", "y", "3"); }, "[A]\nx=1\n\n[A]\ny=3\n"},
        {"a new section after a blank line, once", "[A]\nx=1\n\n",
            [](IniDocument& d) { d.appendSection(QStringLiteral("B")); }, "[A]\nx=1\n\n[B]\n"},
        {"the byte-order mark and lines not UTF-8 stay", "\xEF\xBB\xBF[A]\nc=\xcd\xe0\n",
            [](IniDocument& d) { set(d, "A", "x", "Лада"); }, "\xEF\xBB\xBF[A]\nc=\xcd\xe0\nx=Лада\n"},
    };
    for (const EditCase& c : cases) {
        // A document of its own for each row, since the edit changes it in place.
        IniDocument document = IniDocument::fromBytes(c.before);
        c.edit(document);
        EXPECT_EQ(document.toBytes(), c.after) << c.what;
    }
}

} // namespace

// Needs neither an application object nor a private home, because the tests work on bytes in
// memory.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
