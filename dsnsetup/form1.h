#pragma once
// The set-up tool's one window: two lines of explanation, the set-up button, two check boxes that
// show the progress of the set-up, and the exit button.

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

class TForm1 final : public QWidget
{
public:
    explicit TForm1(QWidget* parent = nullptr);

    // The program's start, before any window exists: reads the first argument; exactly "/q" runs
    // the set-up and answers true, and the program then ends with exit code 0 without a window.
    static bool FormCreate(const QStringList& arguments);

    // Creates the folders, ticks CheckBox1, records the folder in the registry, ticks CheckBox3.
    // Failures are passed over and the boxes ticked all the same.
    void Button1Click();
    // Closes the window, which ends the program.
    void Button2Click();

private:
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox3;
    QPushButton* Button2;
};
