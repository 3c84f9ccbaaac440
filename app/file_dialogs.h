#pragma once
// Every file chooser of the window goes through one replaceable function, so that tests choose
// files without a person and without a modal dialog.

#include <QString>

#include <functional>

class QWidget;

namespace app {

struct FileRequest
{
    enum class Kind {
        Open, // an existing file
        Save, // a file to write; an existing one is replaced after the user agreed
    };
    Kind kind = Kind::Open;
    QString caption;
    QString suggested; // the folder, or the folder and file name, offered first
    QString filter; // "Архив zip (*.zip)"
};

// Returns the path chosen, or an empty text when the user cancelled.
using FileChooser = std::function<QString(QWidget* owner, const FileRequest& request)>;

// The real, modal file dialogs.
QString showFileDialog(QWidget* owner, const FileRequest& request);

} // namespace app
