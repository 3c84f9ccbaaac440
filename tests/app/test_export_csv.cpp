// CSV export from the window: "Экспорт в CSV…" and the grid's context menu write the shown screen
// as filtered, after saving (or refusing) what is typed; without a data screen it says so;
// "Экспорт базы в CSV…" writes eight files into the chosen folder; a file that cannot be written
// goes to the error display with its path. The file choosers are the test's.

#include "window_fixture.h"

#include "app/access_keys.h"

#include "screens/data_page.h"
#include "tests/screens/gui_helpers.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>

namespace apptest {
namespace {

using Kind = app::MessageRequest::Kind;

// Expected files are compared as whole byte arrays, so each one has to start with this UTF-8 byte
// order mark, and a missing or doubled mark fails the test.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kFuelHeader = "Дата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт\r\n";

class ExportCsv : public WindowTest
{
protected:
    // The base class goes first because the table paths depend on its folder. Rows and settings
    // are written here, before any test calls start(), so the window opens on them.
    void SetUp() override
    {
        WindowTest::SetUp();
        // The names are picked to force CSV quoting: this one contains the field separator, and
        // the place below contains double quotes.
        testsupport::appendNamedRow(table(u"trans"_s), {{u"ID"_s, 1}, {u"NAME"_s, u"Нива; 4x4"_s}});
        testsupport::appendNamedRow(
            table(u"place"_s), {{u"ID"_s, 3}, {u"NAME"_s, u"АЗС \"Лукойл\""_s}, {u"PTID"_s, 0}});
        addFuel(7, QDate::currentDate(), 40.5, 1000);
        // This fill-up must appear in an export of the screen as well as in an export of the whole
        // base.
        addFuel(8, QDate(1999, 12, 31), 30, 700); // before the period
        writeIni("[Filter]\nTransID=0\nDateBegin=01.01.2000\n");
        // The lambda reads "chosen" when the chooser is called, so a test may set or change it
        // after start().
        recorded.chooseFile = [this](const app::FileRequest&) { return chosen; };
    }

    QString table(const QString& name) const { return baseFolder() + u"/"_s + name + u".dbf"_s; }
    // Both rows point at the vehicle (TRID 1) and place (PID 3) added in SetUp, and the same day
    // is stored twice, as a date and as a key.
    void addFuel(int id, const QDate& day, double volume, double sum) const
    {
        testsupport::appendNamedRow(table(u"fuel"_s),
            {{u"ID"_s, id}, {u"TRID"_s, 1}, {u"PID"_s, 3}, {u"DATE2"_s, day}, {u"DATE1"_s, testsupport::dateKey(day)},
                {u"VOLUME"_s, volume}, {u"SUM1"_s, sum}, {u"RATE"_s, 5}});
    }
    // The line of the fill-up of today as the file holds it.
    static QByteArray todayLine(const char* volume)
    {
        // The volume is passed as the file writes it, with a decimal comma. A name with a
        // semicolon is put in quotes, and quotes inside a name are doubled as well, so АЗС
        // "Лукойл" becomes "АЗС ""Лукойл""".
        return QDate::currentDate().toString(u"dd.MM.yyyy"_s).toUtf8() + ';' + volume
            + ";1000;5;\"АЗС \"\"Лукойл\"\"\";\"Нива; 4x4\"\r\n";
    }
    void openScreen(const QString& action)
    {
        ASSERT_TRUE(start());
        named<QAction>(action)->trigger();
        screenstest::settleEvents();
        // Messages from opening the window and screen are dropped, so later checks count only what
        // the export itself reports.
        recorded.messages.clear();
    }
    QString logText() const { return named<QPlainTextEdit>(u"memLog"_s)->toPlainText(); }

