// The module glue of the dBase virtual tables: SQLite's entry points for tables (connect, plan,
// write, transactions), each translating between SQLite and the table, the planner and the cursor.
#include "db/vtab/dbf_vtab.h"

#include "db/vtab/dbf_cursor.h"
#include "db/vtab/dbf_index_planner.h"
#include "db/vtab/dbf_vtab_table.h"
#include "db/vtab/value_text.h"
#include "db/vtab/vtab_guard.h"
#include "system/error.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QVariant>

#include <cstring>
#include <memory>
#include <new>

namespace db::dbf {

namespace {

QString unquoteArgument(const char* text)
{
    QString s = QString::fromUtf8(text).trimmed();
    if (s.size() >= 2 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front()) {
        const QChar q = s.front();
        s = s.mid(1, s.size() - 2);
        s.replace(QString(2, q), QString(q));
    }
    return s;
}

QString quotedName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString schemaOf(const std::vector<dbase::Field>& fields)
{
    QString schema = QStringLiteral("CREATE TABLE x(");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const dbase::Field& f = fields[i];
        if (i > 0)
            schema += QStringLiteral(", ");
        schema += quotedName(f.name) + QLatin1Char(' ') + declaredType(f.type, f.length, f.decimals);
    }
    schema += QLatin1Char(')');
    return schema;
}

// The work of xConnect: the table's fields from its file header and the schema SQLite is told.
int connectTable(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error)
{
    if (argc < 4) {
        *error = sqlite3_mprintf("the dbf module needs the path of the table file");
        return SQLITE_ERROR;
    }
    auto t = std::make_unique<DbfTable>();
    std::memset(static_cast<sqlite3_vtab*>(t.get()), 0, sizeof(sqlite3_vtab));
    t->context = static_cast<ModuleContext*>(aux);
    t->name = QString::fromUtf8(argv[2]);
    t->path = unquoteArgument(argv[3]);
    t->folder = dbase::baseFolderOf(t->path);
    {
        const std::unique_ptr<dbase::Table> table = dbase::Table::open(t->path, dbase::OpenMode::Shared);
        t->fields = table->fields();
        t->recordsAtConnect = table->recordCount();
    }
    t->loader = std::make_unique<CopyLoader>(t->fields);
    for (std::size_t i = 0; i < t->fields.size(); ++i) {
        const dbase::Field& f = t->fields[i];
        if (CopyLoader::storageOf(f) == Column::Storage::Text)
            t->textColumns |= columnBit(int(i));
        t->planColumns.push_back({isIntegerField(f), f.name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0});
    }
    const int rc = sqlite3_declare_vtab(db, schemaOf(t->fields).toUtf8().constData());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    *out = t.release();
    return SQLITE_OK;
}

// CREATE VIRTUAL TABLE, or a connection's first use (xCreate alike): declares the file's fields, reads no rows.
int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error)
{
    *out = nullptr;
    int rc = SQLITE_ERROR;
    const rulmo::GuardOutcome outcome = rulmo::runGuarded([&] { rc = connectTable(db, aux, argc, argv, out, error); });
    return sqliteCodeOf(outcome, rc, error);
}

// The connection closes or drops the table: frees the table and its copy; never touches the file.
int xDisconnect(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    sqlite3_free(t->zErrMsg);
    delete t;
    return SQLITE_OK;
}

ConstraintOp constraintOp(unsigned char op)
{
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        return ConstraintOp::Equal;
    case SQLITE_INDEX_CONSTRAINT_GT:
        return ConstraintOp::Greater;
    case SQLITE_INDEX_CONSTRAINT_GE:
        return ConstraintOp::GreaterOrEqual;
    case SQLITE_INDEX_CONSTRAINT_LT:
        return ConstraintOp::Less;
    case SQLITE_INDEX_CONSTRAINT_LE:
        return ConstraintOp::LessOrEqual;
    case SQLITE_INDEX_CONSTRAINT_IS:
        return ConstraintOp::Is;
    case SQLITE_INDEX_CONSTRAINT_NE:
        return ConstraintOp::NotEqual;
    default:
        return ConstraintOp::Other;
    }
}

