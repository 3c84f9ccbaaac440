#pragma once
// The about window of the "?" menu: the program's title, what it is, and where its tables are.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace app {

// TfrmAbout: 460 by 302, a dialog frame, centred over its owner.
class AboutForm : public QDialog
{
public:
    AboutForm(const QString& applicationTitle, const QString& baseFolder, QWidget* owner);

    // The five lines of the about text.
    static QString aboutText(const QString& baseFolder);

    QLabel* Image1 = nullptr;
    QLabel* lblAppName = nullptr;
    QPlainTextEdit* memText = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

} // namespace app
