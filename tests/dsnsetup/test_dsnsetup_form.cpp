// The set-up tool's window, built offscreen, and the choice between window and silent run.

#include "dsnsetup/dsn_setup.h"
#include "dsnsetup/form1.h"
#include "system/program_paths.h"
#include "system/registry.h"
#include "tests/support/hive_home.h"
#include "tests/support/print_qt.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace rulmo::sys;

namespace {

// Drives the set-up window and the functions behind it, and checks the result in two places: the
// folders on disk and the data source value in the registry, read back by dsnValue(). The window
// tests find controls by object name and click them; the later ones call IsQuietRun, FormCreate
// and RunSetup without a window. Tests of actions that must do nothing rely on starting with no
// ODBC folder and no registry value. Failures are provoked by putting files where folders are
// needed or by making the hive read-only.
class DsnSetupForm : public testsupport::HiveHomeTest
{
protected:
    QString dsnValue() const
    {
        return ReadRegString(
            RootKey::LocalMachine, QString::fromLatin1(kDsnRegistryKey), QString::fromLatin1(kDsnRegistryValue));
    }
};

// Searches all levels below the form and needs both the object name and the widget type to match.
// A failed lookup is reported with the name, as the null pointer alone would not tell which
// control is missing.
template <typename Widget> Widget* child(const QWidget& form, const char* name)
{
    Widget* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST_F(DsnSetupForm, WindowAsDesigned)
{
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), u"Создание ODBC источника для rulmo"_s);
    EXPECT_EQ(form.minimumSize(), QSize(448, 199));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form.maximumSize(), QSize(448, 199));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 13);

    EXPECT_EQ(child<QLabel>(form, "Label1")->text(), u"Создание ODBC источника для rulmo"_s);
    EXPECT_EQ(child<QLabel>(form, "Label2")->text(), u"в случае проблем при запуске в XP/Vista/Seven"_s);
    EXPECT_EQ(child<QPushButton>(form, "Button1")->text(), u"Установить"_s);
    EXPECT_EQ(child<QPushButton>(form, "Button2")->text(), u"Выйти"_s);
    EXPECT_EQ(child<QCheckBox>(form, "CheckBox1")->text(), u"создали папку ODBC"_s);
    EXPECT_EQ(child<QCheckBox>(form, "CheckBox3")->text(), u"установили папку по умолчанию"_s);
    EXPECT_FALSE(child<QCheckBox>(form, "CheckBox1")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(form, "CheckBox3")->isChecked());

    // Tab order: Button1, CheckBox1, CheckBox3, Button2.
    EXPECT_EQ(child<QWidget>(form, "Button1")->nextInFocusChain(), child<QWidget>(form, "CheckBox1"));
    // The focus chain also holds widgets that Tab skips, such as labels, so these checks require
    // the four controls to be direct neighbours in it.
    EXPECT_EQ(child<QWidget>(form, "CheckBox1")->nextInFocusChain(), child<QWidget>(form, "CheckBox3"));
    EXPECT_EQ(child<QWidget>(form, "CheckBox3")->nextInFocusChain(), child<QWidget>(form, "Button2"));

    // Every control lies inside the client area.
    for (const QWidget* widget : form.findChildren<QWidget*>())
        EXPECT_TRUE(form.rect().contains(widget->geometry())) << widget->objectName().toStdString();

    // Constructing the window sets nothing up.
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + u"/ODBC"_s));
    // An absent value reads as an empty string, so this shows that nothing was registered.
    EXPECT_EQ(dsnValue(), u""_s);
}

