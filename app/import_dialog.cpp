/*
 * Loads one CSV file into the base: the user picks the file, the kind of data, the formats and a
 * field for each column, and sees the rows before they are written. Changing a setting leads to
 * updatePlan, which reads the file again from m_path and plans it against a snapshot of the base.
 * m_table holds just the header and the first rows, for the column boxes and the preview.
 * m_rebuilding keeps the slots quiet while code sets the controls. runImport writes the current
 * plan and then remembers the settings.
 */
#include "app/import_dialog.h"

#include "app/import_memory.h"
#include "reports/table_fit.h"
#include "system/error_guard.h"
#include "system/regional.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace app {

namespace {

const QStringList kDateFormats {u"dd.mm.yyyy"_s, u"dd.mm.yy"_s, u"d.m.yyyy"_s, u"yyyy-mm-dd"_s, u"dd/mm/yyyy"_s,
    u"mm/dd/yyyy"_s};

} // namespace

ImportDialog::ImportDialog(db::Connection& connection, store::KeyTable& keyTable, QString settingsPath,
    ImportDialogHooks hooks, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_keyTable(keyTable)
    , m_settingsPath(std::move(settingsPath))
    , m_hooks(std::move(hooks))
{
    setObjectName(u"frmImport"_s);
    setWindowTitle(u"Импорт из CSV"_s);
    buildLayout();
    // Needs the widgets and comes before the plan: the change signals it causes are ignored under
    // m_rebuilding, so updatePlan has to be called afterwards.
    applyRemembered();
    updatePlan();
}

ImportDialog::~ImportDialog() = default;

QWidget* ImportDialog::buildOptions()
{
    auto* options = new QWidget(this);
    auto* form = new QFormLayout(options);
    auto* fileRow = new QHBoxLayout;
    edtImportFile = named(new QLineEdit(options), "edtImportFile");
    edtImportFile->setReadOnly(true);
    btnImportFile = named(new QPushButton(u"Выбрать…"_s, options), "btnImportFile");
    fileRow->addWidget(edtImportFile, 1);
    fileRow->addWidget(btnImportFile);
    form->addRow(u"Файл:"_s, fileRow);

    cmbImportKind = named(new QComboBox(options), "cmbImportKind");
    // The kind travels as an int in the item's data; the other methods cast it back to ImportKind,
    // so the order and wording of the entries can change freely.
    for (const transfer::ImportKind kind : {transfer::ImportKind::Fuel, transfer::ImportKind::Run, transfer::ImportKind::Pay})
        cmbImportKind->addItem(store::screenDefinition(transfer::importScreen(kind)).caption, int(kind));
    form->addRow(u"Данные:"_s, cmbImportKind);

    cmbImportDateFormat = named(new QComboBox(options), "cmbImportDateFormat");
    // The listed formats are suggestions: any other can be typed, and currentSettings takes the
    // text of the box, trimmed.
    cmbImportDateFormat->setEditable(true);
    cmbImportDateFormat->addItems(kDateFormats);
    form->addRow(u"Формат даты:"_s, cmbImportDateFormat);

    cmbImportDecimal = named(new QComboBox(options), "cmbImportDecimal");
    cmbImportDecimal->addItem(u","_s, u","_s);
    cmbImportDecimal->addItem(u"."_s, u"."_s);
    // A starting value only; applyRemembered replaces it when a separator was saved for the kind
    // of data.
    cmbImportDecimal->setCurrentIndex(cmbImportDecimal->findData(QString(rulmo::sys::decimalSeparator())));
    form->addRow(u"Десятичный разделитель:"_s, cmbImportDecimal);

    chkImportCreateMissing = named(
        new QCheckBox(u"Добавлять в базу недостающие транспорт, места, работы и единицы измерения"_s, options),
        "chkImportCreateMissing");
    form->addRow(chkImportCreateMissing);
    return options;
}

void ImportDialog::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(buildOptions());

    auto* mappingArea = named(new QScrollArea(this), "scrImportMapping");
    mappingArea->setWidgetResizable(true);
    pnlImportMapping = named(new QWidget(mappingArea), "pnlImportMapping");
    layMapping = new QHBoxLayout(pnlImportMapping);
    mappingArea->setWidget(pnlImportMapping);
    mappingArea->setMaximumHeight(90);
    column->addWidget(new QLabel(u"Поля столбцов файла:"_s, this));
    column->addWidget(mappingArea);

    tblImportRows = named(new QTableWidget(this), "tblImportRows");
    tblImportRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblImportRows->verticalHeader()->hide();
    m_rowsFit = new reports::TableFit(tblImportRows);
    column->addWidget(tblImportRows, 1);

    const ImportFooter footer
        = addImportFooter(this, column, u"Импорт"_s, "lblImportSummary", "btnImportRun", "btnImportCancel");
    lblImportSummary = footer.summary;
    btnImportRun = footer.run;
    btnImportCancel = footer.cancel;
    resize(820, 560);

    // Connected last, so filling the boxes above ran no slot, and the summary label exists before
    // a slot can report to it.
    connect(btnImportFile, &QPushButton::clicked, this, guarded([this] { chooseFile(); }));
    connect(cmbImportKind, &QComboBox::currentIndexChanged, this, guarded([this] {
        // The snapshot was read for the former kind and does not fit the new one. The mapping must
        // be rebuilt before updatePlan, which takes the fields from the column boxes.
        m_snapshot.reset();
        applyRemembered();
        updatePlan();
    }));
    connect(cmbImportDateFormat, &QComboBox::currentTextChanged, this, guarded([this] { updatePlan(); }));
    connect(cmbImportDecimal, &QComboBox::currentIndexChanged, this, guarded([this] { updatePlan(); }));
    connect(chkImportCreateMissing, &QCheckBox::toggled, this, guarded([this] { updatePlan(); }));
    connect(btnImportRun, &QPushButton::clicked, this, guarded([this] { runImport(); }));
}

