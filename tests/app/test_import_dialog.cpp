// "Файл" → "Импорт из CSV…" driven offscreen by object names: the file chosen through the hook,
// each row's state before writing, the mapping by combo boxes and its memory in rulmo.ini, a
// refused file that writes nothing, and the log and screens after the import.

#include "window_fixture.h"

#include "app/import_dialog.h"

#include "store/data_module.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

using namespace Qt::StringLiterals;
using apptest::childNamed;

// A test sets "chosenFile" and "drive", then triggers actImportCsv; "drive" plays the user in the
// open dialog. Each one here ends with a click on the run or cancel button, because the checks
// after the trigger expect the dialog to be done.
class ImportDialogTest : public apptest::ImportWindowTest
{
protected:
    QString chosenFile;

    bool startWithImport()
    {
        // The hook reads "chosenFile" at the moment it is asked, so a test can switch files even
        // while the dialog is open.
        return startDriving([this] { return chosenFile; });
    }

    QString writeCsv(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        testsupport::writeFile(path, text.toUtf8());
        return path;
    }

    // Today's date as the file writes it: the screens show the current month.
    static QString day(int offset)
    {
        // The offset counts backwards: day(0) is today and day(2) is the day before yesterday.
        return QDate::currentDate().addDays(-offset).toString(u"dd.MM.yyyy"_s);
    }

    // A cell without an item gives an empty string instead of being skipped, so the position in
    // the list stays equal to the row number.
    static QStringList column(QTableWidget* table, int c)
    {
        QStringList texts;
        for (int r = 0; r < table->rowCount(); ++r)
            texts << (table->item(r, c) ? table->item(r, c)->text() : QString());
        return texts;
    }

    QString fuelTable() const { return baseFolder() + u"/fuel.dbf"_s; }
};

TEST_F(ImportDialogTest, ShowsEachRowsStateAndWritesWhatItShowed)
{
    ASSERT_TRUE(startWithImport());
    named<QAction>(u"actFuel"_s)->trigger();
    // The second row spells the vehicle in lower case with a trailing space and leaves rating and
    // place empty. It must be taken as the same vehicle as in the first row.
    chosenFile = writeCsv(u"fuel.csv"_s,
        u"Дата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт\r\n"_s + day(0) + u";40,5;2025;4;АЗС;Лада\r\n"_s + day(0)
            + u";30;1500;;;лада \r\n"_s);
    drive = [&](QDialog& dialog) {
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        EXPECT_EQ(childNamed<QLineEdit>(dialog, u"edtImportFile"_s)->text(), chosenFile);
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportKind"_s)->currentText(), u"Топливо"_s);
        // The combo boxes show captions but carry field keys as data. Nobody has touched them yet,
        // so these values come from matching the file's headers.
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn0"_s)->currentData().toString(), u"date2"_s);
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn5"_s)->currentData().toString(), u"_trans"_s);
        auto* rows = childNamed<QTableWidget>(dialog, u"tblImportRows"_s);
        auto* run = childNamed<QPushButton>(dialog, u"btnImportRun"_s);
        ASSERT_EQ(rows->rowCount(), 2);
        EXPECT_EQ(column(rows, 0), QStringList({u"2"_s, u"3"_s}));
        // The state is column 7: the line number is column 0 and the six file columns take 1 to 6.
        // The message quotes the cell exactly as read, trailing space included.
        EXPECT_EQ(column(rows, 7),
            QStringList({u"Неизвестный транспорт: «Транспорт» = «Лада»"_s, u"Неизвестный транспорт: «Транспорт» = «лада »"_s}));
        EXPECT_FALSE(run->isEnabled());
        EXPECT_TRUE(childNamed<QLabel>(dialog, u"lblImportSummary"_s)->text().contains(u"с ошибками: 2"_s));

        // Ticking the box must recompute the states at once, without choosing the file again: the
        // unknown vehicle stops being an error and the run button becomes available.
        childNamed<QCheckBox>(dialog, u"chkImportCreateMissing"_s)->setChecked(true);
        EXPECT_EQ(column(rows, 7), QStringList({u"будет записана"_s, u"будет записана"_s}));
        EXPECT_TRUE(childNamed<QLabel>(dialog, u"lblImportSummary"_s)->text().contains(u"Будет загружено: 2"_s));
        ASSERT_TRUE(run->isEnabled());
        run->click();
    };
    named<QAction>(u"actImportCsv"_s)->trigger();
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(recorded.messages.isEmpty());
    // The file's "40,5" has a decimal comma and must arrive in the table as the number 40.5.
    EXPECT_EQ(testsupport::liveColumn(fuelTable(), u"VOLUME"_s), QVariantList({40.5, 30.0}));
    // One vehicle is added for two rows because both spellings count as one name, and one place
    // because the second row names none.
    EXPECT_TRUE(named<QPlainTextEdit>(u"memLog"_s)
                    ->toPlainText()
                    .contains(u"Загружено строк: 2, пропущено (уже есть в базе): 0; добавлены транспорт: 1, места: 1"_s))
        << named<QPlainTextEdit>(u"memLog"_s)->toPlainText().toStdString();
    // The fuel screen shown before reads its rows again.
    EXPECT_EQ(window->data().qryFuel.recordCount(), 2);
    EXPECT_TRUE(readIni().contains(u"[Import]"_s));
    // The option is stored under the kind's own prefix, so this entry belongs to fuel imports.
    EXPECT_TRUE(readIni().contains(u"fuel.createMissing=1"_s)) << readIni().toStdString();

    // The same file again: both rows are in the base already, nothing to write.
    drive = [&](QDialog& dialog) {
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        EXPECT_TRUE(childNamed<QCheckBox>(dialog, u"chkImportCreateMissing"_s)->isChecked()); // remembered
        // Importing the same file twice must not double the data: both rows are recognised as
        // present, and with nothing left to write the run button is disabled.
        EXPECT_EQ(column(childNamed<QTableWidget>(dialog, u"tblImportRows"_s), 7),
            QStringList({u"уже есть в базе, пропускается"_s, u"уже есть в базе, пропускается"_s}));
        EXPECT_FALSE(childNamed<QPushButton>(dialog, u"btnImportRun"_s)->isEnabled());
        childNamed<QPushButton>(dialog, u"btnImportCancel"_s)->click();
    };
    named<QAction>(u"actImportCsv"_s)->trigger();
    EXPECT_EQ(testsupport::recordCount(fuelTable()), 2U);
}

