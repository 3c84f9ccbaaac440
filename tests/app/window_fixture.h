#pragma once
// A program folder in a temporary directory laid out as the build stages it (pictures, help
// pages, the data source file, an empty base made by mkbase), and the main window started on
// it with recorded message boxes and browser calls.

#include "app/main_window.h"
#include "app/program.h"
#include "db/query/query.h"
#include "store/program_state.h"
#include "system/error.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace apptest {

using namespace Qt::StringLiterals;

// The child of `parent` with the given object name and kind. A missing one stops the test with
// a message that names it, instead of a null pointer dereferenced further on.
template <class T> T* childNamed(const QObject& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    if (found == nullptr) {
        throw std::logic_error("no " + std::string(T::staticMetaObject.className()) + " named \"" + name.toStdString()
            + "\" in " + parent.objectName().toStdString());
    }
    return found;
}

struct Recorded
{
    QList<app::MessageRequest> messages;
    QList<QUrl> openedPages;
    QList<app::FileRequest> fileRequests;
    // Chooses for every file or folder chooser: empty (cancelled) unless a test says more.
    std::function<QString(const app::FileRequest&)> chooseFile;
    // Answers every box; Yes to questions and OK otherwise unless a test says more.
    std::function<QMessageBox::StandardButton(const app::MessageRequest&)> answer;

    QStringList texts(app::MessageRequest::Kind kind) const
    {
        QStringList result;
        for (const app::MessageRequest& message : messages) {
            if (message.kind == kind) {
                result << message.text;
            }
        }
        return result;
    }
};

bool copyFolder(const QString& from, const QString& to);

class WindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString programFolder;
    store::ProgramState state;
    Recorded recorded;
    std::unique_ptr<app::MainWindow> window;

    void SetUp() override;
    void TearDown() override;

    QString iniPath() const { return programFolder + QStringLiteral("/rulmo.ini"); }
    QString baseFolder() const { return programFolder + QStringLiteral("/base"); }
    void writeIni(const QByteArray& text);
    QString readIni() const;

    // A widget or action of the started window by its object name (see docs/window-names.md).
    template <class T> T* named(const QString& name) const { return childNamed<T>(*window, name); }

    app::MainWindowOptions options();
    // Starts the window as the program entry does; shows it when it was made. False when the
    // start-up failed (its message is recorded).
    bool start();
    // Closes the window the way the close button does; true when it closed.
    bool closeWindow();

    // The name of the row with the given id in a table of the base, read from its file.
    QString nameInBase(const QString& table, int id) const;
    // Rewrites a list table so that its first record is not the reserved row (id 0): record 0
    // becomes (firstId, firstName) and the reserved row follows it.
    void putRowBeforeReservedRow(const QString& table, int firstId, const QString& firstName);
};

// The window with its import dialogs driven by the test: every file chooser answered by
// `nextFile`, every dialog shown, handed to `drive` and hidden with the result `drive` left.
class ImportWindowTest : public WindowTest
{
protected:
    std::function<void(QDialog&)> drive; // what the user does in the dialog
    int dialogsShown = 0;

    // Starts the window as the program entry does and shows it; false when the start-up failed.
    bool startDriving(std::function<QString()> nextFile);
};

} // namespace apptest
