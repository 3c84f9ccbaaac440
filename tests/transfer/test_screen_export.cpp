// CSV export of the table screens over a demonstration-like base: each screen's header and a row
// with linked names, a date, decimals, texts that need quoting and empty values; only the rows
// that pass the query's filter; the whole base as eight files; errors that name the file.

#include "transfer/screen_export.h"

#include "export_base.h"

#include "store/data_module.h"
#include "store/record_filters.h"
#include "system/error.h"
#include "tests/support/print_qt.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Exports screens of a prepared base to CSV and compares the raw bytes, split into records, with
// the expected header and sample row of each screen. The fixture sets Russian regional settings,
// builds the base and connects one data module, whose queries the tests filter, move or edit
// before exporting. A single-screen export follows that query state, while a whole-base export
// must ignore it and leave it untouched. The byte order mark below is required at the start of
// every file that is split, and is removed before the header is compared.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

class ScreenExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::useRussianSettings();
        ASSERT_TRUE(dir.isValid());
        baseFolder = dir.filePath(u"base"_s);
        fillUps = transfertest::makeExportBase(baseFolder);
        data.connectFolder(baseFolder);
    }
    // The default locale belongs to the whole process, so it is put back for later tests,
    // including after a test that switches it itself.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Returns the data module's own query, not a copy: a filter or edit made through this
    // reference is what the next export sees.
    db::Query& queryOf(store::Screen screen)
    {
        db::Query* query = store::queryByName(data, store::screenDefinition(screen).queryName);
        if (query == nullptr)
            throw std::logic_error("no query for a screen");
        return *query;
    }
    // The screen's file as the window would write it now.
    QByteArray exported(store::Screen screen)
    {
        // Opens the query only when it is closed, so a filter, current row or pending edit set by
        // the test stays in place.
        db::Query& query = queryOf(screen);
        if (!query.isActive())
            query.open();
        const QString path = dir.filePath(transfer::ScreenFileStem(screen) + u"-screen.csv"_s);
        transfer::ExportScreen(store::screenDefinition(screen), query, path);
        return testsupport::readFile(path);
    }

    // Members are destroyed in reverse order, so the data module goes before the folder that holds
    // its tables is removed. Keep dir declared ahead of data.
    QTemporaryDir dir;
    QString baseFolder;
    int fillUps = 0;
    store::DataModule data;
};

// The records of a file, line ends inside quotes kept in their record.
QList<QByteArray> records(QByteArray bytes)
{
    EXPECT_TRUE(bytes.startsWith(kBom));
    bytes.remove(0, kBom.size());
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> result;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A doubled quote flips the state twice and leaves it as it was, so "Газель ""Бизнес"";
        // фургон" stays quoted up to its last character. The quotes themselves are kept in the
        // record.
        if (c == '"')
            quoted = !quoted;
        // Only CR LF outside quotes ends a record; the extra step of i passes over the LF. A lone
        // CR or LF is kept as text.
        if (!quoted && c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            result.append(current);
            current.clear();
            ++i;
            continue;
        }
        current.append(c);
    }
    // Text left over means the last record was never closed, for example by an unbalanced quote.
    EXPECT_TRUE(current.isEmpty()) << current.toStdString();
    return result;
}

TEST_F(ScreenExport, EachScreenWritesItsCaptionsAndRowsAsTheGridShowsThem)
{
    for (const transfertest::ScreenCase& c : transfertest::screenCases()) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QList<QByteArray> lines = records(exported(c.screen));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(QString::fromUtf8(lines.front()), QString::fromUtf8(c.header));
        EXPECT_TRUE(lines.contains(c.line)) << "no line " << c.line.toStdString();
        // The extra record is the header.
        EXPECT_EQ(lines.size(), queryOf(c.screen).recordCount() + 1);
    }
}

TEST_F(ScreenExport, EmptyValuesStayEmptyAndAnEmptyCheckBoxIsNo)
{
    const QList<QByteArray> lines = records(exported(store::Screen::Pay));
    // The missing date and amounts stay empty, but the check box reads Нет and the unset links
    // show their placeholder names.
    EXPECT_TRUE(lines.contains(QByteArray(";Без даты;;;Нет;;<Все>;<Не указана>;<Не указано>;")))
        << QByteArray(lines.join('\n')).right(400).toStdString();
}

TEST_F(ScreenExport, NumbersTakeTheRegionalDecimalSeparatorAndNoGrouping)
{
    struct Case
    {
        QLocale locale;
        QByteArray line;
    };
    const Case cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "01.03.2024;123456,5;\"Газель \"\"Бизнес\"\"; фургон\""},
        {QLocale::c(), "01.03.2024;123456.5;\"Газель \"\"Бизнес\"\"; фургон\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The query stays open from the first pass to the second, so the separator has to be
        // chosen while exporting, not while opening. The date keeps its form in both locales.
        QLocale::setDefault(c.locale);
        EXPECT_TRUE(records(exported(store::Screen::Run)).contains(c.line));
    }
}