TEST_F(ImportDialogTest, AColumnMappingChosenByHandIsRememberedForTheNextFile)
{
    ASSERT_TRUE(startWithImport());
    // This file uses commas as separators and has headers unlike the screen captions, so the test
    // sets the kind and the mapping by hand.
    chosenFile = writeCsv(u"other.csv"_s, u"day,km,car,note\n"_s + day(2) + u",12345,Лада,x\n"_s);
    drive = [&](QDialog& dialog) {
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        auto* kind = childNamed<QComboBox>(dialog, u"cmbImportKind"_s);
        kind->setCurrentIndex(kind->findText(u"Пробег"_s));
        // Fields are selected by their key, not by position or caption, so the test does not
        // depend on the order of the list.
        auto choose = [&](int column, const QString& field) {
            auto* box = childNamed<QComboBox>(dialog, u"cmbImportColumn%1"_s.arg(column));
            box->setCurrentIndex(box->findData(field));
        };
        choose(0, u"date2"_s);
        choose(1, u"value"_s);
        choose(2, u"_trans"_s);
        // A field chosen for a second column leaves the first.
        choose(3, u"_trans"_s);
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn2"_s)->currentData().toString(), QString());
        // Taking the field back shows that the rule works in both directions: column 3 loses it,
        // and column 2 is the one that is remembered.
        choose(2, u"_trans"_s);
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn3"_s)->currentData().toString(), QString());
        childNamed<QCheckBox>(dialog, u"chkImportCreateMissing"_s)->setChecked(true);
        childNamed<QPushButton>(dialog, u"btnImportRun"_s)->click();
    };
    named<QAction>(u"actImportCsv"_s)->trigger();
    EXPECT_EQ(testsupport::liveColumn(baseFolder() + u"/run.dbf"_s, u"VALUE"_s), QVariantList({12345.0}));

    // The header line is the same as before and only the data differs, so the mapping has to come
    // from what the first import stored.
    chosenFile = writeCsv(u"next.csv"_s, u"day,km,car,note\n"_s + day(1) + u",12500,Лада,y\n"_s);
    drive = [&](QDialog& dialog) {
        auto* kind = childNamed<QComboBox>(dialog, u"cmbImportKind"_s);
        // This time the kind is chosen before the file, the reverse of the first dialog, and the
        // stored mapping must still be applied when the file is read.
        kind->setCurrentIndex(kind->findText(u"Пробег"_s));
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn0"_s)->currentData().toString(), u"date2"_s);
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn1"_s)->currentData().toString(), u"value"_s);
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn2"_s)->currentData().toString(), u"_trans"_s);
        EXPECT_EQ(childNamed<QComboBox>(dialog, u"cmbImportColumn3"_s)->currentData().toString(), QString());
        childNamed<QPushButton>(dialog, u"btnImportRun"_s)->click();
    };
    named<QAction>(u"actImportCsv"_s)->trigger();
    // The first value is still there and the second is added after it, so the import appends and
    // does not replace.
    EXPECT_EQ(testsupport::liveColumn(baseFolder() + u"/run.dbf"_s, u"VALUE"_s), QVariantList({12345.0, 12500.0}));
}

