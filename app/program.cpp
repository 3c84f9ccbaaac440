/*
 * Takes the program from its start to its main loop. runProgram loads the translations and the
 * icon first, so that windows made later already have them, then hands a state and options to
 * startMainWindow. That function builds the window under a splash and turns a failure into one
 * message box and a null pointer, which runProgram turns into exit code 1. CommandLineHelp stands
 * apart: it needs no window and fills its text from the folder layout.
 */
#include "app/program.h"

#include "app/splash_form.h"
#include "app/window_state.h"
#include "store/program_state.h"
#include "system/error_guard.h"
#include "system/program_paths.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

bool installTranslations(QCoreApplication& application)
{
    // The application is the parent and destroys the translator at exit; one that failed to load
    // is deleted here instead of lingering until then.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

std::unique_ptr<MainWindow> startMainWindow(store::ProgramState& state, const MainWindowOptions& options)
{
    // Declared outside the guarded step, so that a window whose FormCreate failed can still give
    // its title to the error box.
    std::unique_ptr<MainWindow> window;
    const rulmo::GuardOutcome outcome = rulmo::runGuarded([&] {
        // The splash belongs to the guarded step: it is gone before the error box opens, also when
        // an error cuts the step short. It stays on top of other windows and would otherwise cover
        // the box.
        auto splash = std::make_unique<SplashForm>(rulmo::sys::programLayout(options.programFolder).resourceFolder);
        splash->show();
        // The main loop is not running yet, so the splash is painted here or not until the long
        // work below is over.
        QCoreApplication::processEvents();
        window = std::make_unique<MainWindow>(state, options);
        window->FormCreate();
    });
    if (outcome.completed()) {
        return window;
    }
    const QString& failure = outcome.message;
    MessageRequest request;
    request.kind = MessageRequest::Kind::StartUpError;
    request.caption
        = window && !window->applicationTitle().isEmpty() ? window->applicationTitle() : QStringLiteral("rulmo");
    request.text = failure;
    // The title has been copied by now; the half-built window goes before the box is shown, which
    // is why the box has no owner.
    window.reset();
    if (options.messageBox) {
        options.messageBox(nullptr, request);
    } else {
        showMessageBox(nullptr, request);
    }
    return nullptr;
}

QString CommandLineHelp()
{
    const rulmo::sys::ProgramLayout layout = rulmo::sys::programLayout();
    const bool installed = layout.mode == rulmo::sys::ProgramMode::Installed;
    // The three values go in with one arg call, so a folder whose name contains "%3" is not taken
    // for a placeholder.
    return QStringLiteral("Использование: rulmo [--help | --version]\n"
                          "Учёт расходов на личный транспорт: заправки, пробег, покупки и работы по\n"
                          "обслуживанию; отчёт и диаграммы за выбранный период.\n"
                          "\n"
                          "  -h, --help     показать эту справку\n"
                          "  -V, --version  показать версию программы\n"
                          "\n"
                          "Данные (%1):\n"
                          "  база данных    %2\n"
                          "  настройки      %3\n")
        .arg(installed ? QStringLiteral("в папках пользователя") : QStringLiteral("в папке программы"),
            QDir::toNativeSeparators(layout.baseFolder),
            rulmo::sys::joinPath(layout.settingsFolder, QStringLiteral("rulmo.ini")));
}

int runProgram(QApplication& application)
{
    installTranslations(application);
    // Every window of the program (splash, main window, dialogs, preview) shows the program's icon.
    QIcon icon;
    for (const int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/rulmo-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.rulmo.rulmo"));
    store::ProgramState state;
    MainWindowOptions options;
    options.windowStateFile = defaultWindowStateFile();
    // Declared after the state it was given, so the window is destroyed before that state.
    const std::unique_ptr<MainWindow> window = startMainWindow(state, options);
    if (!window) {
        return 1;
    }
    window->show();
    return application.exec();
}

} // namespace app
