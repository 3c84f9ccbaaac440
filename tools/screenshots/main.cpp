// screenshots PROGRAM_FOLDER OUTPUT_FOLDER
// Starts the main window on the program folder (pictures, help, rulmo.dsn and base, as the
// build stages them) without a display, and saves a PNG of the splash, of each notebook page and
// of the about box into OUTPUT_FOLDER. The registry and the data source folder it uses are those
// of a temporary home, so nothing of the user's is touched; the settings file is not written.
// Like the program, it follows the regional settings of the environment: run it with
// LANG=ru_RU.UTF-8 for the Russian number and date forms.

#include "app/about_form.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/splash_form.h"
#include "store/program_state.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool save(QWidget* widget, const QString& path)
{
    QCoreApplication::processEvents();
    const bool saved = widget->grab().save(path);
    std::printf(
        "%s %s\n", saved ? "wrote" : "could not write", QDir::toNativeSeparators(path).toLocal8Bit().constData());
    return saved;
}

// A page through its action when its handler is connected, else by the page switch alone.
void openPage(app::MainWindow& window, QAction* action, QWidget* group, QWidget* page, const QString& title)
{
    if (action->isEnabled()) {
        action->trigger();
    } else {
        window.showPage(group, page, title);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots PROGRAM_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    app::installTranslations(application);
    const QString programFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString output = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(output);

    app::MainWindowOptions options;
    options.programFolder = programFolder;
    options.messageBox = [](QWidget*, const app::MessageRequest& request) {
        std::fprintf(
            stderr, "%s: %s\n", request.caption.toLocal8Bit().constData(), request.text.toLocal8Bit().constData());
        return request.kind == app::MessageRequest::Kind::Question ? QMessageBox::No : QMessageBox::Ok;
    };
    options.openUrl = [](const QUrl&) { return true; };

    app::SplashForm splash(programFolder);
    splash.show();
    bool ok = save(&splash, output + QStringLiteral("/splash.png"));
    splash.hide();

    store::ProgramState state;
    const std::unique_ptr<app::MainWindow> window = app::startMainWindow(state, options);
    if (!window) {
        return 1;
    }
    window->show();
    ok = save(window.get(), output + QStringLiteral("/report.png")) && ok;
    openPage(*window, window->actFuel, window->scrData, window->pgDataFuel, QStringLiteral("Данные - Топливо"));
    ok = save(window.get(), output + QStringLiteral("/data.png")) && ok;
    openPage(*window, window->actDiagramMain, window->scrDiagram, window->pgDiagramMain,
        QStringLiteral("Графики - Расходы"));
    ok = save(window.get(), output + QStringLiteral("/charts.png")) && ok;

    app::AboutForm about(window->applicationTitle(), state.baseFolder, window.get());
    about.show();
    ok = save(&about, output + QStringLiteral("/about.png")) && ok;
    about.hide();

    // Leave without the exit question and without writing the settings.
    state.askBeforeExit = false;
    window->hide();
    return ok ? 0 : 1;
}