TEST_F(ScreenExport, AFilteredScreenWritesOnlyTheRowsThatPassTheFilter)
{
    db::Query& fuel = queryOf(store::Screen::Fuel);
    fuel.open();
    // Makes sure the filter has many rows to drop; otherwise the one-row result below would prove
    // little.
    ASSERT_GT(fuel.recordCount(), 100);
    fuel.setFilter(store::DatedScreenFilter(QDate(2024, 2, 1), QDate(2024, 2, 29), transfertest::kOddVehicle));
    fuel.setFiltered(true);
    const transfertest::ScreenCase& fuelCase = transfertest::screenCases().front();
    EXPECT_EQ(records(exported(store::Screen::Fuel)), (QList<QByteArray> {fuelCase.header, fuelCase.line}));

    // No fill-up falls in 2030, and a file without rows still carries its header.
    fuel.setFilter(store::DatedScreenFilter(QDate(2030, 1, 1), QDate(2030, 12, 31), 0));
    EXPECT_EQ(records(exported(store::Screen::Fuel)), QList<QByteArray> {fuelCase.header});
}

TEST_F(ScreenExport, APendingEditIsWrittenAsTheGridShowsIt)
{
    db::Query& trans = queryOf(store::Screen::Trans);
    trans.open();
    trans.first();
    // The edit is never posted, so the new name can only come from the query's edited row. Its
    // semicolon also forces the quotes.
    trans.edit();
    trans.setValue(u"name", u"Правка; не сохранена"_s);
    const QList<QByteArray> lines = records(exported(store::Screen::Trans));
    EXPECT_TRUE(lines.contains(QByteArray("\"Правка; не сохранена\"")));
    trans.cancel();
}

TEST_F(ScreenExport, TheWholeBaseIsOneFilePerScreenWithEveryRowWhateverTheWindowFilters)
{
    db::Query& fuel = queryOf(store::Screen::Fuel);
    fuel.open();
    fuel.setFilter(store::DatedScreenFilter(QDate(2024, 2, 1), QDate(2024, 2, 29), transfertest::kOddVehicle));
    fuel.setFiltered(true);
    // Leaves the window's query on a known row, index 0 of the single filtered one, so a cursor
    // moved by the export can be noticed below.
    fuel.last();

    const QString folder = dir.filePath(u"out/csv"_s); // made on the way
    const QStringList written = transfer::ExportDatabase(data, folder);

    QStringList expectedNames;
    for (const transfertest::ScreenCase& c : transfertest::screenCases())
        expectedNames << c.fileName;
    QStringList names;
    for (const QString& path : written)
        names << QFileInfo(path).fileName();
    // The returned paths must follow the order of the screen cases, not merely name the same
    // files.
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name).size(), 8);
    for (const transfertest::ScreenCase& c : transfertest::screenCases()) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QList<QByteArray> lines = records(testsupport::readFile(QDir(folder).filePath(c.fileName)));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front(), c.header);
        EXPECT_TRUE(lines.contains(c.line));
    }
    // All fill-ups are written although the window's filter lets one through.
    EXPECT_EQ(records(testsupport::readFile(QDir(folder).filePath(u"fuel.csv"_s))).size(), fillUps + 1);
    // The window's query keeps its filter and its row.
    EXPECT_EQ(fuel.recordCount(), 1);
    EXPECT_EQ(fuel.currentRow(), 0);
    EXPECT_EQ(
        fuel.filter(), store::DatedScreenFilter(QDate(2024, 2, 1), QDate(2024, 2, 29), transfertest::kOddVehicle));
}

TEST_F(ScreenExport, AFileThatCannotBeWrittenIsAFileErrorNamingIt)
{
    // A plain file stands where a folder is needed, so neither a file inside it nor the export
    // folder itself can be created.
    const QString blocker = dir.filePath(u"plain-file"_s);
    testsupport::writeFile(blocker, "x");
    const QString intoFile = blocker + u"/fuel.csv"_s;
    // Gives an empty text when nothing is thrown, which fails the checks below; an exception of
    // another type passes through and fails the test.
    const auto messageOf = [](const std::function<void()>& work) -> QString {
        try {
            work();
        } catch (const rulmo::FileError& error) {
            return error.message();
        }
        return {};
    };
    db::Query& fuel = queryOf(store::Screen::Fuel);
    fuel.open();
    EXPECT_TRUE(messageOf([&] {
        transfer::ExportScreen(store::screenDefinition(store::Screen::Fuel), fuel, intoFile);
    }).contains(QDir::toNativeSeparators(intoFile)));
    EXPECT_TRUE(
        messageOf([&] { transfer::ExportDatabase(data, blocker); }).contains(QDir::toNativeSeparators(blocker)));
    // The failed exports must not have replaced or emptied the file in their way.
    EXPECT_EQ(testsupport::readFile(blocker), QByteArray("x"));
}

TEST(ScreenFileStems, NameEveryScreenOnceAndReadBack)
{
    QStringList stems;
    for (const store::ScreenDefinition& screen : store::screenCatalogue()) {
        const QString stem = transfer::ScreenFileStem(screen.screen);
        EXPECT_EQ(transfer::ScreenByFileStem(stem), screen.screen) << stem.toStdString();
        stems << stem;
    }
    // The order is that of the screen catalogue, so reordering the catalogue breaks this check as
    // well.
    EXPECT_EQ(stems,
        (QStringList {u"fuel"_s, u"run"_s, u"pay"_s, u"place"_s, u"ptype"_s, u"trans"_s, u"work"_s, u"wtype"_s}));
    // Reading back needs the exact stem: an empty text, other letter case, an added extension or
    // an unknown name gives no screen.
    for (const QString& wrong : {u""_s, u"Fuel"_s, u"fuel.csv"_s, u"metric"_s})
        EXPECT_FALSE(transfer::ScreenByFileStem(wrong).has_value()) << wrong.toStdString();
}

} // namespace
