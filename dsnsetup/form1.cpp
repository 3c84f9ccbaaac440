// The set-up tool's window.

#include "dsnsetup/form1.h"

#include "dsnsetup/dsn_setup.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

// Builds a fixed-size window whose buttons run the same folder and registry steps as the silent
// run. The six widgets have the window as parent, so it deletes them, and the two clicks are wired
// to their handlers here. FormCreate is static because it comes first: main constructs the window
// only after it has answered false.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , Label1(new QLabel(QStringLiteral("Создание ODBC источника для rulmo"), this))
    , Label2(new QLabel(QStringLiteral("в случае проблем при запуске в XP/Vista/Seven"), this))
    , Button1(new QPushButton(QStringLiteral("Установить"), this))
    , CheckBox1(new QCheckBox(QStringLiteral("создали папку ODBC"), this))
    , CheckBox3(new QCheckBox(QStringLiteral("установили папку по умолчанию"), this))
    , Button2(new QPushButton(QStringLiteral("Выйти"), this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Создание ODBC источника для rulmo"));
    // Set on the window, the font reaches the child widgets by inheritance; Label1 alone gets its
    // own bold copy.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    setFont(font);
    setFixedSize(448, 199);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 16, 400, 20);
    QFont heading = font;
    heading.setBold(true);
    Label1->setFont(heading);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 40, 400, 20);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(24, 80, 129, 30);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(176, 76, 256, 20);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->setGeometry(176, 100, 256, 20);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(303, 152, 129, 30);

    setTabOrder(Button1, CheckBox1);
    setTabOrder(CheckBox1, CheckBox3);
    setTabOrder(CheckBox3, Button2);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

bool TForm1::FormCreate(const QStringList& arguments)
{
    if (!dsnsetup::IsQuietRun(arguments))
        return false;
    // The outcome is dropped: true means only that the silent run was asked for, not that the
    // folder was registered.
    dsnsetup::RunSetup();
    return true;
}

void TForm1::Button1Click()
{
    const QString dsnFolder = dsnsetup::CreateDsnFolders();
    CheckBox1->setChecked(true);
    // An empty folder makes this return false before it touches the registry, so no check is
    // needed here.
    dsnsetup::RegisterDsnFolder(dsnFolder);
    CheckBox3->setChecked(true);
}

void TForm1::Button2Click()
{
    close();
}
