/*
 * Each helper serves a dialog with or without hooks: a hook that is set gets the call, and
 * otherwise the real chooser or message box opens over the dialog. The footer builder connects
 * only the cancel button, so the caller connects the run button, for which guardedSlot can supply
 * the slot.
 */
#include "app/import_dialog_parts.h"

#include "app/message_boxes.h"
#include "system/error_guard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace app {

QString chooseImportFile(QWidget* dialog, const ImportDialogHooks& hooks, const QString& caption, const QString& filter)
{
    FileRequest request;
    request.kind = FileRequest::Kind::OpenFile;
    request.caption = caption;
    request.filter = filter;
    return hooks.chooseFile ? hooks.chooseFile(dialog, request) : showFileChooser(dialog, request);
}

void showImportError(QWidget* dialog, const ImportDialogHooks& hooks, const QString& text)
{
    if (hooks.showError)
        hooks.showError(text);
    else
        showMessageBox(dialog, {MessageRequest::Kind::Notice, dialog->windowTitle(), text});
}

ImportFooter addImportFooter(QDialog* dialog, QVBoxLayout* column, const QString& runCaption, const char* summaryName,
    const char* runName, const char* cancelName)
{
    // The labels and buttons are children of the dialog, so the returned pointers are valid only
    // while it lives.
    ImportFooter footer {};
    footer.summary = named(new QLabel(dialog), summaryName);
    footer.summary->setWordWrap(true);
    column->addWidget(footer.summary);

    auto* buttons = new QHBoxLayout;
    // Added first, the stretch takes the spare width and pushes both buttons to the end of the
    // row.
    buttons->addStretch(1);
    footer.run = named(new QPushButton(runCaption, dialog), runName);
    footer.cancel = named(new QPushButton(u"Отмена"_s, dialog), cancelName);
    buttons->addWidget(footer.run);
    buttons->addWidget(footer.cancel);
    column->addLayout(buttons);
    QObject::connect(footer.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return footer;
}

std::function<void()> guardedSlot(std::function<void()> work, std::function<void(const QString& message)> failed)
{
    return [work = std::move(work), failed = std::move(failed)] {
        // The guard covers `work` alone; `failed` runs after it has returned and so must not
        // throw.
        const rulmo::GuardOutcome outcome = rulmo::runGuarded([&] { work(); });
        if (outcome.failed())
            failed(outcome.message);
    };
}

} // namespace app
