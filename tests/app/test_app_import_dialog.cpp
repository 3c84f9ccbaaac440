// "Файл" → "Импорт из другой программы…" driven offscreen by object names: two files of two
// apps, the app found in each shown, the file without a vehicle put under a vehicle of the base,
// both written in one go, and the log line.

#include "window_fixture.h"

#include "store/data_module.h"
#include "tests/support/table_files.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <deque>

namespace {

using namespace Qt::StringLiterals;
using apptest::childNamed;

QString fixture(const char* name)
{
    return QStringLiteral(RULMO_SOURCE_DIR "/tests/transfer/apps/") + QString::fromLatin1(name);
}

// Feeds the dialog's file chooser from a queue, so that a test lists its files up front and each
// press of the add button takes the next one.
class AppImportDialogTest : public apptest::ImportWindowTest
{
protected:
    std::deque<QString> chosenFiles;

    bool startWithImport()
    {
        return startDriving([this] {
            // The front is copied before the pop destroys it; an exhausted queue gives an empty
            // path instead of touching an empty deque.
            const QString next = chosenFiles.empty() ? QString() : chosenFiles.front();
            if (!chosenFiles.empty())
                chosenFiles.pop_front();
            return next;
        });
    }
};

TEST_F(AppImportDialogTest, DetectsTheAppsMatchesAVehicleAndWrites)
{
    // Vehicle 50 must be in the base before the window starts, because the vehicle without a name
    // is mapped to it later.
    testsupport::appendNamedRow(baseFolder() + u"/trans.dbf"_s, {{u"ID"_s, 50}, {u"NAME"_s, u"Гольф"_s}});
    ASSERT_TRUE(startWithImport());
    QMenu* file = named<QMenu>(u"mnuFile"_s);
    EXPECT_EQ(file->actions().last(), named<QAction>(u"actImportApp"_s));
    chosenFiles = {fixture("fuelio_backup.csv"), fixture("spritmonitor_de.csv")};
    // The steps are set before the action is triggered, since they run on the dialog that the
    // action opens. A failed ASSERT inside leaves only this lambda; the checks after the trigger
    // still run.
    drive = [&](QDialog& dialog) {
        auto* add = childNamed<QPushButton>(dialog, u"btnAppImportAdd"_s);
        auto* run = childNamed<QPushButton>(dialog, u"btnAppImportRun"_s);
        auto* plan = childNamed<QPlainTextEdit>(dialog, u"memAppImportPlan"_s);
        EXPECT_FALSE(run->isEnabled());
        add->click();
        EXPECT_TRUE(plan->toPlainText().contains(u"Программа: Fuelio; единицы: км, литры"_s))
            << plan->toPlainText().toStdString();
        EXPECT_TRUE(run->isEnabled());
        add->click();
        EXPECT_TRUE(plan->toPlainText().contains(u"Программа: Spritmonitor"_s));
        auto* vehicles = childNamed<QTableWidget>(dialog, u"tblAppImportVehicles"_s);
        ASSERT_EQ(vehicles->rowCount(), 2);
        EXPECT_EQ(vehicles->item(0, 0)->text(), u"Octavia"_s);
        // Octavia is already chosen here without the test touching its box; only the second row
        // needs a choice by hand.
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbAppImportVehicle0"_s)->currentData().toString(), u"Octavia"_s);
        auto* unnamed = childNamed<QComboBox>(dialog, u"cmbAppImportVehicle1"_s);
        // The entry is found by its data, the plain vehicle name, and not by the text shown.
        unnamed->setCurrentIndex(unnamed->findData(u"Гольф"_s));
        EXPECT_TRUE(plan->toPlainText().contains(u"Транспорт: (без названия) → Гольф (есть в базе)"_s))
            << plan->toPlainText().toStdString();
        // The 14 rows are the sum of what the log reports at the end: 6 refuellings, 6 odometer
        // readings and 2 purchases.
        EXPECT_TRUE(
            childNamed<QLabel>(dialog, u"lblAppImportSummary"_s)->text().contains(u"Будет записано строк: 14"_s))
            << childNamed<QLabel>(dialog, u"lblAppImportSummary"_s)->text().toStdString();
        ASSERT_TRUE(run->isEnabled());
        run->click();
    };
    named<QAction>(u"actImportApp"_s)->trigger();
    EXPECT_TRUE(recorded.messages.isEmpty());
    // The two files give three refuellings each: the first three go to vehicle 1, the others to
    // vehicle 50, the one picked by hand. Six values in all also show that no other live row is in
    // the table.
    EXPECT_EQ(testsupport::liveColumn(baseFolder() + u"/fuel.dbf"_s, u"TRID"_s), QVariantList({1, 1, 1, 50, 50, 50}));
    const QString log = named<QPlainTextEdit>(u"memLog"_s)->toPlainText();
    EXPECT_TRUE(
        log.contains(u"Загружено: заправок 6, показаний пробега 6, покупок 2; пропущено (уже есть в базе): 0"_s))
        << log.toStdString();
}

} // namespace
