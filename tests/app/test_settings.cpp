// "rulmo.ini": defaults, text forms, the order a new file is written in, and what is never written.

#include "app/settings.h"
#include "store/program_state.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2024, 5, 17), QTime(14, 30, 5));

class SettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString iniPath() const { return dir.filePath(QStringLiteral("rulmo.ini")); }

    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QString readIni() const
    {
        QFile file(iniPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    store::ProgramState load()
    {
        store::ProgramState state;
        app::LoadSettings(state, dir.path(), QStringLiteral("rulmo.ini"), kNow);
        return state;
    }

    void save(const store::ProgramState& state) { app::SaveSettings(state, dir.path(), QStringLiteral("rulmo.ini")); }
};

TEST_F(SettingsTest, WithoutAFileTheDefaultsApplyAndTheFirstSaveWritesTheFourEntriesInOrder)
{
    const store::ProgramState state = load();
    EXPECT_TRUE(state.copyDsnAtStart);
    EXPECT_EQ(state.selectedJob, 0);
    EXPECT_EQ(state.selectedVehicle, 0);
    EXPECT_EQ(state.periodStart, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_EQ(state.periodEnd, kNow);
    EXPECT_FALSE(QFile::exists(iniPath())) << "reading must not create the file";

    save(state);
    EXPECT_EQ(readIni(),
        QStringLiteral("[Options]\n"
                       "CopyDSNFroStart=1\n"
                       "\n"
                       "[Filter]\n"
                       "WorkID=0\n"
                       "TransID=0\n"
                       "DateBegin=01.05.2024\n"));
}

TEST_F(SettingsTest, AHandAddedDateEndIsUsedAndNeverChangedOrRemoved)
{
    writeIni("[Filter]\nDateEnd=15.02.2020\nDateBegin=01.01.2020\n");
    store::ProgramState state = load();
    EXPECT_EQ(state.periodEnd, QDateTime(QDate(2020, 2, 15), QTime(0, 0)));
    EXPECT_EQ(state.periodStart, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));

    state.periodEnd = kNow;
    state.periodStart = QDateTime(QDate(2019, 12, 31), QTime(23, 59));
    save(state);
    EXPECT_EQ(readIni(),
        QStringLiteral("[Filter]\n"
                       "DateEnd=15.02.2020\n"
                       "DateBegin=31.12.2019\n"
                       "WorkID=0\n"
                       "TransID=0\n"
                       "\n"
                       "[Options]\n"
                       "CopyDSNFroStart=1\n"));
}

struct TextFormCase
{
    const char* file;
    bool copyDsn;
    int job;
    int vehicle;
    QDate periodStart;
    const char* written; // the [Options] and [Filter] entries after a save, in file order
};

void PrintTo(const TextFormCase& c, std::ostream* out)
{
    *out << '"' << c.file << '"';
}

class SettingsTextForms : public SettingsTest, public ::testing::WithParamInterface<TextFormCase>
{
};

TEST_P(SettingsTextForms, ReadAndWrittenBack)
{
    const TextFormCase& c = GetParam();
    writeIni(c.file);
    const store::ProgramState state = load();
    EXPECT_EQ(state.copyDsnAtStart, c.copyDsn);
    EXPECT_EQ(state.selectedJob, c.job);
    EXPECT_EQ(state.selectedVehicle, c.vehicle);
    EXPECT_EQ(state.periodStart, QDateTime(c.periodStart, QTime(0, 0)));
    save(state);
    EXPECT_EQ(readIni(), QString::fromUtf8(c.written));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsTextForms,
    ::testing::Values(
        // Only a first character "1" means true.
        TextFormCase {"[Options]\nCopyDSNFroStart=yes\n", false, 0, 0, QDate(2024, 5, 1),
            "[Options]\nCopyDSNFroStart=0\n\n[Filter]\nWorkID=0\nTransID=0\nDateBegin=01.05.2024\n"},
        TextFormCase {"[Options]\nCopyDSNFroStart=true\n", false, 0, 0, QDate(2024, 5, 1),
            "[Options]\nCopyDSNFroStart=0\n\n[Filter]\nWorkID=0\nTransID=0\nDateBegin=01.05.2024\n"},
        TextFormCase {"[Options]\nCopyDSNFroStart=10\n", true, 0, 0, QDate(2024, 5, 1),
            "[Options]\nCopyDSNFroStart=1\n\n[Filter]\nWorkID=0\nTransID=0\nDateBegin=01.05.2024\n"},
        // An empty value is the default, which for this option is true.
        TextFormCase {"[Options]\nCopyDSNFroStart=\n", true, 0, 0, QDate(2024, 5, 1),
            "[Options]\nCopyDSNFroStart=1\n\n[Filter]\nWorkID=0\nTransID=0\nDateBegin=01.05.2024\n"},
        // Identifiers that are not integers read as 0 and are written back as 0.
        TextFormCase {"[Filter]\nWorkID=abc\nTransID=2.5\n", true, 0, 0, QDate(2024, 5, 1),
            "[Filter]\nWorkID=0\nTransID=0\nDateBegin=01.05.2024\n\n[Options]\nCopyDSNFroStart=1\n"},
        TextFormCase {"[Filter]\nWorkID=12\nTransID=-3\n", true, 12, -3, QDate(2024, 5, 1),
            "[Filter]\nWorkID=12\nTransID=-3\nDateBegin=01.05.2024\n\n[Options]\nCopyDSNFroStart=1\n"},
        // A date not in the short date format is tried as dd.MM.yyyy and as ISO; one in neither
        // reads as the default, the first day of the month.
        TextFormCase {"[Filter]\nDateBegin=2008-03-15\n", true, 0, 0, QDate(2008, 3, 15),
            "[Filter]\nDateBegin=15.03.2008\nWorkID=0\nTransID=0\n\n[Options]\nCopyDSNFroStart=1\n"},
        TextFormCase {"[Filter]\nDateBegin=03/15/2008\n", true, 0, 0, QDate(2024, 5, 1),
            "[Filter]\nDateBegin=01.05.2024\nWorkID=0\nTransID=0\n\n[Options]\nCopyDSNFroStart=1\n"},
        // A byte-order mark from an editor: the first section is read and kept, not added again.
        TextFormCase {"\xEF\xBB\xBF[Options]\nCopyDSNFroStart=0\n[Filter]\nWorkID=7\n", false, 7, 0,
            QDate(2024, 5, 1),
            "\xEF\xBB\xBF[Options]\nCopyDSNFroStart=0\n[Filter]\nWorkID=7\nTransID=0\nDateBegin=01.05.2024\n"},
        TextFormCase {"[Filter]\nDateBegin=15.03.2008\n", true, 0, 0, QDate(2008, 3, 15),
            "[Filter]\nDateBegin=15.03.2008\nWorkID=0\nTransID=0\n\n[Options]\nCopyDSNFroStart=1\n"},
        // Names compare without regard to case; entries the program does not know stay.
        TextFormCase {"; mine\n[options]\ncopydsnfrostart=0\nOther=x\n[FILTER]\nworkid=4\n", false, 4, 0,
            QDate(2024, 5, 1),
            "; mine\n[options]\ncopydsnfrostart=0\nOther=x\n[FILTER]\nworkid=4\nTransID=0\n"
            "DateBegin=01.05.2024\n"}));

TEST_F(SettingsTest, APeriodSavedUnderAnotherLanguageIsKept)
{
    // Saved under Russian settings, read after the desktop changed to US English (M/d/yy).
    writeIni("[Filter]\nDateBegin=15.03.2008\nDateEnd=2008-04-30\n");
    const QLocale russian;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const store::ProgramState state = load();
    QLocale::setDefault(russian);
    EXPECT_EQ(state.periodStart, QDateTime(QDate(2008, 3, 15), QTime(0, 0)));
    EXPECT_EQ(state.periodEnd, QDateTime(QDate(2008, 4, 30), QTime(0, 0)));
}

TEST_F(SettingsTest, ValuesSurviveASaveAndALoad)
{
    store::ProgramState state;
    state.copyDsnAtStart = false;
    state.selectedJob = 42;
    state.selectedVehicle = 7;
    state.periodStart = QDateTime(QDate(2021, 11, 9), QTime(18, 45));
    save(state);
    save(state); // the close writes twice; the second write changes nothing
    const store::ProgramState read = load();
    EXPECT_FALSE(read.copyDsnAtStart);
    EXPECT_EQ(read.selectedJob, 42);
    EXPECT_EQ(read.selectedVehicle, 7);
    EXPECT_EQ(read.periodStart, QDateTime(QDate(2021, 11, 9), QTime(0, 0)));
    EXPECT_EQ(read.periodEnd, kNow);
}

} // namespace
