// Saving on the data screens as a user does: a fill-up, reading or purchase without its date and
// a reading without its vehicle are refused with a message naming the field, the row stays open
// and no table file changes; a reading below the vehicle's previous one is saved and logged.

#include "window_fixture.h"

#include "screens/data_page.h"
#include "store/record_rules.h"
#include "tests/screens/gui_helpers.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTableView>

namespace apptest {
namespace {

using Kind = app::MessageRequest::Kind;
using screens::NavigatorButton;
using screenstest::columnOf;
using screenstest::typeIntoCell;

class RecordRefusal : public WindowTest
{
protected:
    QString table(const QString& name) const { return baseFolder() + u'/' + name + u".dbf"_s; }

    void startOn(const char* action)
    {
        testsupport::appendRow(table(u"trans"_s), {1, u"Нива"_s});
        testsupport::appendRow(table(u"run"_s), {1, 1, QDate(2026, 10, 1), 20261001, 52150.0});
        writeIni("[Filter]\nTransID=0\nDateBegin=01.01.2026\nDateEnd=31.12.2026\n");
        ASSERT_TRUE(start());
        named<QAction>(QLatin1String(action))->trigger();
        screenstest::settleEvents();
        page = named<screens::DataPage>(u"pnlDataPage"_s);
        for (const char* name : {"fuel", "run", "pay"})
            before[QLatin1String(name)] = testsupport::readFile(table(QLatin1String(name)));
        recorded.messages.clear();
    }

    // Types into a cell of the row being made; the editor stays open until the next cell or the
    // navigator takes its text into the row.
    void type(const char* field, const QString& text)
    {
        const int row = page->gridQuery()->currentRow();
        typeIntoCell(*page->grid(), row, columnOf(*page, field), text);
    }

    void expectFilesUnchanged()
    {
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(testsupport::readFile(table(it.key())), it.value()) << it.key().toStdString();
    }

    screens::DataPage* page = nullptr;
    QMap<QString, QByteArray> before;
};

struct UndatedCase
{
    const char* action;
    const char* field; // a value typed, the date left empty
    const char* value;
};

class UndatedRow : public RecordRefusal, public ::testing::WithParamInterface<UndatedCase>
{
};

TEST_P(UndatedRow, IsRefusedAndStaysOpenWithNoFileChanged)
{
    const UndatedCase& c = GetParam();
    startOn(c.action);
    screenstest::press(*page, NavigatorButton::Insert);
    type(c.field, QString::fromLatin1(c.value));
    screenstest::press(*page, NavigatorButton::Post);
    EXPECT_EQ(recorded.texts(Kind::Notice), QStringList {QString::fromUtf16(store::kNoDateMessage)});
    EXPECT_TRUE(recorded.texts(Kind::Error).isEmpty());
    EXPECT_EQ(page->gridQuery()->state(), db::QueryState::Insert);
    EXPECT_FALSE(page->gridQuery()->value(QString::fromLatin1(c.field)).isNull()) << "what was typed stays";
    expectFilesUnchanged();
    // Ending the program saves what is open first: refused the same way, the window stays.
    recorded.messages.clear();
    named<QAction>(u"actFileExit"_s)->trigger();
    screenstest::settleEvents();
    EXPECT_EQ(recorded.texts(Kind::Notice), QStringList {QString::fromUtf16(store::kNoDateMessage)});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(page->gridQuery()->state(), db::QueryState::Insert);
    expectFilesUnchanged();
    // With its date the same row is saved.
    recorded.messages.clear();
    type("date2", u"02.10.2026"_s);
    if (QLatin1StringView(c.action) == "actRun"_L1) // a reading also needs its vehicle
        screenstest::pickInLookup(*page, page->gridQuery()->currentRow(), "_trans", u"Нива"_s);
    screenstest::press(*page, NavigatorButton::Post);
    EXPECT_TRUE(recorded.messages.isEmpty()) << recorded.messages.value(0).text.toStdString();
    EXPECT_EQ(page->gridQuery()->state(), db::QueryState::Browse);
}

INSTANTIATE_TEST_SUITE_P(DatedScreens, UndatedRow,
    ::testing::Values(UndatedCase {"actFuel", "volume", "40,5"}, UndatedCase {"actPay", "value1", "350"},
        UndatedCase {"actRun", "value", "52300"}));

TEST_F(RecordRefusal, AReadingWithoutItsVehicleIsRefusedThenSavedOnceItHasOne)
{
    startOn("actRun");
    screenstest::press(*page, NavigatorButton::Insert);
    type("date2", u"05.10.2026"_s);
    type("value", u"52400"_s);
    screenstest::press(*page, NavigatorButton::Post);
    EXPECT_EQ(recorded.texts(Kind::Notice), QStringList {QString::fromUtf16(store::kNoVehicleMessage)});
    EXPECT_EQ(page->gridQuery()->state(), db::QueryState::Insert);
    expectFilesUnchanged();

    recorded.messages.clear();
    screenstest::pickInLookup(*page, page->gridQuery()->currentRow(), "_trans", u"Нива"_s);
    screenstest::press(*page, NavigatorButton::Post);
    EXPECT_TRUE(recorded.messages.isEmpty()) << recorded.messages.value(0).text.toStdString();
    EXPECT_EQ(page->gridQuery()->state(), db::QueryState::Browse);
    EXPECT_EQ(testsupport::liveColumn(table(u"run"_s), u"VALUE"_s), (QVariantList {52150.0, 52400.0}));
}

TEST_F(RecordRefusal, AReadingBelowThePreviousOneIsSavedAndTheLogSaysSo)
{
    startOn("actRun");
    screenstest::press(*page, NavigatorButton::Insert);
    type("date2", u"03.10.2026"_s);
    type("value", u"5215"_s);
    screenstest::pickInLookup(*page, page->gridQuery()->currentRow(), "_trans", u"Нива"_s);
    screenstest::press(*page, NavigatorButton::Post);
    EXPECT_TRUE(recorded.messages.isEmpty());
    EXPECT_EQ(testsupport::liveColumn(table(u"run"_s), u"VALUE"_s), (QVariantList {52150.0, 5215.0}));
    const QStringList log = named<QPlainTextEdit>(u"memLog"_s)->toPlainText().split(u'\n');
    EXPECT_EQ(log.count(u"Пробег 5 215 км на 03.10.2026 меньше предыдущего показания этого транспорта: "
                        u"52 150 км на 01.10.2026."_s),
        1)
        << log.join(u'|').toStdString();
}

} // namespace
} // namespace apptest