TEST_F(DsnSetupForm, SetUpButtonMakesFoldersAndValueAndTicksBoxes)
{
    TForm1 form;
    // click() runs the connected handler before it returns, so the results can be checked at once
    // without an event loop.
    child<QPushButton>(form, "Button1")->click();
    EXPECT_TRUE(child<QCheckBox>(form, "CheckBox1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(form, "CheckBox3")->isChecked());
    EXPECT_TRUE(QFileInfo(dataFolder() + u"/ODBC"_s).isDir());
    EXPECT_TRUE(QFileInfo(dsnFolder()).isDir());
    // The registered value ends with a slash, while dsnFolder() comes without one.
    EXPECT_EQ(dsnValue(), dsnFolder() + u"/"_s);

    // A second click is harmless.
    child<QPushButton>(form, "Button1")->click();
    // The value must be the same after the repeat, with no second slash added.
    EXPECT_EQ(dsnValue(), dsnFolder() + u"/"_s);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DsnSetupForm, BoxesTickedAlsoWhenNothingCanBeWritten)
{
    // The data folder and the registry folder are files, so no folder and no hive can be made.
    for (const char* blocked : {"data", "config"}) {
        // A plain file under the folder's name makes creating anything below it fail, whatever
        // rights the user has.
        QFile file(m_home.filePath(QString::fromUtf8(blocked)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TForm1 form;
    child<QPushButton>(form, "Button1")->click();
    // The boxes are ticked although both steps failed, so a tick does not tell that the step
    // succeeded.
    EXPECT_TRUE(child<QCheckBox>(form, "CheckBox1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(form, "CheckBox3")->isChecked());
    EXPECT_EQ(dsnValue(), u""_s);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DsnSetupForm, ExitButtonClosesTheWindow)
{
    TForm1 form;
    form.show();
    ASSERT_TRUE(form.isVisible());
    // The form is a local object, so closing may only hide it. With Qt::WA_DeleteOnClose set, Qt
    // would try to delete an object on the stack.
    child<QPushButton>(form, "Button2")->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(DsnSetupForm, OnlyExactlyQAsFirstArgumentRunsSilently)
{
    struct Case
    {
        QStringList arguments;
        bool quiet;
    };
    // Element 0 is the program name, so the switch counts only at index 1: a list holding just
    // "/q" is not quiet, and an empty list must be handled too. The match is exact, without
    // trimming or case folding, and later arguments are ignored.
    const Case cases[] = {
        {{u"dsnsetup"_s, u"/q"_s}, true},
        {{u"dsnsetup"_s, u"/q"_s, u"more"_s}, true},
        {{u"dsnsetup"_s}, false},
        {{}, false},
        {{u"dsnsetup"_s, u"/Q"_s}, false},
        {{u"dsnsetup"_s, u"x"_s, u"/q"_s}, false},
        {{u"dsnsetup"_s, u"/q "_s}, false},
        {{u"dsnsetup"_s, u"q"_s}, false},
        {{u"dsnsetup"_s, u"-q"_s}, false},
        {{u"dsnsetup"_s, u""_s}, false},
        {{u"/q"_s}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dsnsetup::IsQuietRun(c.arguments), c.quiet) << c.arguments.join(u' ').toStdString();
}

TEST_F(DsnSetupForm, FormCreateRunsTheSetUpOnlyWhenQuiet)
{
    // Called without a form object. The result tells whether the silent run took place, and a
    // refused switch must leave folders and registry untouched.
    EXPECT_FALSE(TForm1::FormCreate({u"dsnsetup"_s, u"/Q"_s}));
    EXPECT_FALSE(TForm1::FormCreate({u"dsnsetup"_s, u"x"_s, u"/q"_s}));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + u"/ODBC"_s));
    EXPECT_EQ(dsnValue(), u""_s);

    EXPECT_TRUE(TForm1::FormCreate({u"dsnsetup"_s, u"/q"_s}));
    EXPECT_TRUE(QFileInfo(dsnFolder()).isDir());
    EXPECT_EQ(dsnValue(), dsnFolder() + u"/"_s);
}

TEST_F(DsnSetupForm, RegistryStepStopsAtTheFirstFailure)
{
    const QString hive = registryHivePath(RootKey::LocalMachine);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(hive).absolutePath()));
    {
        QFile file(hive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The hive exists but is read-only, so the folder step can still succeed and the registry step
    // is the one that fails.
    ASSERT_TRUE(QFile::setPermissions(hive, QFile::ReadOwner));
    const dsnsetup::SetupOutcome outcome = dsnsetup::RunSetup();
    EXPECT_FALSE(outcome.registered);
    // The outcome still names the folder, with its closing slash, even though registering it
    // failed.
    EXPECT_EQ(outcome.dsnFolder, dsnFolder() + u"/"_s);
    EXPECT_TRUE(QFileInfo(dsnFolder()).isDir());
    EXPECT_FALSE(dsnsetup::RegisterDsnFolder(QString())) << "no folder, nothing written";
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need a QApplication; a QCoreApplication or QGuiApplication would not be enough to
    // construct the form.
    return testsupport::runTests<QApplication>(argc, argv);
}
