// An edit still open in the grid when the program ends, packs or clears: it is saved first, and
// one the record rules refuse is shown and stops the exit, the packing or the clearing.

#include "window_fixture.h"

#include "dbase/dbf_table.h"
#include "screens/data_page.h"
#include "store/data_module.h"
#include "tests/screens/gui_helpers.h"
#include "tests/support/table_files.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace apptest {
namespace {

using Kind = app::MessageRequest::Kind;
using screenstest::columnOf;
using screenstest::openEditor;
using screenstest::typeIntoCell;

class UnsavedEdit : public WindowTest
{
protected:
    QString fuelPath() const { return baseFolder() + QStringLiteral("/fuel.dbf"); }

    // One fill-up of today for "every vehicle", the fuel screen shown on it, and a new volume
    // typed into its cell with the editor still open.
    void startWithVolumeTyped(const QString& volume)
    {
        {
            auto fuel = dbase::Table::open(fuelPath(), dbase::OpenMode::Exclusive);
            const QDate today = QDate::currentDate();
            fuel->appendRecord({7, 0, 0, today, today.toString(QStringLiteral("yyyyMMdd")).toInt(), 40.5, 1000.0, 5});
        }
        writeIni("[Filter]\nTransID=0\nDateBegin=01.01.2000\n");
        ASSERT_TRUE(start());
        named<QAction>(u"actFuel"_s)->trigger();
        screenstest::settleEvents();
        auto* page = named<screens::DataPage>(u"pnlDataPage"_s);
        ASSERT_EQ(page->gridQuery()->recordCount(), 1);
        typeIntoCell(*page->grid(), 0, columnOf(*page, "volume"), volume);
        ASSERT_NE(openEditor(*page->grid()), nullptr);
        recorded.messages.clear();
    }

    QStringList fuelInFile() const { return testsupport::readWithDbfread(fuelPath(), {u"ID"_s, u"VOLUME"_s}); }

    // The shown refusal names the field; the window stays open on the base as it was.
    void expectRefusedAndNothingChanged()
    {
        const QStringList errors = recorded.texts(Kind::Error);
        ASSERT_EQ(errors.size(), 1) << recorded.messages.value(0).text.toStdString();
        EXPECT_TRUE(errors.first().contains(QStringLiteral("VOLUME"), Qt::CaseInsensitive))
            << errors.first().toStdString();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->data().connODBC.isOpen());
        EXPECT_EQ(fuelInFile(), QStringList {QStringLiteral("7|40.5")});
        EXPECT_EQ(testsupport::recordCount(fuelPath()), 1u);
        EXPECT_TRUE(state.askBeforeExit);
    }
};

TEST_F(UnsavedEdit, IsSavedWhenTheProgramEnds)
{
    startWithVolumeTyped(QStringLiteral("41,25"));
    named<QAction>(u"actFileExit"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorded.texts(Kind::Question), QStringList {QStringLiteral("Вы точно хотите выйти?")});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fuelInFile(), QStringList {QStringLiteral("7|41.25")});
}

TEST_F(UnsavedEdit, AnsweringNoToTheExitQuestionKeepsTheEditOpen)
{
    startWithVolumeTyped(QStringLiteral("41,25"));
    recorded.answer = [](const app::MessageRequest&) { return QMessageBox::No; };
    named<QAction>(u"actFileExit"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(openEditor(*named<QTableView>(u"grdTable"_s)), nullptr);
    EXPECT_EQ(fuelInFile(), QStringList {QStringLiteral("7|40.5")});
}

TEST_F(UnsavedEdit, IsSavedBeforePacking)
{
    startWithVolumeTyped(QStringLiteral("41,25"));
    named<QAction>(u"actPackTables"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorded.texts(Kind::Notice),
        QStringList {QStringLiteral("Сжатие завершено. Программа завершает свою работу!")});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fuelInFile(), QStringList {QStringLiteral("7|41.25")});
    EXPECT_EQ(testsupport::recordCount(fuelPath()), 1u);
}

TEST_F(UnsavedEdit, IsSavedBeforeClearing)
{
    startWithVolumeTyped(QStringLiteral("41,25"));
    named<QAction>(u"actClearTables"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    // The record was saved, then deleted by the clearing: marked deleted, with the new volume.
    EXPECT_TRUE(fuelInFile().isEmpty());
    auto fuel = dbase::Table::open(fuelPath(), dbase::OpenMode::Shared);
    ASSERT_EQ(fuel->recordCount(), 1u);
    EXPECT_TRUE(fuel->isDeleted(0));
    EXPECT_DOUBLE_EQ(fuel->record(0)[std::size_t(fuel->fieldIndex(QStringLiteral("VOLUME")))].toDouble(), 41.25);
}

// A volume wider than its field N(10,2): taken into the row, refused when it is written.
const QString kTooWide = QStringLiteral("123456789");

TEST_F(UnsavedEdit, ARefusedEditStopsTheExit)
{
    startWithVolumeTyped(kTooWide);
    const QString settingsBefore = readIni();
    named<QAction>(u"actFileExit"_s)->trigger();
    QCoreApplication::processEvents();
    expectRefusedAndNothingChanged();
    EXPECT_EQ(readIni(), settingsBefore) << "the settings are not written either";
}

TEST_F(UnsavedEdit, ARefusedEditStopsThePacking)
{
    startWithVolumeTyped(kTooWide);
    named<QAction>(u"actPackTables"_s)->trigger();
    QCoreApplication::processEvents();
    expectRefusedAndNothingChanged();
    EXPECT_FALSE(named<QPlainTextEdit>(u"memLog"_s)->toPlainText().contains(QStringLiteral("Упаковка таблиц...")));
}

TEST_F(UnsavedEdit, ARefusedEditStopsTheClearing)
{
    startWithVolumeTyped(kTooWide);
    named<QAction>(u"actClearTables"_s)->trigger();
    QCoreApplication::processEvents();
    expectRefusedAndNothingChanged();
    EXPECT_FALSE(named<QPlainTextEdit>(u"memLog"_s)->toPlainText().contains(QStringLiteral("Очистка таблиц...")));
}

} // namespace
} // namespace apptest
