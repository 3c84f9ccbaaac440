#pragma once
// The program entry's work: translations, the splash, the main window's creation, the main loop.

#include "app/main_window.h"

#include <memory>

class QApplication;
class QCoreApplication;

namespace app {

// Loads Qt's own Russian translation, so that standard buttons read "Да", "Нет", "Отмена".
// False when the translation file is not installed (the buttons then stay in English).
bool installTranslations(QCoreApplication& application);

// Shows the splash, creates the main window and runs its creation steps with the splash on
// screen, then destroys the splash. An error on the way is shown with its text and gives null:
// no main window is shown.
std::unique_ptr<MainWindow> startMainWindow(store::ProgramState& state, const MainWindowOptions& options = {});

// The text of "rulmo --help": what the program is and where this user's data lives.
QString CommandLineHelp();

// The whole program; returns its exit code.
int runProgram(QApplication& application);

} // namespace app
