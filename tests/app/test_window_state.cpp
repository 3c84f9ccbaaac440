// What a user finds again at the next start: the window's size, place and maximised state, kept
// in a file of its own; and the restore chooser opening on the program's own archives.

#include "window_fixture.h"

#include "app/window_state.h"
#include "tests/support/test_files.h"

#include <QAction>
#include <QFileInfo>
#include <QTest>

namespace apptest {
namespace {

class WindowStateTest : public WindowTest
{
protected:
    QString stateFile() const { return dir.filePath(u"config/rulmo/window.state"_s); }

    bool startKeepingState()
    {
        window = app::startMainWindow(state, [this] {
            app::MainWindowOptions kept = options();
            kept.windowStateFile = stateFile();
            return kept;
        }());
        if (!window)
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Closes the window as the user does (the exit question answered Yes) and starts it anew.
    void restart()
    {
        ASSERT_TRUE(closeWindow());
        window.reset();
        ASSERT_TRUE(startKeepingState());
    }
};

TEST_F(WindowStateTest, SizeAndPlaceAreKeptBetweenRuns)
{
    ASSERT_TRUE(startKeepingState());
    EXPECT_EQ(window->size(), QSize(856, 567)) << "nothing kept yet: the window's own size";
    window->resize(1000, 640);
    window->move(40, 30);
    QApplication::processEvents();
    const QRect placed = window->geometry();
    restart();
    EXPECT_EQ(window->geometry(), placed);
    EXPECT_FALSE(window->isMaximized());
    // Written whole, and nothing else is left beside it.
    EXPECT_FALSE(app::readWindowState(stateFile()).isEmpty());
    EXPECT_EQ(QDir(QFileInfo(stateFile()).path()).entryList(QDir::Files), QStringList {u"window.state"_s});
    EXPECT_FALSE(readIni().contains(u"window"_s, Qt::CaseInsensitive)) << "not in the settings file";
}

TEST_F(WindowStateTest, AMaximisedWindowOpensMaximisedAndKeepsItsNormalSize)
{
    ASSERT_TRUE(startKeepingState());
    window->resize(900, 600);
    QApplication::processEvents();
    window->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window->isMaximized());
    restart();
    EXPECT_TRUE(window->isMaximized());
    window->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(900, 600));
}

TEST_F(WindowStateTest, AnUnreadableStateFileLeavesTheWindowAtItsOwnSize)
{
    for (const QByteArray& content : {QByteArray("rulmo window state 1\nnot base64 at all!\n"),
             QByteArray("something else\nAAAA\n"), QByteArray()}) {
        SCOPED_TRACE(content.toStdString());
        QDir().mkpath(QFileInfo(stateFile()).path());
        testsupport::writeFile(stateFile(), content);
        ASSERT_TRUE(startKeepingState());
        EXPECT_EQ(window->size(), QSize(856, 567));
        window.reset();
    }
}

TEST_F(WindowStateTest, TheRestoreChooserOpensOnTheNewestOfTheProgramsArchives)
{
    ASSERT_TRUE(start());
    // No archives yet: the documents folder.
    named<QAction>(u"actRestore"_s)->trigger();
    ASSERT_EQ(recorded.fileRequests.size(), 1);
    EXPECT_FALSE(recorded.fileRequests[0].path.contains(u"backups"_s));

    const QString backups = programFolder + u"/backups"_s;
    ASSERT_TRUE(QDir().mkpath(backups));
    // The newer archive written first: the newest is the one changed last, whatever its name.
    testsupport::writeFile(backups + u"/rulmo-2026-10-01-1000.zip"_s, "new");
    testsupport::writeFile(backups + u"/rulmo-2026-09-01-1000.zip"_s, "old");
    testsupport::writeFile(backups + u"/notes.txt"_s, "not an archive");
    QFile old(backups + u"/rulmo-2026-09-01-1000.zip"_s);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2026, 9, 1), QTime(10, 0)), QFileDevice::FileModificationTime));
    old.close();
    named<QAction>(u"actRestore"_s)->trigger();
    ASSERT_EQ(recorded.fileRequests.size(), 2);
    EXPECT_EQ(recorded.fileRequests[1].path, backups + u"/rulmo-2026-10-01-1000.zip"_s);
    EXPECT_EQ(recorded.fileRequests[1].kind, app::FileRequest::Kind::OpenFile);
    EXPECT_TRUE(recorded.fileRequests[1].filter.contains(u"*.zip"_s));
}

} // namespace
} // namespace apptest