PlanRequest planRequest(const DbfTable& t, sqlite3_index_info* info)
{
    PlanRequest request;
    request.rows = t.estimatedRows();
    request.columns = t.planColumns;
    request.constraints.reserve(std::size_t(info->nConstraint));
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        PlanConstraint pc {c.iColumn, constraintOp(c.op), c.usable != 0, false};
        // Asking whether an IN may come whole is only meaningful for a usable =.
        if (pc.usable && pc.op == ConstraintOp::Equal)
            pc.in = sqlite3_vtab_in(info, i, -1) != 0;
        request.constraints.push_back(pc);
    }
    for (int k = 0; k < info->nOrderBy; ++k)
        request.orderBy.push_back({info->aOrderBy[k].iColumn, info->aOrderBy[k].desc != 0});
    return request;
}

// Asked per candidate plan while a statement is prepared: describes one, reads nothing, never throws.
int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    return guarded(vtab, [&] {
        auto* t = static_cast<DbfTable*>(vtab);
        ChosenPlan chosen = chooseIndexPlan(planRequest(*t, info));
        const std::uint64_t used = info->colUsed;
        t->expected |= used;
        info->estimatedCost = chosen.cost;
        info->estimatedRows = sqlite3_int64(chosen.rows);
        if (chosen.plan.a < 0) {
            info->idxNum = 0;
            info->idxStr = sqlite3_mprintf("%llx", static_cast<unsigned long long>(used));
            info->needToFreeIdxStr = 1;
            return SQLITE_OK;
        }
        Plan& plan = chosen.plan;
        plan.columns = used | columnBit(plan.a) | (plan.b >= 0 ? columnBit(plan.b) : 0);
        t->keyColumns |= columnBit(plan.a) | (plan.b >= 0 ? columnBit(plan.b) : 0);
        for (std::size_t k = 0; k < chosen.argumentConstraints.size(); ++k) {
            const int constraint = chosen.argumentConstraints[k];
            info->aConstraintUsage[constraint].argvIndex = int(k) + 1;
            // SQLite tests the rows again only where the index may give more than match.
            info->aConstraintUsage[constraint].omit = chosen.argumentsExact[k] ? 1 : 0;
            if (plan.arguments[k].in)
                sqlite3_vtab_in(info, constraint, 1);
        }
        info->orderByConsumed = chosen.orderConsumed ? 1 : 0;
        info->idxNum = 1;
        info->idxStr = sqlite3_mprintf("%s", plan.encode().constData());
        info->needToFreeIdxStr = 1;
        return SQLITE_OK;
    });
}

StatementValue statementValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return StatementValue::fromInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return StatementValue::fromReal(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return StatementValue::fromText(QString::fromUtf8(text, sqlite3_value_bytes(v)));
    }
    case SQLITE_BLOB: {
        StatementValue s;
        s.type = StatementValue::Type::Blob;
        return s;
    }
    default:
        return StatementValue::null();
    }
}

// One row's INSERT, UPDATE or DELETE: refuses a bad value at once, holds the write until xSync.
int xUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid)
{
    auto* t = static_cast<DbfTable*>(vtab);
    return guarded(vtab, [&] {
        PendingWrite w;
        if (argc == 1) {
            w.kind = PendingWrite::Kind::Delete;
            w.record = std::uint32_t(sqlite3_value_int64(argv[0]));
            t->pending.add(w);
            return SQLITE_OK;
        }
        const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        if (insert) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw rulmo::DataSourceError(
                    QStringLiteral("Номер записи таблицы %1 (rowid) назначается файлом, его нельзя задать.")
                        .arg(t->name));
            w.kind = PendingWrite::Kind::Insert;
        } else {
            if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
                throw rulmo::DataSourceError(
                    QStringLiteral("Номер записи таблицы %1 (rowid) изменить нельзя.").arg(t->name));
            w.kind = PendingWrite::Kind::Update;
            w.record = std::uint32_t(sqlite3_value_int64(argv[0]));
        }
        w.values.resize(t->fields.size());
        for (std::size_t i = 0; i < t->fields.size() && int(i) + 2 < argc; ++i) {
            sqlite3_value* v = argv[i + 2];
            if (!insert && sqlite3_value_nochange(v))
                continue;
            w.values[i] = toFieldValue(statementValue(v), t->fields[i], t->name);
        }
        if (insert) {
            const std::uint32_t base = t->copy ? t->copy->rowCount : t->recordsAtConnect;
            *rowid = sqlite3_int64(base) + t->pending.inserts();
        }
        t->pending.add(w);
        return SQLITE_OK;
    });
}

