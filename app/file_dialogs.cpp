#include "app/file_dialogs.h"

#include <QFileDialog>

namespace app {

QString showFileDialog(QWidget* owner, const FileRequest& request)
{
    if (request.kind == FileRequest::Kind::Save)
        return QFileDialog::getSaveFileName(owner, request.caption, request.suggested, request.filter);
    return QFileDialog::getOpenFileName(owner, request.caption, request.suggested, request.filter);
}

} // namespace app
