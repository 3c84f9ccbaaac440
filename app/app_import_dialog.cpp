/*
 * Collects export files of other programs, lets the user choose a target for each vehicle in them
 * and writes the result. addFile appends what it read to m_exports, or the failure's message to
 * m_problems; rebuildVehicles then redraws the vehicle table, and updatePlan makes a plan from the
 * exports, the table's choices and a snapshot of the base. The plan decides whether the run button
 * is enabled, and runImport writes that same plan. The snapshot is read on construction and again
 * after a failed write.
 */
#include "app/app_import_dialog.h"

#include "system/error.h"
#include "transfer/import_writer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The vehicles the files name, each once, in the order they first appear; "" for a file that
// names none.
QStringList vehicleNamesOf(const std::vector<transfer::AppExport>& exports)
{
    QStringList names;
    for (const transfer::AppExport& out : exports)
        for (const transfer::AppVehicle& vehicle : out.vehicles)
            if (!names.contains(vehicle.name))
                names << vehicle.name;
    return names;
}

} // namespace

AppImportDialog::AppImportDialog(
    db::Connection& connection, store::KeyTable& keyTable, ImportDialogHooks hooks, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_keyTable(keyTable)
    , m_hooks(std::move(hooks))
    , m_snapshot(transfer::readAppSnapshot(connection))
{
    setObjectName(u"frmAppImport"_s);
    setWindowTitle(u"Импорт из другой программы"_s);
    // The layout comes first: updatePlan reads the vehicle table and writes to the plan text, the
    // run button and the summary, which exist only from here on.
    buildLayout();
    updatePlan();
}

AppImportDialog::~AppImportDialog() = default;

void AppImportDialog::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    lstAppImportFiles = named(new QListWidget(this), "lstAppImportFiles");
    lstAppImportFiles->setMaximumHeight(90);
    btnAppImportAdd = named(new QPushButton(u"Добавить файл…"_s, this), "btnAppImportAdd");
    fileRow->addWidget(lstAppImportFiles, 1);
    fileRow->addWidget(btnAppImportAdd, 0, Qt::AlignTop);
    column->addWidget(
        new QLabel(u"Файлы (Fuelio, Fuelly, Drivvo, Spritmonitor, LubeLogger, aCar; также .zip):"_s, this));
    column->addLayout(fileRow);

    tblAppImportVehicles = named(new QTableWidget(0, 2, this), "tblAppImportVehicles");
    tblAppImportVehicles->setHorizontalHeaderLabels({u"Транспорт в файлах"_s, u"Загрузить к"_s});
    tblAppImportVehicles->horizontalHeader()->setStretchLastSection(true);
    tblAppImportVehicles->verticalHeader()->hide();
    tblAppImportVehicles->setMaximumHeight(120);
    column->addWidget(tblAppImportVehicles);

    memAppImportPlan = named(new QPlainTextEdit(this), "memAppImportPlan");
    memAppImportPlan->setReadOnly(true);
    memAppImportPlan->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(memAppImportPlan, 1);

    const ImportFooter footer
        = addImportFooter(this, column, u"Загрузить"_s, "lblAppImportSummary", "btnAppImportRun", "btnAppImportCancel");
    lblAppImportSummary = footer.summary;
    btnAppImportRun = footer.run;
    btnAppImportCancel = footer.cancel;
    resize(760, 560);

    connect(btnAppImportAdd, &QPushButton::clicked, this, guarded([this] { chooseFile(); }));
    connect(btnAppImportRun, &QPushButton::clicked, this, guarded([this] { runImport(); }));
}

// Each slot runs under the one guard: whatever fails is said in the summary, nothing leaves.
std::function<void()> AppImportDialog::guarded(std::function<void()> work)
{
    return guardedSlot(std::move(work), [this](const QString& message) { lblAppImportSummary->setText(message); });
}

void AppImportDialog::chooseFile()
{
    const QString path = chooseImportFile(this, m_hooks, u"Импорт из другой программы"_s,
        u"Выгрузки программ учёта (*.csv *.zip *.txt);;Все файлы (*)"_s);
    if (!path.isEmpty())
        addFile(path);
}

void AppImportDialog::addFile(const QString& path)
{
    // The path is listed before the file is read, so a file that cannot be read shows in the list
    // as well.
    lstAppImportFiles->addItem(path);
    try {
        // One file may give several exports. They are appended only after readAppFile has
        // returned, so a file that fails adds none.
        for (transfer::AppExport& out : transfer::readAppFile(path))
            m_exports.push_back(std::move(out));
    } catch (const rulmo::Error& error) {
        // Messages pile up here for the life of the dialog, and updatePlan keeps the run button
        // off while there is one.
        m_problems << error.message();
    }
    rebuildVehicles();
    updatePlan();
}

