#include "app/splash_form.h"

#include "app/font_height.h"
#include "app/version_info.h"
#include "system/program_paths.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace app {

SplashForm::SplashForm(const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(479, 229);
    setAttribute(Qt::WA_ShowWithoutActivating);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 229);
    Image1->setScaledContents(true);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(360, 8, 112, 14);
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = lblVersion->font();
    font.setBold(true);
    lblVersion->setFont(fontWithHeight(font, 13));
    QPalette palette = lblVersion->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    lblVersion->setPalette(palette);

    FormCreate(programFolder);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void SplashForm::FormCreate(const QString& programFolder)
{
    // The picture is looked for in the program's own folder, so that a start from another
    // current folder still finds it; without it the splash shows the version on a plain ground.
    QPixmap picture;
    if (picture.load(rulmo::sys::joinPath(programFolder, QStringLiteral("images/splash.png")))) {
        Image1->setPixmap(picture);
    }
    lblVersion->setText(QStringLiteral("v") + GetVersionText(true));
}

} // namespace app
