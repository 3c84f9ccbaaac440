#pragma once
// Every file and folder chooser of the window goes through one replaceable function, as the
// message boxes do, so that tests pick a path without a person and without blocking.

#include <QString>

#include <functional>

class QWidget;

namespace app {

struct FileRequest
{
    enum class Kind {
        SaveFile, // a file to write; an existing one is replaced after the chooser's question
        OpenFile, // an existing file to read
        Folder, // an existing folder
    };
    Kind kind = Kind::SaveFile;
    QString caption;
    QString path; // the folder, or the file, the chooser starts on
    QString filter; // "Файлы CSV (*.csv)"; empty: every file
    QString defaultSuffix; // added to a typed name without one ("csv")
};

// Shows the chooser owned by `owner` (may be null); the chosen path, empty when cancelled.
using FileChooser = std::function<QString(QWidget* owner, const FileRequest& request)>;

// The real, modal file dialogs.
QString showFileChooser(QWidget* owner, const FileRequest& request);

} // namespace app