// A row that fails only when written: the message names its line, the dialog stays, nothing is
// written and the log says nothing of an import.
TEST_F(ImportDialogTest, AFailedWriteIsShownAndWritesNothing)
{
    ASSERT_TRUE(startWithImport());
    chosenFile = writeCsv(u"fuel.csv"_s, u"Дата;Объем (л);Транспорт\n"_s + day(1) + u";40;Лада\n"_s + day(0)
            + u";123456789;Лада\n"_s);
    // The raw bytes are kept, so even a change in the table's header would be noticed, not only an
    // added record.
    const QByteArray before = testsupport::readFile(fuelTable());
    drive = [&](QDialog& dialog) {
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        childNamed<QCheckBox>(dialog, u"chkImportCreateMissing"_s)->setChecked(true);
        childNamed<QPushButton>(dialog, u"btnImportRun"_s)->click();
        // The run click has already returned with a failure here; the dialog is still open and has
        // to be closed by the cancel button.
        EXPECT_TRUE(dialog.isVisible());
        childNamed<QPushButton>(dialog, u"btnImportCancel"_s)->click();
    };
    named<QAction>(u"actImportCsv"_s)->trigger();
    const QStringList notices = recorded.texts(app::MessageRequest::Kind::Notice);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(u"Строка 3: "_s)) << notices[0].toStdString();
    EXPECT_EQ(testsupport::readFile(fuelTable()), before);
    EXPECT_FALSE(named<QPlainTextEdit>(u"memLog"_s)->toPlainText().contains(u"Загружено"_s));
}

// A file of many rows: the table shows the first rows and the refused ones after them, the
// summary counts them all; stopping the reading leaves no plan, stopping the writing writes
// nothing and keeps the dialog open.
TEST_F(ImportDialogTest, ABigFileShowsItsFirstAndRefusedRowsAndCanBeStopped)
{
    ASSERT_TRUE(startWithImport());
    QString text = u"Дата;Объем (л);Сумма (руб);Транспорт\r\n"_s;
    // Dates repeat every 20 rows and volumes every 40, but the sum 500 + i differs in each row, so
    // no row can pass for a duplicate of another.
    for (int i = 0; i < 3000; ++i)
        text += day(i % 20) + u";%1;%2;Лада\r\n"_s.arg(10 + i % 40).arg(500 + i);
    const QString good = writeCsv(u"good.csv"_s, text);
    // 31 February does not exist, so these seven rows are refused. They are appended after
    // good.csv was written, which makes bad.csv the same 3000 rows plus seven errors.
    for (int i = 0; i < 7; ++i)
        text += u"31.02.2024;1;1;Лада\r\n"_s;
    chosenFile = writeCsv(u"bad.csv"_s, text);
    // The vehicle and place tables are kept along with the fuel table, because an import that
    // creates missing names could change them too.
    const std::map<QString, QByteArray> before = [this] {
        std::map<QString, QByteArray> files;
        for (const char* name : {"fuel.dbf", "trans.dbf", "place.dbf"})
            files[QString::fromLatin1(name)] = testsupport::readFile(baseFolder() + u'/' + QLatin1StringView(name));
        return files;
    }();
    auto unchanged = [&] {
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(testsupport::readFile(baseFolder() + u'/' + name), bytes) << name.toStdString();
    };
    drive = [&](QDialog& dialog) {
        // The test needs the progress watcher and the import result, which the plain QDialog does
        // not offer; the reference cast throws if another dialog was opened.
        auto& import = dynamic_cast<app::ImportDialog&>(dialog);
        auto* rows = childNamed<QTableWidget>(dialog, u"tblImportRows"_s);
        auto* summary = childNamed<QLabel>(dialog, u"lblImportSummary"_s);
        auto* run = childNamed<QPushButton>(dialog, u"btnImportRun"_s);
        // The box is ticked before the file is read, so the unknown vehicle is no error and the
        // seven bad dates are the only refused rows.
        childNamed<QCheckBox>(dialog, u"chkImportCreateMissing"_s)->setChecked(true);
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        EXPECT_EQ(rows->rowCount(), 500 + 7);
        EXPECT_EQ(rows->item(500, 0)->text(), u"3002"_s);
        EXPECT_TRUE(summary->text().contains(u"Строк в файле: 3007. Будет загружено: 3000"_s))
            << summary->text().toStdString();
        EXPECT_TRUE(summary->text().contains(u"В таблице: первые 500 строк файла и ещё 7 строк с ошибками."_s))
            << summary->text().toStdString();
        // Refused rows block the whole import, even though 3000 others could be written.
        EXPECT_FALSE(run->isEnabled());

        // The watcher holds these two by reference: returning false asks the dialog to stop, so
        // changing "stop" decides whether the next long operation is broken off or runs to its
        // end.
        bool stop = true;
        qint64 steps = 0;
        import.setProgressWatcher([&](qint64, qint64) {
            ++steps;
            return !stop;
        });
        chosenFile = good;
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        EXPECT_TRUE(summary->text().contains(u"Чтение файла прервано"_s)) << summary->text().toStdString();
        EXPECT_FALSE(run->isEnabled());

        stop = false;
        // Switching the box off and on makes the dialog read the current file again without a new
        // choice, and leaves the option ticked as before.
        childNamed<QCheckBox>(dialog, u"chkImportCreateMissing"_s)->setChecked(false);
        childNamed<QCheckBox>(dialog, u"chkImportCreateMissing"_s)->setChecked(true);
        EXPECT_EQ(rows->rowCount(), 500);
        ASSERT_TRUE(run->isEnabled()) << summary->text().toStdString();
        stop = true;
        // The reading has already called the watcher, so the count restarts here; a value above
        // zero then proves that the writing was under way when it was stopped.
        steps = 0;
        run->click();
        EXPECT_GT(steps, 0);
        EXPECT_TRUE(summary->text().contains(u"Импорт прерван. Ничего не загружено."_s)) << summary->text().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        // A stopped import must leave no result, so the caller cannot take it for a finished one.
        EXPECT_FALSE(import.importResult().has_value());
        unchanged();

        stop = false;
        // The same dialog and plan are used again after the stop, and this time all 3000 rows must
        // be written.
        run->click();
    };
    named<QAction>(u"actImportCsv"_s)->trigger();
    EXPECT_EQ(testsupport::recordCount(fuelTable()), 3000U);
}