// One row per vehicle of the files: a new vehicle of that name (or, for files that name none,
// of the app's name) or any vehicle of the base; a vehicle of the base with the same name is chosen.
void AppImportDialog::rebuildVehicles()
{
    // The choices made so far are saved by vehicle name before the rows are rebuilt, so that
    // adding a second file does not undo what was picked for the first.
    std::map<QString, QString> chosen;
    for (int r = 0; r < tblAppImportVehicles->rowCount(); ++r)
        if (auto* box = qobject_cast<QComboBox*>(tblAppImportVehicles->cellWidget(r, 1)))
            chosen[tblAppImportVehicles->item(r, 0)->data(Qt::UserRole).toString()] = box->currentData().toString();
    const QStringList names = vehicleNamesOf(m_exports);
    tblAppImportVehicles->setRowCount(int(names.size()));
    const std::vector<transfer::NamedRow>& base = m_snapshot.named[u"trans"_s];
    for (int r = 0; r < names.size(); ++r) {
        const QString& name = names[r];
        auto* item = new QTableWidgetItem(name.isEmpty() ? u"(файл не называет транспорт)"_s : name);
        // The true name is kept beside the shown text, because a nameless vehicle is shown with a
        // phrase while its key stays the empty string. Both the saved choices and the plan's
        // options go by this value.
        item->setData(Qt::UserRole, name);
        item->setFlags(Qt::ItemIsEnabled);
        tblAppImportVehicles->setItem(r, 0, item);
        auto* box = new QComboBox(tblAppImportVehicles);
        box->setObjectName(u"cmbAppImportVehicle%1"_s.arg(r));
        // front() is valid here: a name in the list came from a vehicle of some export, so
        // m_exports is not empty.
        const QString fresh = name.isEmpty() ? transfer::appFormatName(m_exports.front().format) : name;
        box->addItem(u"Новый: %1"_s.arg(fresh), fresh);
        // The row with id 0 is not offered as a target.
        for (const transfer::NamedRow& row : base)
            if (row.id != 0)
                box->addItem(row.name, row.name);
        const auto previous = chosen.find(name);
        const transfer::NamedRow* same = transfer::findNamedRow(base, name);
        // An earlier choice goes first, then the base row found for this name, then the new
        // vehicle. If the wanted name is not in the box, findData gives -1 and max turns it into
        // 0, the "Новый" entry.
        const QString wanted = previous != chosen.end() ? previous->second : same ? same->name : fresh;
        box->setCurrentIndex(std::max(0, box->findData(wanted)));
        // Connected after the current entry is set, so filling the rows plans nothing; addFile
        // calls updatePlan once when all rows stand.
        connect(box, &QComboBox::currentIndexChanged, this, guarded([this] { updatePlan(); }));
        tblAppImportVehicles->setCellWidget(r, 1, box);
    }
}

void AppImportDialog::updatePlan()
{
    transfer::AppImportOptions options;
    for (int r = 0; r < tblAppImportVehicles->rowCount(); ++r)
        if (auto* box = qobject_cast<QComboBox*>(tblAppImportVehicles->cellWidget(r, 1)))
            options.vehicleNames[tblAppImportVehicles->item(r, 0)->data(Qt::UserRole).toString()]
                = box->currentData().toString();
    // Planned even without files, so m_plan holds a value for the tests below.
    m_plan = transfer::planAppImport(m_exports, options, m_snapshot);
    QStringList lines = m_problems;
    if (!m_exports.empty())
        lines << transfer::describeAppPlan(*m_plan);
    memAppImportPlan->setPlainText(lines.join(u'\n'));
    // One unreadable file or one bad line holds back the whole import. A plan with 0 rows to write
    // and 12 duplicates also leaves the button off, though the summary still gives both counts.
    const bool ready = m_problems.isEmpty() && !m_plan->hasErrors() && m_plan->toWrite > 0;
    btnAppImportRun->setEnabled(ready);
    // The first case that applies is shown: no files yet, then unreadable files, then bad lines,
    // then the counts. The summary names only the first unreadable file; the plan text above lists
    // them all.
    if (m_exports.empty() && m_problems.isEmpty())
        lblAppImportSummary->setText(u"Добавьте файл выгрузки."_s);
    else if (!m_problems.isEmpty())
        lblAppImportSummary->setText(u"Не все файлы прочитаны: %1"_s.arg(m_problems.front()));
    else if (m_plan->hasErrors())
        lblAppImportSummary->setText(u"Есть строки, которые нельзя прочитать: %1"_s.arg(m_plan->firstError()));
    else
        lblAppImportSummary->setText(
            u"Будет записано строк: %1, уже есть в базе: %2"_s.arg(m_plan->toWrite).arg(m_plan->duplicates));
}

void AppImportDialog::runImport()
{
    if (!m_plan)
        return;
    try {
        // After an ImportError the dialog stays open. The base is read again and a new plan made,
        // so the next try does not rest on the old snapshot. Other exceptions pass to the guard
        // around the slot.
        m_result = transfer::writeAppImport(*m_plan, m_connection, m_keyTable);
    } catch (const transfer::ImportError& error) {
        showImportError(this, m_hooks, error.message());
        m_snapshot = transfer::readAppSnapshot(m_connection);
        updatePlan();
        return;
    }
    // Reached only with m_result filled, so an accepted dialog has a result to give its caller.
    accept();
}

} // namespace app