    QString chosen;
};

TEST_F(ExportCsv, TheActionWritesTheShownScreenAsFiltered)
{
    openScreen(u"actFuel"_s);
    chosen = dir.filePath(u"fill-ups.csv"_s);
    named<QAction>(u"actExportCsv"_s)->trigger();

    // Only today's line is expected: the fill-up of 31.12.1999 is before DateBegin=01.01.2000 and
    // stays out.
    EXPECT_EQ(testsupport::readFile(chosen), kBom + kFuelHeader + todayLine("40,5"));
    EXPECT_TRUE(recorded.messages.isEmpty()) << recorded.messages.value(0).text.toStdString();
    ASSERT_EQ(recorded.fileRequests.size(), 1);
    const app::FileRequest& request = recorded.fileRequests.front();
    EXPECT_EQ(request.kind, app::FileRequest::Kind::SaveFile);
    // The request carries the name the program proposes, which comes from the screen; the file
    // written is the one the chooser returned, fill-ups.csv.
    EXPECT_EQ(QFileInfo(request.path).fileName(), u"fuel.csv"_s);
    EXPECT_TRUE(request.filter.contains(u"*.csv"_s));
    EXPECT_TRUE(logText().contains(u"Экспорт в CSV: 1 строка в файл "_s + QDir::toNativeSeparators(chosen)))
        << logText().toStdString();

    // The next chooser starts in the folder written to.
    named<QAction>(u"actExportCsv"_s)->trigger();
    ASSERT_EQ(recorded.fileRequests.size(), 2);
    EXPECT_EQ(QFileInfo(recorded.fileRequests.back().path).absolutePath(), QFileInfo(chosen).absolutePath());
}

TEST_F(ExportCsv, TheGridsContextMenuWritesTheShownScreen)
{
    openScreen(u"actTrans"_s);
    auto* grid = named<QTableView>(u"grdTable"_s);
    const QPoint point(5, 5);
    // A table view takes context menu events on its viewport, so the event is sent there, with the
    // same point given in local and in global coordinates.
    QContextMenuEvent click(QContextMenuEvent::Mouse, point, grid->viewport()->mapToGlobal(point));
    QApplication::sendEvent(grid->viewport(), &click);
    auto* menu = named<QMenu>(u"pmnGrid"_s);
    EXPECT_TRUE(menu->isVisible());
    // Pointers are compared: the menu must hold the very action of the main window, not a second
    // one with the same text.
    ASSERT_EQ(menu->actions(), QList<QAction*> {named<QAction>(u"actExportCsv"_s)});
    EXPECT_EQ(app::withoutAccessKey(menu->actions().front()->text()), u"Экспорт в CSV…"_s);

    chosen = dir.filePath(u"trans.csv"_s);
    menu->actions().front()->trigger();
    // Triggering an action from code does not close a menu that is showing, so it is hidden by
    // hand.
    menu->hide();
    // The row "<Все>" of the vehicle table is exported like any other, and only the name with a
    // semicolon gets quotes.
    EXPECT_EQ(testsupport::readFile(chosen), kBom + "Наименование\r\n<Все>\r\n\"Нива; 4x4\"\r\n");
}

TEST_F(ExportCsv, WithoutADataScreenItSaysSoAndAsksForNoFile)
{
    ASSERT_TRUE(start()); // on the report page
    chosen = dir.filePath(u"never.csv"_s);
    named<QAction>(u"actExportCsv"_s)->trigger();
    EXPECT_EQ(recorded.texts(Kind::Notice),
        QStringList {u"Экспорт в CSV выгружает таблицу данных: откройте её в меню \"Данные\"."_s});
    EXPECT_TRUE(recorded.fileRequests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

TEST_F(ExportCsv, WhatIsTypedIsSavedFirstOrRefusedAndNothingWritten)
{
    struct Case
    {
        const char* typed;
        bool saved;
    };
    // The first value fits the VOLUME field and must reach both the table and the file. The second
    // is too large for it, so the export must stop at the error.
    for (const Case c : {Case {"41,25", true}, Case {"123456789", false}}) {
        SCOPED_TRACE(c.typed);
        openScreen(u"actFuel"_s);
        auto* page = named<screens::DataPage>(u"pnlDataPage"_s);
        screenstest::typeIntoCell(*page->grid(), 0, screenstest::columnOf(*page, "volume"), QString::fromUtf8(c.typed));
        // The editor has to be open when the export is triggered, otherwise there would be no
        // typed text left to save.
        ASSERT_NE(screenstest::openEditor(*page->grid()), nullptr);
        chosen = dir.filePath(QString::fromLatin1(c.typed) + u".csv"_s);
        named<QAction>(u"actExportCsv"_s)->trigger();
        if (c.saved) {
            EXPECT_TRUE(recorded.messages.isEmpty());
            EXPECT_EQ(testsupport::readFile(chosen), kBom + kFuelHeader + todayLine("41,25"));
            // The table is read back too, to show that the typed value was stored and not just
            // exported; row 8 stays as it was.
            EXPECT_EQ(testsupport::readWithDbfread(table(u"fuel"_s), {u"ID"_s, u"VOLUME"_s}),
                (QStringList {u"7|41.25"_s, u"8|30.0"_s}));
        } else {
            const QStringList errors = recorded.texts(Kind::Error);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.front().contains(u"VOLUME"_s, Qt::CaseInsensitive)) << errors.front().toStdString();
            EXPECT_FALSE(QFileInfo::exists(chosen));
        }
        // Each pass starts its own window, so the last one is taken down here. The framework calls
        // TearDown again after the test body, so it must bear a repeated call.
        TearDown();
    }
}

TEST_F(ExportCsv, AFileThatCannotBeWrittenGoesToTheErrorDisplayWithItsPath)
{
    openScreen(u"actRun"_s);
    // A path below a plain file cannot be created whatever rights the user has, so the failure
    // does not depend on permissions.
    const QString blocker = dir.filePath(u"plain-file"_s);
    testsupport::writeFile(blocker, "x");
    chosen = blocker + u"/run.csv"_s;
    named<QAction>(u"actExportCsv"_s)->trigger();
    const QStringList errors = recorded.texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QDir::toNativeSeparators(chosen))) << errors.front().toStdString();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ExportCsv, TheWholeBaseGoesIntoTheChosenFolderAndAsksBeforeReplacing)
{
    ASSERT_TRUE(start());
    chosen = dir.filePath(u"csv"_s);
    ASSERT_TRUE(QDir().mkpath(chosen));
    named<QAction>(u"actExportBaseCsv"_s)->trigger();
    ASSERT_EQ(recorded.fileRequests.size(), 1);
    EXPECT_EQ(recorded.fileRequests.front().kind, app::FileRequest::Kind::Folder);
    const QStringList names {u"fuel.csv"_s, u"pay.csv"_s, u"place.csv"_s, u"ptype.csv"_s, u"run.csv"_s,
        u"trans.csv"_s, u"work.csv"_s, u"wtype.csv"_s};
    // The whole listing is compared, so an extra file fails the test just as a missing one does.
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files, QDir::Name), names);
    // Every row, whatever the window's period.
    const QString fuel = QDir(chosen).filePath(u"fuel.csv"_s);
    EXPECT_EQ(testsupport::readFile(fuel),
        kBom + kFuelHeader + todayLine("40,5") + "31.12.1999;30;700;5;\"АЗС \"\"Лукойл\"\"\";\"Нива; 4x4\"\r\n");
    EXPECT_TRUE(logText().contains(u"Экспорт базы в CSV: 8 файлов в папку "_s + QDir::toNativeSeparators(chosen)));
    EXPECT_TRUE(recorded.messages.isEmpty());

    // Files of an earlier export: replaced only when the answer is Yes.
    testsupport::writeFile(fuel, "old");
    // No comes first: it must leave "old" in place, which the Yes pass then finds and replaces.
    // The single comparison at the end of the loop covers both outcomes.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        recorded.messages.clear();
        recorded.answer = [answer](const app::MessageRequest&) { return answer; };
        named<QAction>(u"actExportBaseCsv"_s)->trigger();
        EXPECT_EQ(recorded.texts(Kind::Question),
            QStringList {u"В папке \"%1\" уже есть fuel.csv, run.csv, pay.csv, place.csv, ptype.csv, trans.csv, "
                         u"work.csv, wtype.csv. Заменить?"_s.arg(QDir::toNativeSeparators(chosen))});
        EXPECT_EQ(testsupport::readFile(fuel) == "old", answer == QMessageBox::No);
    }
}

} // namespace
} // namespace apptest
