#pragma once
// What the two import dialogs (import_dialog.h, app_import_dialog.h) share: the hooks the main
// window and the tests give them, widgets named for the tests, the file chooser, the message of a
// failed write, the summary with the buttons under it, and slots under the one guard.

#include "app/file_dialogs.h"

#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace app {

struct ImportDialogHooks
{
    FileChooser chooseFile; // empty: the system's file dialog
    std::function<void(const QString& text)> showError; // a failed write; empty: a message box
};

// The widget with its object name set (docs/window-names.md).
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

// The file the user chose to import, through the hook or the system's dialog; empty when none.
QString chooseImportFile(
    QWidget* dialog, const ImportDialogHooks& hooks, const QString& caption, const QString& filter);

// Says why a write failed: through the hook, or in a message box titled as the dialog.
void showImportError(QWidget* dialog, const ImportDialogHooks& hooks, const QString& text);

struct ImportFooter
{
    QLabel* summary;
    QPushButton* run;
    QPushButton* cancel; // rejects the dialog
};

// Adds a word-wrapped summary and a row of the run and cancel buttons at the end of `column`.
ImportFooter addImportFooter(QDialog* dialog, QVBoxLayout* column, const QString& runCaption, const char* summaryName,
    const char* runName, const char* cancelName);

// A slot that runs `work` under the one guard and hands the message of whatever failed to
// `failed`: nothing leaves the slot.
std::function<void()> guardedSlot(std::function<void()> work, std::function<void(const QString& message)> failed);

} // namespace app
