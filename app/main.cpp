// rulmo: the running costs of private vehicles.

#include "app/program.h"
#include "system/command_line.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Answered before any window or display is needed.
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "rulmo", app::CommandLineHelp());
    QApplication application(argc, argv);
    // Qt has taken its own options (-platform, -style, …); the program itself takes none.
    if (const QStringList rest = QApplication::arguments().mid(1); !rest.isEmpty())
        return rulmo::sys::usageError("rulmo", QStringLiteral("неизвестный параметр \"%1\"").arg(rest.front()));
    return app::runProgram(application);
}