// Each slot runs under the one guard: whatever fails is said in the summary, nothing leaves.
std::function<void()> ImportDialog::guarded(std::function<void()> work)
{
    return guardedSlot(std::move(work), [this](const QString& message) {
        // Kept as well as shown: while m_problem is set, updatePlan makes no plan and the summary
        // repeats the message. loadFile clears it.
        m_problem = message;
        lblImportSummary->setText(m_problem);
    });
}

void ImportDialog::chooseFile()
{
    const QString path
        = chooseImportFile(this, m_hooks, u"Импорт из CSV"_s, u"Файлы CSV (*.csv *.txt);;Все файлы (*)"_s);
    if (!path.isEmpty())
        loadFile(path);
}

void ImportDialog::loadFile(const QString& path)
{
    edtImportFile->setText(path);
    m_path = path;
    // The former file's table and problem go first, so a file that fails to open does not leave
    // the old rows on show under the new path.
    m_table.reset();
    m_problem.clear();
    try {
        transfer::CsvReader reader(path);
        transfer::CsvTable table {reader.encoding(), reader.separator(), reader.header(), {}};
        transfer::CsvRow row;
        // The size is tested before next, so no row beyond kShownRows is read here. The rest of
        // the file is first read when the plan is made.
        while (table.rows.size() < std::size_t(kShownRows) && reader.next(row))
            table.rows.push_back(row);
        // Set only once the first rows were read without a fault; until then m_table stays empty
        // and the dialog acts as if it had no file.
        m_table = std::move(table);
    } catch (const rulmo::Error& error) {
        m_problem = error.message();
    }
    applyRemembered();
    updatePlan();
}

// The settings last used for this kind of data, the mapping over the file's header.
void ImportDialog::applyRemembered()
{
    const auto kind = transfer::ImportKind(cmbImportKind->currentData().toInt());
    const RememberedImport memory = loadImportMemory(m_settingsPath, kind);
    // Each setter below may emit a change signal, and each would start a plan with the old column
    // mapping. When nothing is remembered, the controls keep what they show.
    m_rebuilding = true;
    if (memory.known) {
        if (!memory.dateFormat.isEmpty())
            cmbImportDateFormat->setCurrentText(memory.dateFormat);
        if (!memory.decimalSeparator.isNull())
            cmbImportDecimal->setCurrentIndex(cmbImportDecimal->findData(QString(memory.decimalSeparator)));
        chkImportCreateMissing->setChecked(memory.createMissing);
    }
    m_rebuilding = false;
    // Without a file the mapping is empty, and the call just removes the old column boxes.
    rebuildMapping(m_table ? rememberedMapping(memory, kind, m_table->header) : transfer::ColumnMapping {});
}

