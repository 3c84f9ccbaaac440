/*
 * Turns a request into a modal box: the kind picks the icon and buttons, and the call blocks until
 * the user answers.
 */
#include "app/message_boxes.h"

namespace app {

QMessageBox::StandardButton showMessageBox(QWidget* owner, const MessageRequest& request)
{
    QMessageBox box(owner);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.kind) {
    case MessageRequest::Kind::Question:
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter answers Yes; Escape gives No, since Qt takes a sole button of the No role as the
        // escape button.
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MessageRequest::Kind::Notice:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageRequest::Kind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        // Escape must not end the program: only a deliberate Cancel does.
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MessageRequest::Kind::StartUpError:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // For standard buttons exec returns the button's own value as an int, so the cast is enough.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace app
