#pragma once
// The dialog "Импорт из другой программы…": export files of other trackers (Fuelio, also as a
// .zip, Fuelly, Drivvo, Spritmonitor, LubeLogger, aCar), each shown with the app found in it,
// its units, counts, dates and the lines it cannot read; every vehicle of the files matched to
// one of the base or made anew; "Загрузить" writes all files or nothing. Widgets carry object
// names for the tests (docs/window-names.md).

#include "app/import_dialog_parts.h"
#include "transfer/app_import_plan.h"
#include "transfer/app_import_writer.h"
#include "transfer/app_reader.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace db {
class Connection;
}

namespace store {
class KeyTable;
}

namespace app {

class AppImportDialog : public QDialog
{
    Q_OBJECT

public:
    AppImportDialog(
        db::Connection& connection, store::KeyTable& keyTable, ImportDialogHooks hooks, QWidget* parent = nullptr);
    ~AppImportDialog() override;

    // What "Загрузить" wrote; empty until it succeeded.
    const std::optional<transfer::AppImportResult>& importResult() const { return m_result; }

    void addFile(const QString& path);

private:
    void buildLayout();
    void chooseFile();
    void rebuildVehicles();
    void updatePlan();
    void runImport();
    std::function<void()> guarded(std::function<void()> work);

    db::Connection& m_connection;
    store::KeyTable& m_keyTable;
    ImportDialogHooks m_hooks;
    transfer::AppBaseSnapshot m_snapshot;
    std::vector<transfer::AppExport> m_exports;
    QStringList m_problems; // files that cannot be read
    std::optional<transfer::AppImportPlan> m_plan;
    std::optional<transfer::AppImportResult> m_result;

    QPushButton* btnAppImportAdd = nullptr;
    QListWidget* lstAppImportFiles = nullptr;
    QTableWidget* tblAppImportVehicles = nullptr;
    QPlainTextEdit* memAppImportPlan = nullptr;
    QLabel* lblAppImportSummary = nullptr;
    QPushButton* btnAppImportRun = nullptr;
    QPushButton* btnAppImportCancel = nullptr;
};

} // namespace app