void ImportDialog::rebuildMapping(const transfer::ColumnMapping& mapping)
{
    // Deleting a widget takes it out of its layout, so the loop below does not meet these boxes
    // again; it clears whatever else the layout holds.
    qDeleteAll(m_columnBoxes);
    m_columnBoxes.clear();
    while (QLayoutItem* item = layMapping->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_table)
        return;
    const auto kind = transfer::ImportKind(cmbImportKind->currentData().toInt());
    m_rebuilding = true;
    for (qsizetype c = 0; c < m_table->header.size(); ++c) {
        auto* box = new QComboBox(pnlImportMapping);
        box->setObjectName(u"cmbImportColumn%1"_s.arg(c));
        box->setToolTip(m_table->header[c]);
        box->addItem(u"(не загружать)"_s, QString());
        for (const transfer::ImportField& field : transfer::importFields(kind))
            box->addItem(field.caption, field.field);
        // A column past the end of the mapping, or a field this kind does not have, falls back to
        // entry 0, "(не загружать)".
        box->setCurrentIndex(std::max(0, box->findData(mapping.value(c))));
        layMapping->addWidget(box);
        m_columnBoxes << box;
        // c remains the box's index in m_columnBoxes, because the list and the connections are
        // rebuilt together. A failure here goes only to the label and not to m_problem, so the
        // next change plans again.
        connect(box, &QComboBox::currentIndexChanged, this, [this, c] {
            if (rulmo::runGuarded([&] { mappingChanged(int(c)); }).failed())
                lblImportSummary->setText(u"Не удалось применить сопоставление столбцов"_s);
        });
    }
    m_rebuilding = false;
}

// A field goes to one column only: choosing it for a column takes it from the one that had it.
void ImportDialog::mappingChanged(int column)
{
    if (m_rebuilding)
        return;
    const QString field = m_columnBoxes[column]->currentData().toString();
    m_rebuilding = true;
    // If column 0 holds a field and the user picks the same one for column 2, column 0 goes back
    // to "(не загружать)". The empty field is exempt, since many columns may be left out. The flag
    // keeps these resets from calling this method again, and one plan follows at the end.
    for (qsizetype c = 0; c < m_columnBoxes.size(); ++c)
        if (c != column && !field.isEmpty() && m_columnBoxes[c]->currentData().toString() == field)
            m_columnBoxes[c]->setCurrentIndex(0);
    m_rebuilding = false;
    updatePlan();
}

transfer::ImportSettings ImportDialog::currentSettings() const
{
    transfer::ImportSettings settings;
    settings.kind = transfer::ImportKind(cmbImportKind->currentData().toInt());
    // One entry per column in file order, so the position is the column's number; an empty string
    // stands for a column not loaded.
    for (const QComboBox* box : m_columnBoxes)
        settings.mapping << box->currentData().toString();
    settings.dateFormat = cmbImportDateFormat->currentText().trimmed();
    // Both entries carry a one-character string; at(0) relies on one of them being selected.
    settings.decimalSeparator = cmbImportDecimal->currentData().toString().at(0);
    settings.createMissing = chkImportCreateMissing->isChecked();
    return settings;
}