// The row's state is what the preview is for: it stands right after the line number and shows
// whole in the dialog as it opens, however many columns the file has.
TEST_F(ImportDialogTest, TheRowsStateShowsWholeBesideTheLineNumber)
{
    ASSERT_TRUE(startWithImport());
    // Nine columns with long texts push the table past its view. The vehicle and place are unknown
    // and creating them is not ticked, which gives a long state text to fit.
    chosenFile = writeCsv(u"wide.csv"_s,
        u"Дата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт;Заметка;Еще заметка;Номер чека\r\n"_s + day(0)
            + u";40,5;2025;4;АЗС на окраине города;Автомобиль соседа по даче;первая длинная заметка;"
              u"вторая длинная заметка;000123456789\r\n"_s);
    drive = [&](QDialog& dialog) {
        childNamed<QPushButton>(dialog, u"btnImportFile"_s)->click();
        // Pending layout and resize events must be handled first, or the positions and sizes
        // measured below would be stale.
        QApplication::processEvents();
        auto* rows = childNamed<QTableWidget>(dialog, u"tblImportRows"_s);
        // This is the logical index, which item() and the header text use. The column is last by
        // that count but is moved on screen, so its place is checked through visualIndex.
        const int state = rows->columnCount() - 1;
        ASSERT_EQ(rows->horizontalHeaderItem(state)->text(), u"Состояние"_s);
        const QString text = rows->item(0, state)->text();
        ASSERT_TRUE(text.startsWith(u"Неизвестн"_s)) << text.toStdString();
        EXPECT_EQ(rows->horizontalHeader()->visualIndex(state), 1);
        EXPECT_EQ(rows->horizontalHeader()->visualIndex(0), 0);
        // Inside the view, every word inside the column and every line inside the row.
        EXPECT_LE(rows->columnViewportPosition(state) + rows->columnWidth(state), rows->viewport()->width());
        const QFontMetrics metrics(rows->font());
        int lines = 1;
        int used = 0;
        // The loop wraps the text word by word to count the lines it needs, keeping 6 pixels for
        // margins. In a column of 106 pixels, words 60 and 50 wide make 110, more than the 100
        // available, so the second word starts a new line.
        for (const QString& word : text.split(u' ')) {
            const int width = metrics.horizontalAdvance(word + u' ');
            EXPECT_LE(metrics.horizontalAdvance(word), rows->columnWidth(state) - 6) << word.toStdString();
            // The check for a non-empty line keeps a word wider than the column from counting an
            // extra blank line before it.
            if (used > 0 && used + width > rows->columnWidth(state) - 6) {
                ++lines;
                used = 0;
            }
            used += width;
        }
        // The row must be tall enough for the counted lines, otherwise the end of the message
        // would be cut off.
        EXPECT_LE(lines * metrics.height(), rows->rowHeight(0)) << text.toStdString();
        childNamed<QPushButton>(dialog, u"btnImportCancel"_s)->click();
    };
    named<QAction>(u"actImportCsv"_s)->trigger();
    EXPECT_EQ(dialogsShown, 1);
}

} // namespace
