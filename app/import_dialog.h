#pragma once
// The import dialog ("Импорт из CSV…"): a CSV file of fill-ups, odometer readings or purchases,
// its first rows, a field chosen per column, the date format, the decimal separator and whether
// missing names are made; what each row will write or why it cannot, before anything is written;
// "Импорт" writes all or nothing. The file is read as a stream each time the plan is made: the
// table shows its first rows and the refused ones, the summary counts every row; reading and
// writing that take longer than a moment show a progress dialog whose "Прервать" stops them with
// nothing written. Its widgets carry object names for the tests (docs/window-names.md).

#include "app/import_dialog_parts.h"
#include "transfer/import_plan.h"
#include "transfer/import_writer.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableWidget;
class QHBoxLayout;

namespace db {
class Connection;
}

namespace store {
class KeyTable;
}

namespace reports {
class TableFit;
}

namespace app {

class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // The rows shown in the table before a plan is made; the plan keeps its own (import_plan.h),
    // and the summary counts every row of the file.
    static constexpr int kShownRows = transfer::kKeptRows;

    // `settingsPath` is the settings file where the mapping is remembered.
    ImportDialog(db::Connection& connection, store::KeyTable& keyTable, QString settingsPath, ImportDialogHooks hooks,
        QWidget* parent = nullptr);
    ~ImportDialog() override;

    // What "Импорт" wrote; empty until it succeeded.
    const std::optional<transfer::ImportResult>& importResult() const { return m_result; }
    // Why the settings could not be remembered after a successful import; empty when they were.
    const QString& memoryProblem() const { return m_memoryProblem; }

    void loadFile(const QString& path);

    // Hears every progress step of reading and writing beside the progress dialog; false stops
    // the step as "Прервать" does.
    void setProgressWatcher(transfer::ImportProgress watcher) { m_watchProgress = std::move(watcher); }

private:
    void buildLayout();
    QWidget* buildOptions();
    void chooseFile();
    void applyRemembered();
    void rebuildMapping(const transfer::ColumnMapping& mapping);
    void mappingChanged(int column);
    transfer::ImportSettings currentSettings() const;
    void updatePlan();
    void showRows();
    QString summaryText() const;
    void runImport();
    transfer::ImportProgress progressOf(QProgressDialog& dialog) const;
    std::function<void()> guarded(std::function<void()> work);

    db::Connection& m_connection;
    store::KeyTable& m_keyTable;
    QString m_settingsPath;
    ImportDialogHooks m_hooks;
    transfer::ImportProgress m_watchProgress;
    QString m_path; // the file read, empty before one is
    std::optional<transfer::CsvTable> m_table; // the header and the first kShownRows rows of the file
    std::optional<transfer::BaseSnapshot> m_snapshot;
    std::optional<transfer::ImportPlan> m_plan;
    QString m_problem; // the file or the mapping cannot be read or used
    std::optional<transfer::ImportResult> m_result;
    QString m_memoryProblem;
    bool m_rebuilding = false;

    QLineEdit* edtImportFile = nullptr;
    QPushButton* btnImportFile = nullptr;
    QComboBox* cmbImportKind = nullptr;
    QComboBox* cmbImportDateFormat = nullptr;
    QComboBox* cmbImportDecimal = nullptr;
    QCheckBox* chkImportCreateMissing = nullptr;
    QWidget* pnlImportMapping = nullptr;
    QHBoxLayout* layMapping = nullptr;
    QList<QComboBox*> m_columnBoxes;
    QTableWidget* tblImportRows = nullptr;
    reports::TableFit* m_rowsFit = nullptr; // the rows' columns, the state's too, inside the dialog
    QLabel* lblImportSummary = nullptr;
    QPushButton* btnImportRun = nullptr;
    QPushButton* btnImportCancel = nullptr;
};

} // namespace app
