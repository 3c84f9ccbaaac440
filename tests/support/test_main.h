#pragma once
// The entry of the test programs: GoogleTest, a private home (configuration, data and runtime
// folders of the program's own, so that neither the registry's stand-in file nor the file data
// source folder is the user's), the offscreen platform unless another is chosen, and the
// application object the tests need.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// The default regional settings of every test: the machine's, or the Russian ones.
enum class Locale { System, Russian };

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a new temporary folder, and
// chooses the offscreen platform where none is set (test discovery runs the programs without the
// tests' environment: never a real display).
class PrivateHome
{
public:
    PrivateHome();
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

// The Russian regional settings as the default locale.
void useRussianSettings();

// Runs every test under a private home and an `Application` (QCoreApplication, QApplication),
// with a display name when one is given (a widget application only); 2 when no private home
// could be made.
template <typename Application>
int runTests(int argc, char** argv, Locale locale = Locale::System, const QString& displayName = {})
{
    ::testing::InitGoogleTest(&argc, argv);
    const PrivateHome home;
    if (!home.isValid())
        return 2;
    if (locale == Locale::Russian)
        useRussianSettings();
    Application application(argc, argv);
    if constexpr (requires { Application::setApplicationDisplayName(displayName); }) {
        if (!displayName.isEmpty())
            Application::setApplicationDisplayName(displayName);
    }
    return RUN_ALL_TESTS();
}

} // namespace testsupport
