#pragma once
// What the data rules need to say to the user: the main window implements this with message
// boxes and its log; tests record the calls.

#include <QString>

namespace store {

class UserMessages
{
public:
    virtual ~UserMessages() = default;
    // A notice with one OK button; an empty caption means the application title.
    virtual void showMessage(const QString& caption, const QString& text) = 0;
    // A Yes/No question owned by the main window, captioned with the application title.
    virtual bool askYesNo(const QString& question) = 0;
    // One line appended to the log area.
    virtual void log(const QString& line) = 0;
};

} // namespace store
