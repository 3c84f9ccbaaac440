#pragma once
// The splash window shown while the main window is being built.

#include <QWidget>

class QLabel;

namespace app {

// TSplashForm: 479 by 229, no frame, centred; the picture "images/splash.png" stretched over it
// and the version label in its upper right corner.
class SplashForm : public QWidget
{
public:
    // `programFolder` is where "images/splash.png" is looked for.
    explicit SplashForm(const QString& programFolder, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* lblVersion = nullptr;

private:
    void FormCreate(const QString& programFolder);
};

} // namespace app
