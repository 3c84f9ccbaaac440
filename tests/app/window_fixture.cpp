/*
 * Builds a temporary program folder for each test, starts the main window on it with message
 * boxes, browser calls and file choosers replaced by recorders, and takes the window down
 * afterwards. SetUp() has to come first, because the ini helpers and options() work on the
 * programFolder it sets; start() or startDriving() then makes the window that closeWindow() needs.
 * The callbacks from options() capture the fixture itself, so a test can change its answers while
 * the window runs. The table helpers at the end open the files directly and not through the
 * window.
 */
#include "window_fixture.h"

#include "dbase/dbf_table.h"
#include "system/program_paths.h"
#include "system/registry.h"
#include "store/empty_base.h"

#include <QApplication>
#include <QDirIterator>
#include <QTest>

namespace apptest {

// Works recursively and stops at the first failure, leaving what was copied so far. QFile::copy
// does not overwrite, so a file already present in the target makes the copy fail.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString target = to + QLatin1Char('/') + it.fileName();
        if (it.fileInfo().isDir() ? !copyFolder(it.filePath(), target) : !QFile::copy(it.filePath(), target)) {
            return false;
        }
    }
    return true;
}

void WindowTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    // The registry and the file data source folder of the test's private home start empty.
    QFile::remove(rulmo::sys::registryHivePath(rulmo::sys::RootKey::LocalMachine));
    QDir(rulmo::sys::defaultDsnFolder()).removeRecursively();

    programFolder = dir.filePath(QStringLiteral("rulmo"));
    const QString assets = QStringLiteral(RULMO_SOURCE_DIR "/assets");
    ASSERT_TRUE(copyFolder(assets + QStringLiteral("/images"), programFolder + QStringLiteral("/images")));
    ASSERT_TRUE(copyFolder(assets + QStringLiteral("/help"), programFolder + QStringLiteral("/help")));
    ASSERT_TRUE(QFile::copy(assets + QStringLiteral("/rulmo.dsn"), programFolder + QStringLiteral("/rulmo.dsn")));
    rulmo::base::makeEmptyBase(baseFolder());

    recorded = Recorded();
    recorded.answer = [](const app::MessageRequest& request) {
        switch (request.kind) {
        case app::MessageRequest::Kind::Question:
            return QMessageBox::Yes;
        default:
            return QMessageBox::Ok;
        }
    };
}

void WindowTest::TearDown()
{
    // The window is null when the start failed or the test has already reset it.
    if (window) {
        // Whatever the test left open ends without questions or settings.
        state.askBeforeExit = false;
        window->hide();
        window.reset();
    }
}

// Replaces the whole file. A failed ASSERT returns from this helper only, so the calling test runs
// on.
void WindowTest::writeIni(const QByteArray& text)
{
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
QString WindowTest::readIni() const
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

app::MainWindowOptions WindowTest::options()
{
    app::MainWindowOptions result;
    result.programFolder = programFolder;
    // The request is stored before it is answered, and the answer is looked up at each call, so a
    // test may replace recorded.answer after the start.
    result.messageBox = [this](QWidget*, const app::MessageRequest& request) {
        recorded.messages.append(request);
        return recorded.answer(request);
    };
    result.openUrl = [this](const QUrl& url) {
        recorded.openedPages.append(url);
        return true;
    };
    result.chooseFile = [this](QWidget*, const app::FileRequest& request) {
        recorded.fileRequests.append(request);
        return recorded.chooseFile ? recorded.chooseFile(request) : QString();
    };
    return result;
}

bool WindowTest::start()
{
    window = app::startMainWindow(state, options());
    if (!window) {
        return false;
    }
    window->show();
    // An EXPECT, since ASSERT cannot be used in a function that returns a value: a window never
    // exposed fails the test, yet true is returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return true;
}

bool ImportWindowTest::startDriving(std::function<QString()> nextFile)
{
    app::MainWindowOptions withImport = options();
    // Replaces the recording chooser, so these requests do not reach recorded.fileRequests.
    withImport.chooseFile = [nextFile = std::move(nextFile)](QWidget*, const app::FileRequest&) { return nextFile(); };
    // The dialog is shown without exec(), so drive has to accept or reject it before returning:
    // the result is read straight afterwards. drive must be set before a dialog opens, as calling
    // an empty std::function throws.
    withImport.runImportDialog = [this](QDialog& dialog) {
        ++dialogsShown;
        dialog.show();
        drive(dialog);
        const int result = dialog.result();
        dialog.hide();
        return result;
    };
    window = app::startMainWindow(state, withImport);
    if (!window)
        return false;
    window->show();
    return true;
}

bool WindowTest::closeWindow()
{
    const bool closed = window->close();
    QCoreApplication::processEvents();
    return closed;
}

// Skips records marked deleted. An id that is not found gives an empty string, just like a blank
// name.
QString WindowTest::nameInBase(const QString& table, int id) const
{
    auto file
        = dbase::Table::open(baseFolder() + QLatin1Char('/') + table + QStringLiteral(".dbf"), dbase::OpenMode::Shared);
    const int idField = file->fieldIndex(u"id");
    const int nameField = file->fieldIndex(u"name");
    for (std::uint32_t record = 0; record < file->recordCount(); ++record) {
        if (!file->isDeleted(record) && file->value(record, idField).toInt() == id) {
            return file->value(record, nameField).toString();
        }
    }
    return {};
}

// Expects the reserved row in record 0. With records 0 and 3, putting in id 5 gives 5, 3, 0: the
// reserved row goes to the end, and the new row keeps its values in the columns other than id and
// name.
void WindowTest::putRowBeforeReservedRow(const QString& table, int firstId, const QString& firstName)
{
    auto file = dbase::Table::open(
        baseFolder() + QLatin1Char('/') + table + QStringLiteral(".dbf"), dbase::OpenMode::Exclusive);
    const std::vector<QVariant> reserved = file->record(0);
    std::vector<QVariant> first = reserved;
    first[std::size_t(file->fieldIndex(u"id"))] = firstId;
    first[std::size_t(file->fieldIndex(u"name"))] = firstName;
    file->writeRecord(0, first);
    file->appendRecord(reserved);
}

} // namespace apptest