void ImportDialog::updatePlan()
{
    if (m_rebuilding)
        return;
    // Dropped before anything can fail, so a failed or stopped reading leaves no old plan for
    // runImport to write.
    m_plan.reset();
    if (m_table && m_problem.isEmpty()) {
        const transfer::ImportSettings settings = currentSettings();
        // The base is read once per kind; a change of format, separator or mapping plans against
        // the same snapshot.
        if (!m_snapshot)
            m_snapshot = transfer::readSnapshot(m_connection, settings.kind);
        try {
            QProgressDialog progress(u"Чтение файла…"_s, u"Прервать"_s, 0, 1000, this);
            // A new reader each time, since planning has to start from the top of the file.
            transfer::CsvReader reader(m_path);
            m_plan = transfer::planImport(reader, settings, *m_snapshot, progressOf(progress));
        } catch (const transfer::ImportSettingsError& error) {
            // A settings fault or a stop is only shown, not stored in m_problem, so the next
            // change of a control tries again. A rulmo::Error that reaches the last handler is
            // stored and holds until a file is loaded anew.
            lblImportSummary->setText(error.message());
        } catch (const transfer::ImportCancelled&) {
            lblImportSummary->setText(u"Чтение файла прервано: выберите файл или измените настройки снова."_s);
        } catch (const rulmo::Error& error) {
            m_problem = error.message(); // a fault past the rows read when the file was chosen
        }
    }
    showRows();
    // The case left out is a plan that failed over its settings or was stopped: its message is
    // already in the label, and summaryText would replace it with an empty string.
    if (m_plan || !m_problem.isEmpty() || !m_table)
        lblImportSummary->setText(summaryText());
    // All rows or none: with 40 rows to write and 1 refused the button stays off.
    btnImportRun->setEnabled(m_plan && m_plan->refused == 0 && m_plan->toWrite > 0);
}

// The plan's kept rows with their state once there is a plan, the file's first rows before.
void ImportDialog::showRows()
{
    tblImportRows->clear();
    const QStringList header = m_table ? m_table->header : QStringList();
    // The pointers refer to rows inside m_plan or m_table, so neither may be changed until the
    // table is filled.
    std::vector<std::pair<const QStringList*, const transfer::PlannedRow*>> shown;
    std::vector<int> lines;
    if (m_plan) {
        for (const transfer::PlannedRow& planned : m_plan->rows) {
            shown.emplace_back(&planned.fields, &planned);
            lines.push_back(planned.line);
        }
    } else if (m_table) {
        for (const transfer::CsvRow& row : m_table->rows) {
            shown.emplace_back(&row.fields, nullptr);
            lines.push_back(row.line);
        }
    }
    tblImportRows->setColumnCount(0); // forgets the order of the columns shown before
    // Two columns more than the file has: the line number at 0 and the state at header.size() + 1.
    // For a header of 3 that makes 5 columns, with the state at index 4.
    tblImportRows->setColumnCount(int(header.size()) + 2);
    tblImportRows->setRowCount(int(shown.size()));
    const QStringList titles = QStringList {u"Строка"_s} + header + QStringList {u"Состояние"_s};
    tblImportRows->setHorizontalHeaderLabels(titles);
    for (int r = 0; r < int(shown.size()); ++r) {
        const auto& [fields, planned] = shown[std::size_t(r)];
        tblImportRows->setItem(r, 0, new QTableWidgetItem(QString::number(lines[std::size_t(r)])));
        for (qsizetype c = 0; c < fields->size(); ++c)
            tblImportRows->setItem(r, int(c) + 1, new QTableWidgetItem(rulmo::valueExcerpt((*fields)[c])));
        if (planned) {
            auto* status = new QTableWidgetItem(planned->describe());
            if (planned->outcome == transfer::RowOutcome::Refused)
                status->setForeground(Qt::red);
            tblImportRows->setItem(r, int(header.size()) + 1, status);
        }
    }
    // What the preview is for, the row's state, stands right after the line number, whole.
    QHeaderView* columns = tblImportRows->horizontalHeader();
    // This changes only where the column is shown. Items, titles and wrappable still go by the
    // logical index, so with a header of 3 the state is filled at 4 and seen at 1.
    columns->moveSection(columns->visualIndex(int(header.size()) + 1), 1);
    std::vector<bool> wrappable(std::size_t(titles.size()), true);
    // Indexed like titles; only the line number must stay on one line.
    wrappable[0] = false;
    m_rowsFit->setColumns(titles, wrappable);
    m_rowsFit->fit();
}

