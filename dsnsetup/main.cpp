// dsnsetup: prepares the machine's file data source folder for rulmo, with one button or, given
// "/q", silently for an installer.

#include "dsnsetup/dsn_setup.h"
#include "dsnsetup/form1.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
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
    TForm1 form;
    form.show();
    return app->exec();
}
