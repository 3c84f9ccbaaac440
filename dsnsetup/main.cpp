// dsnsetup: prepares the machine's file data source folder for rulmo, with one button or, given
// "/q", silently for an installer.

#include "dsnsetup/dsn_setup.h"
#include "dsnsetup/form1.h"
#include "system/command_line.h"

#include <QApplication>
#include <QIcon>

#include <memory>

namespace {

const char* const kHelp = "Использование: dsnsetup [/q | --help | --version]\n"
                          "Создаёт папку файловых источников данных и записывает её в реестр программы,\n"
                          "чтобы rulmo мог положить туда копию своего rulmo.dsn.\n"
                          "\n"
                          "  /q             выполнить без окна (для установщиков)\n"
                          "  -h, --help     показать эту справку\n"
                          "  -V, --version  показать версию\n"
                          "Любой другой параметр, как и их отсутствие, открывает окно.\n";

} // namespace

int main(int argc, char** argv)
{
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "dsnsetup", QString::fromUtf8(kHelp));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Installers run the silent set-up where there may be no display: no widget application then.
    std::unique_ptr<QCoreApplication> app;
    if (dsnsetup::IsQuietRun(arguments))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    if (TForm1::FormCreate(arguments))
        return 0;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/rulmo-48.png")));
    TForm1 form;
    form.show();
    return app->exec();
}
