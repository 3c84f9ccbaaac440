#pragma once
// Every message box of the window goes through one replaceable function, so that tests answer
// questions without a person and without blocking.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace app {

struct MessageRequest
{
    enum class Kind {
        Question, // Yes and No, no icon
        Notice, // OK alone
        Error, // the general error display: OK carries on, Cancel ends the program
        StartUpError, // start-up failed: OK, then the program ends
    };
    Kind kind = Kind::Notice;
    QString caption;
    QString text;
};

// Shows the box owned by `owner` (may be null) and returns the button chosen.
using MessageBoxHandler = std::function<QMessageBox::StandardButton(QWidget* owner, const MessageRequest& request)>;

// The real, modal message boxes.
QMessageBox::StandardButton showMessageBox(QWidget* owner, const MessageRequest& request);

} // namespace app