// A write transaction begins for this table: the base is taken for writing before the statement
// reads a row (a base another program holds is waited for, then refused with nothing written).
int xBegin(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    return guarded(vtab, [&] {
        t->beginWrite();
        return SQLITE_OK;
    });
}

// First phase of a commit: writes the held writes to the file, all or none; failing, SQLite rolls all back.
int xSync(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    return guarded(vtab, [&] {
        t->applyPending();
        return SQLITE_OK;
    });
}

// Every table synced: the file's changes stay and their undo information goes; cannot fail.
int xCommit(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    t->commitApplied();
    t->clearPending();
    t->endWrite(true);
    return SQLITE_OK;
}

// The transaction fails (also after this table synced): the file gets back its rows of before.
int xRollback(sqlite3_vtab* vtab)
{
    auto* t = static_cast<DbfTable*>(vtab);
    const int rc = guarded(vtab, [&] {
        t->rollbackApplied();
        return SQLITE_OK;
    });
    t->clearPending();
    t->endWrite(false);
    return rc;
}

// SAVEPOINT n, SQLite's own too around a statement it may undo alone: remembers the writes held.
int xSavepoint(sqlite3_vtab* vtab, int n)
{
    auto* t = static_cast<DbfTable*>(vtab);
    return guarded(vtab, [&] {
        t->savepoints.resize(std::size_t(n) + 1, t->pending.mark());
        t->savepoints[std::size_t(n)] = t->pending.mark();
        return SQLITE_OK;
    });
}

// RELEASE n: the writes since savepoint n stay held, as part of the enclosing one.
int xRelease(sqlite3_vtab* vtab, int n)
{
    auto* t = static_cast<DbfTable*>(vtab);
    if (std::size_t(n) < t->savepoints.size())
        t->savepoints.resize(std::size_t(n));
    return SQLITE_OK;
}

// ROLLBACK TO n, SQLite's own too for a failed statement: drops the writes held since savepoint n.
int xRollbackTo(sqlite3_vtab* vtab, int n)
{
    auto* t = static_cast<DbfTable*>(vtab);
    if (std::size_t(n) < t->savepoints.size())
        t->pending.truncate(t->savepoints[std::size_t(n)]);
    return SQLITE_OK;
}

// Version 2: savepoints, so that a failed statement inside a transaction drops only its own writes.
sqlite3_module makeModule()
{
    sqlite3_module m {};
    m.iVersion = 2;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect; // dropping the table leaves the file alone
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    m.xSavepoint = xSavepoint;
    m.xRelease = xRelease;
    m.xRollbackTo = xRollbackTo;
    return m;
}

const sqlite3_module kModule = makeModule();

} // namespace

ModuleContext* registerModule(sqlite3* db)
{
    auto* context = new ModuleContext();
    const int rc = sqlite3_create_module_v2(
        db, "dbf", &kModule, context, [](void* p) { delete static_cast<ModuleContext*>(p); });
    if (rc != SQLITE_OK)
        return nullptr; // SQLite has called the destructor
    return context;
}

QString createTableStatement(const QString& tableName, const QString& path)
{
    QString literal = path;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING dbf('%2')").arg(quotedName(tableName), literal);
}

QString declaredType(char fieldType, int length, int decimals)
{
    dbase::Field f;
    f.type = fieldType;
    f.length = length;
    f.decimals = decimals;
    if (isIntegerField(f))
        return QStringLiteral("INTEGER");
    switch (fieldType) {
    case 'N':
    case 'F':
    case 'B':
    case 'O':
        return fieldType == 'B' && length != 8 ? QStringLiteral("BLOB") : QStringLiteral("REAL");
    case 'D':
        return QStringLiteral("DATE");
    case 'L':
        return QStringLiteral("BOOLEAN");
    case 'T':
        return QStringLiteral("DATETIME");
    default:
        return QStringLiteral("TEXT");
    }
}

} // namespace db::dbf
