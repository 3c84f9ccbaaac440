/*
 * Turns a FileRequest into a modal Qt file dialog and returns the chosen path, or an empty string
 * when the user cancels.
 */
#include "app/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace app {

QString showFileChooser(QWidget* owner, const FileRequest& request)
{
    // A file to start on: its folder shown, its name proposed.
    const QFileInfo start(request.path);
    // A path that does not exist is not a folder either, so it counts as a file: for
    // "data/new.csv" the dialog shows "data" and proposes "new.csv". An empty path is passed on as
    // it is.
    const bool startsOnFile = !request.path.isEmpty() && !start.isDir();
    QFileDialog dialog(owner, request.caption, startsOnFile ? start.absolutePath() : request.path, request.filter);
    if (startsOnFile)
        dialog.selectFile(start.fileName());
    switch (request.kind) {
    case FileRequest::Kind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileRequest::Kind::OpenFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::Kind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string rather than failing if the list has no entry.
    return dialog.selectedFiles().value(0);
}

} // namespace app