// Progress in the dialog, shown when the step takes longer than a moment; "Прервать" stops it.
transfer::ImportProgress ImportDialog::progressOf(QProgressDialog& dialog) const
{
    dialog.setObjectName(u"dlgImportProgress"_s);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(700);
    // Otherwise the dialog would reset itself on reaching 1000, while the step may still have work
    // to do.
    dialog.setAutoReset(false);
    dialog.setValue(0);
    // The returned function holds a reference to the dialog and must not outlive it; both callers
    // use it only while their local dialog exists. Returning false asks the step to stop, whether
    // the button or m_watchProgress wanted it.
    return [&dialog, watch = m_watchProgress](qint64 done, qint64 total) {
        // Scaled to the dialog's range of 1000, multiplying before dividing: 3 of 12 gives 250. A
        // total of 0 shows a full bar instead of dividing by zero.
        dialog.setValue(total > 0 ? int(done * 1000 / total) : 1000);
        // The step runs in this thread, so a click on "Прервать" is noticed only if events are
        // handled here. Window modality keeps the import dialog's own controls from being used
        // meanwhile.
        QCoreApplication::processEvents();
        const bool goOn = !watch || watch(done, total);
        return goOn && !dialog.wasCanceled();
    };
}

QString ImportDialog::summaryText() const
{
    // A problem goes before everything else, then the missing file; a file without a plan gives an
    // empty text, which updatePlan avoids showing.
    if (!m_problem.isEmpty())
        return m_problem;
    if (!m_table)
        return u"Выберите файл CSV."_s;
    if (!m_plan)
        return QString();
    QString text = u"Строк в файле: %1. Будет загружено: %2, пропущено (уже есть в базе): %3, с ошибками: %4."_s
                       .arg(m_plan->rowCount)
                       .arg(m_plan->toWrite)
                       .arg(m_plan->duplicates)
                       .arg(m_plan->refused);
    if (!m_plan->created.empty())
        text += u" Будет добавлено имён: %1."_s.arg(m_plan->created.size());
    if (const transfer::PlannedRow* refused = m_plan->firstRefused())
        text += u"\nПока в файле есть строки с ошибками, ничего не загружается. Первая: строка %1: %2."_s.arg(
            refused->line)
                    .arg(refused->describe());
    // Fewer rows kept than counted means the plan holds the first kKeptRows rows and, beyond them,
    // only refused ones. Were kKeptRows 100 and 103 rows kept, the text would say 100 and 3.
    if (m_plan->rows.size() < std::size_t(m_plan->rowCount))
        text += u"\nВ таблице: первые %1 строк файла и ещё %2 строк с ошибками."_s
                    .arg(transfer::kKeptRows)
                    .arg(m_plan->rows.size() - std::size_t(transfer::kKeptRows));
    return text;
}

void ImportDialog::runImport()
{
    // The table is needed too: its header is saved with the settings after the write.
    if (!m_plan || !m_table)
        return;
    try {
        // Declared inside the try, so the progress dialog is gone before a handler shows its
        // message.
        QProgressDialog progress(u"Запись строк…"_s, u"Прервать"_s, 0, 1000, this);
        m_result = transfer::writeImport(*m_plan, m_connection, m_keyTable, progressOf(progress));
    } catch (const transfer::ImportCancelled& cancelled) {
        // The plan and the snapshot are kept after a stop, so the import can be started again at
        // once.
        lblImportSummary->setText(summaryText() + u"\n"_s + cancelled.message());
        return;
    } catch (const transfer::ImportError& error) {
        m_snapshot.reset(); // the key table moved on; read the base again for the next plan
        // Shown before updatePlan, which sets the summary anew from the fresh plan.
        showImportError(this, m_hooks, error.message());
        updatePlan();
        return;
    }
    // The rows are in the base now: a settings file that cannot be written is said, not fatal.
    try {
        // The mapping goes by column position, so the header is saved along with it to tell which
        // columns were meant.
        saveImportMemory(m_settingsPath, currentSettings(), m_table->header);
    } catch (const rulmo::Error& error) {
        m_memoryProblem = error.message();
    }
    accept();
}

} // namespace app
