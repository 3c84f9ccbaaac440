#include "app/program.h"

#include "app/splash_form.h"
#include "store/program_state.h"
#include "system/program_paths.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

bool installTranslations(QCoreApplication& application)
{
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
    std::unique_ptr<MainWindow> window;
    QString failure;
    try {
        const QString folder = options.programFolder.isEmpty() ? rulmo::sys::programFolder() : options.programFolder;
        auto splash = std::make_unique<SplashForm>(folder);
        splash->show();
        QCoreApplication::processEvents();
        window = std::make_unique<MainWindow>(state, options);
        window->FormCreate();
        return window;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Неизвестная ошибка");
    }
    MessageRequest request;
    request.kind = MessageRequest::Kind::StartUpError;
    request.caption
        = window && !window->applicationTitle().isEmpty() ? window->applicationTitle() : QStringLiteral("rulmo");
    request.text = failure;
    window.reset();
    if (options.messageBox) {
        options.messageBox(nullptr, request);
    } else {
        showMessageBox(nullptr, request);
    }
    return nullptr;
}

int runProgram(QApplication& application)
{
    installTranslations(application);
    store::ProgramState state;
    const std::unique_ptr<MainWindow> window = startMainWindow(state);
    if (!window) {
        return 1;
    }
    window->show();
    return application.exec();
}

} // namespace app
