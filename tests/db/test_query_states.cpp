// The edit states of a query and its four record events, checked row by row against the life
// of a screen row (begin, save, fail, cancel, edit, delete, refuse) with handlers that write down
// what they see and act like the program's record rules on the tag.

#include "query_base.h"

#include "system/error.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using db::Query;
using db::QueryState;
using querytest::FuelBase;
using querytest::RecordingListener;

const char* stateName(QueryState state)
{
    // Indexed by the numeric value of the state, so the four names must stand in the order of the
    // enumerators. A state added or moved there needs the same change here, or the logged events
    // carry the wrong name.
    static const char* const names[] = {"inactive", "browse", "edit", "insert"};
    return names[static_cast<int>(state)];
}

// Each test gets a fresh five-row query whose handlers log to `events` while `listener` logs what
// the query tells its listeners. Tests steer the handlers through the three Outcome fields, then
// compare both logs, emptying them between steps.
class QueryStates : public ::testing::Test
{
protected:
    // Fail throws an error that has to reach the caller; Abandon throws db::Abort, which the query
    // swallows, so its caller sees a normal return and must look at the state to learn that
    // nothing was done.
    enum class Outcome { Succeed, Fail, Abandon };

    QueryStates()
        : fuel(base.connection, QStringLiteral("qryFuel"))
    {
        fuel.sql() = querytest::fuelScreenSql();
        fuel.setFilter(QStringLiteral("0=0"));
        fuel.setFiltered(true);

        // The event is logged and the tag set to 1 before the outcome is decided. A begin that
        // throws therefore leaves the mark behind, and it takes the after-cancel handler to clear
        // it. No identifier is used up in that case, because nextId advances on the last line.
        fuel.onNewRecord = [this](Query& q) {
            record("new-record", q);
            q.setTag(1);
            if (newRecord == Outcome::Abandon)
                throw db::Abort {};
            if (newRecord == Outcome::Fail)
                throw rulmo::FileError(QStringLiteral("keytable.dbf is locked"));
            q.setValue(u"id", nextId++);
        };
        // The tag is cleared after both throws, so a post that fails or is abandoned keeps the
        // mark of a new row and a second post can still tell that it is an insert.
        fuel.onBeforePost = [this](Query& q) {
            record("before-post", q);
            if (post == Outcome::Abandon)
                throw db::Abort {};
            if (post == Outcome::Fail)
                throw rulmo::DataSourceError(QStringLiteral("insert into fuel: disk full"));
            q.setTag(0);
        };
        fuel.onBeforeDelete = [this](Query& q) {
            record("before-delete", q);
            if (remove == Outcome::Abandon)
                throw db::Abort {};
            if (remove == Outcome::Fail)
                throw rulmo::DataSourceError(QStringLiteral("delete from fuel: disk full"));
        };
        fuel.onAfterCancel = [this](Query& q) {
            record("after-cancel", q);
            q.setTag(0);
        };
        fuel.open();
        // Attached after open(), so the listener's log does not contain the notifications of
        // opening.
        fuel.addListener(&listener);
    }

    // Members are destroyed in reverse order, the listener before the query. Without this call the
    // query would still hold a pointer to a dead listener while it is being destroyed itself.
    ~QueryStates() override { fuel.removeListener(&listener); }

    // Reads state, row and count at the moment the handler runs, so the text shows how far the
    // query had got. "new-record insert row 5 of 6" means that the sixth row, counted from 0, was
    // already in place and current.
    void record(const char* event, Query& q)
    {
        events.push_back(std::string(event) + " " + stateName(q.state()) + " row " + std::to_string(q.currentRow())
            + " of " + std::to_string(q.recordCount()));
    }

    // Swapping with an empty vector hands over the log and clears it in one step. Tests also call
    // this for the clearing alone, to drop the events of their preparation.
    std::vector<std::string> takeEvents()
    {
        std::vector<std::string> e;
        e.swap(events);
        return e;
    }

    // Reads through valueAt instead of moving the cursor, since a move would settle a pending edit
    // and change what is being tested. It relies on id being column 0, and it includes the pending
    // values of a new row.
    std::vector<qlonglong> ids()
    {
        std::vector<qlonglong> result;
        for (int row = 0; row < fuel.recordCount(); ++row)
            result.push_back(fuel.valueAt(row, 0).toLongLong());
        return result;
    }

    // Must be declared before `fuel`, which is constructed from base.connection and has to be
    // destroyed before it.
    FuelBase base;
    Query fuel;
    RecordingListener listener;
    std::vector<std::string> events;
    // The handlers read these three fields each time they run, so a test can switch an outcome
    // between two calls without installing new handlers.
    Outcome newRecord = Outcome::Succeed;
    Outcome post = Outcome::Succeed;
    Outcome remove = Outcome::Succeed;
    // Starts well above the identifiers 1 to 5 of the stored rows, so a new row is easy to spot in
    // ids().
    int nextId = 100;
};

using Events = std::vector<std::string>;

TEST_F(QueryStates, BeginANewRowRaisesNewRecordOnTheRowAlreadyThere)
{
    fuel.moveTo(2);
    listener.take();
    fuel.append();
    EXPECT_EQ(takeEvents(), (Events {"new-record insert row 5 of 6"}));
    EXPECT_EQ(fuel.state(), QueryState::Insert);
    EXPECT_EQ(fuel.tag(), 1);
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(100)));
    EXPECT_TRUE(fuel.value(u"volume").isNull());
    // Values the new-record event gives do not count as a change of the row.
    EXPECT_FALSE(fuel.isModified());
    // The order matters to a listener: the row exists before the cursor goes to it, and the state
    // changes before the new values are announced. The "changed 5" is missing when the new-record
    // handler abandons, as a later test shows.
    EXPECT_EQ(listener.take(), (Events {"inserted 5", "cursor 2->5", "state insert", "changed 5"}));
    // The new row is shown with its pending values; the other rows are untouched.
    EXPECT_EQ(fuel.valueAt(5, 0), QVariant(qlonglong(100)));
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 4, 5, 100}));
}

TEST_F(QueryStates, InsertingThenSaveSucceedsStoresTheRowInTheBuffer)
{
    fuel.append();
    fuel.setValue(u"volume", 12.5);
    fuel.setValue(u"date2", QDate(2008, 3, 15));
    EXPECT_TRUE(fuel.isModified());
    takeEvents();
    listener.take();

    fuel.post();
    EXPECT_EQ(takeEvents(), (Events {"before-post insert row 5 of 6"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_FALSE(fuel.isModified());
    // No "changed" here: the pending values were already shown in the row, so posting alters the
    // state alone.
    EXPECT_EQ(listener.take(), (Events {"state browse"}));
    EXPECT_EQ(fuel.recordCount(), 6);
    EXPECT_EQ(fuel.valueAt(5, fuel.fieldByName(u"volume")), QVariant(12.5));
    EXPECT_EQ(fuel.valueAt(5, fuel.fieldByName(u"date2")), QVariant(QDate(2008, 3, 15)));
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(100)));
    // Posting changes only the buffer: the file is the record events' business.
    Query again(base.connection);
    again.sql() << QStringLiteral("select id from fuel");
    again.open();
    EXPECT_EQ(again.recordCount(), 5);
}

TEST_F(QueryStates, InsertingThenSaveFailsKeepsStateTagAndValuesAndRetries)
{
    fuel.append();
    fuel.setValue(u"volume", 12.5);
    takeEvents();
    listener.take();

    post = Outcome::Fail;
    try {
        fuel.post();
        // FAIL() leaves the test at once, so nothing below runs if post() returns normally.
        FAIL() << "the failure was swallowed";
    } catch (const rulmo::DataSourceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("insert into fuel: disk full"));
    }
    EXPECT_EQ(takeEvents(), (Events {"before-post insert row 5 of 6"}));
    EXPECT_EQ(fuel.state(), QueryState::Insert);
    EXPECT_EQ(fuel.tag(), 1);
    EXPECT_TRUE(fuel.isModified());
    EXPECT_EQ(fuel.value(u"volume"), QVariant(12.5));
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(100)));
    // A failed post changes nothing that a listener can see, so it sends no notification at all.
    EXPECT_TRUE(listener.events.empty());

    // Saving again tries the insert again.
    post = Outcome::Succeed;
    fuel.post();
    EXPECT_EQ(takeEvents(), (Events {"before-post insert row 5 of 6"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_EQ(fuel.valueAt(5, fuel.fieldByName(u"volume")), QVariant(12.5));
}

TEST_F(QueryStates, InsertingThenCancelDropsTheRowAndGoesBack)
{
    fuel.moveTo(2);
    fuel.append();
    fuel.setValue(u"volume", 12.5);
    takeEvents();
    listener.take();

    fuel.cancel();
    // The event comes after the cancel is complete: the handler already sees Browse, five rows and
    // the cursor back on row 2, where it stood before the append.
    EXPECT_EQ(takeEvents(), (Events {"after-cancel browse row 2 of 5"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 4, 5}));
    EXPECT_EQ(fuel.currentRow(), 2);
    // The removed row was the current one, so the cursor has no old position to report and the
    // move starts from -1.
    EXPECT_EQ(listener.take(), (Events {"removed 5", "cursor -1->2", "state browse"}));
    // The identifier given to the cancelled row is not given back.
    fuel.append();
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(101)));
}

TEST_F(QueryStates, InsertPutsTheNewRowBeforeTheCurrentOne)
{
    fuel.moveTo(2);
    listener.take();
    fuel.insert();
    EXPECT_EQ(takeEvents(), (Events {"new-record insert row 2 of 6"}));
    // Inserting at 2 pushes the row that was current down to 3, so the cursor move is reported as
    // 3->2 although the cursor stood on 2 before the call.
    EXPECT_EQ(listener.take(), (Events {"inserted 2", "cursor 3->2", "state insert", "changed 2"}));
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 100, 3, 4, 5}));
    fuel.post();
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 100, 3, 4, 5}));

    // The posted row 100 is current at 2; the second insert pushes it to 3, and the cancel must
    // bring both the row and the cursor back to 2.
    fuel.insert();
    fuel.cancel();
    EXPECT_EQ(fuel.currentRow(), 2);
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(100)));

    // On a query with no rows shown, the new row is the only one.
    fuel.setFilter(QStringLiteral("trid = 99"));
    fuel.insert();
    EXPECT_EQ(fuel.currentRow(), 0);
    EXPECT_EQ(fuel.recordCount(), 1);
    // The new row has no trid and so does not meet "trid = 99", yet it is still counted after the
    // post.
    fuel.post();
    EXPECT_EQ(fuel.recordCount(), 1);
}

TEST_F(QueryStates, EditingThenSaveSucceedsOrFailsOrIsCancelled)
{
    fuel.moveTo(1);
    listener.take();
    fuel.edit();
    EXPECT_EQ(takeEvents(), Events {}); // beginning an edit raises nothing
    EXPECT_EQ(fuel.state(), QueryState::Edit);
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_FALSE(fuel.isModified());
    // Setting an equal value must neither mark the row as modified nor notify. That is why the
    // listener check below finds a single "changed 1" for two setValue calls.
    fuel.setValue(u"rate", qlonglong(5)); // the value it has
    EXPECT_FALSE(fuel.isModified());
    fuel.setValue(u"rate", 2);
    EXPECT_TRUE(fuel.isModified());
    EXPECT_EQ(fuel.value(u"rate"), QVariant(qlonglong(2)));
    EXPECT_EQ(fuel.valueAt(1, fuel.fieldByName(u"rate")), QVariant(qlonglong(2)));
    EXPECT_EQ(listener.take(), (Events {"state edit", "changed 1"}));

    // Save fails: still editing, the tag as it was.
    fuel.setTag(7);
    post = Outcome::Fail;
    EXPECT_THROW(fuel.post(), rulmo::DataSourceError);
    EXPECT_EQ(fuel.state(), QueryState::Edit);
    EXPECT_EQ(fuel.tag(), 7);
    EXPECT_EQ(fuel.value(u"rate"), QVariant(qlonglong(2)));

    // Save succeeds.
    post = Outcome::Succeed;
    fuel.post();
    // The log was not emptied between the two posts, so it holds the failed attempt as well as the
    // successful one.
    EXPECT_EQ(takeEvents(), (Events {"before-post edit row 1 of 5", "before-post edit row 1 of 5"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_EQ(fuel.value(u"rate"), QVariant(qlonglong(2)));
    listener.take();

    // Cancel restores the values the row had.
    fuel.edit();
    fuel.setValue(u"rate", 3);
    fuel.setValue(u"_place", QStringLiteral("Лукойл"));
    listener.take();
    fuel.cancel();
    EXPECT_EQ(takeEvents(), (Events {"after-cancel browse row 1 of 5"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    // Cancel goes back to the last posted value, 2, and not to the 5 the row had when the query
    // was opened.
    EXPECT_EQ(fuel.value(u"rate"), QVariant(qlonglong(2)));
    EXPECT_EQ(fuel.value(u"_place"), QVariant(QStringLiteral("Shell")));
    EXPECT_EQ(listener.take(), (Events {"changed 1", "state browse"}));

    // Cancel without a pending edit raises nothing.
    fuel.cancel();
    EXPECT_EQ(takeEvents(), Events {});
}

TEST_F(QueryStates, AnAbortAbandonsAPostSilently)
{
    fuel.append();
    fuel.setValue(u"volume", 12.5);
    takeEvents();
    listener.take();
    post = Outcome::Abandon;
    // The abort does not reach the caller. Only the state, still Insert, tells that the row was
    // not posted.
    EXPECT_NO_THROW(fuel.post());
    EXPECT_EQ(takeEvents(), (Events {"before-post insert row 5 of 6"}));
    EXPECT_EQ(fuel.state(), QueryState::Insert);
    EXPECT_EQ(fuel.tag(), 1);
    EXPECT_EQ(fuel.value(u"volume"), QVariant(12.5));
    EXPECT_TRUE(fuel.isModified());
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(QueryStates, DeleteAllowedRemovesTheRow)
{
    fuel.moveTo(1);
    listener.take();
    fuel.remove();
    // The handler runs while the row is still there and current, so a delete rule can read its
    // values.
    EXPECT_EQ(takeEvents(), (Events {"before-delete browse row 1 of 5"}));
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 3, 4, 5}));
    // The cursor keeps its index, which now belongs to the following row: id 3 has moved up from 2
    // to 1.
    EXPECT_EQ(fuel.currentRow(), 1);
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(3)));
    EXPECT_EQ(listener.take(), (Events {"removed 1", "cursor -1->1"}));

    // The last row: the cursor goes to the new last row.
    fuel.last();
    listener.take();
    fuel.remove();
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 3, 4}));
    EXPECT_EQ(fuel.currentRow(), 2);
    EXPECT_EQ(listener.take(), (Events {"removed 3", "cursor -1->2"}));

    // Deleting every row leaves an empty query.
    while (!fuel.isEmpty())
        fuel.remove();
    EXPECT_TRUE(fuel.bof() && fuel.eof());
    EXPECT_EQ(fuel.currentRow(), -1);
    EXPECT_THROW(fuel.remove(), rulmo::Error);
}

TEST_F(QueryStates, DeleteRefusedOrFailedKeepsTheRow)
{
    fuel.moveTo(1);
    listener.take();
    remove = Outcome::Abandon;
    EXPECT_NO_THROW(fuel.remove());
    EXPECT_EQ(takeEvents(), (Events {"before-delete browse row 1 of 5"}));
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 4, 5}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.currentRow(), 1);
    EXPECT_TRUE(listener.events.empty());

    remove = Outcome::Fail;
    EXPECT_THROW(fuel.remove(), rulmo::DataSourceError);
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 4, 5}));
    EXPECT_TRUE(listener.events.empty());

    // A delete rule that cancels the pending edit itself before abandoning, as the rules of the
    // referenced tables do.
    fuel.onBeforeDelete = [this](Query& q) {
        record("before-delete", q);
        q.cancel();
        throw db::Abort {};
    };
    takeEvents();
    fuel.edit();
    fuel.setValue(u"rate", 1);
    fuel.remove();
    EXPECT_EQ(takeEvents(), (Events {"before-delete edit row 1 of 5", "after-cancel browse row 1 of 5"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.value(u"rate"), QVariant(qlonglong(5)));
    EXPECT_EQ(fuel.recordCount(), 5);
}

TEST_F(QueryStates, DeleteWhileEditingDropsTheEdit)
{
    fuel.moveTo(0);
    fuel.edit();
    fuel.setValue(u"rate", 1);
    listener.take();
    fuel.remove();
    // One event in all: the pending edit is discarded with its row, without a before-post or an
    // after-cancel.
    EXPECT_EQ(takeEvents(), (Events {"before-delete edit row 0 of 5"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(ids(), (std::vector<qlonglong> {2, 3, 4, 5}));
    // Row 0 is now id 2. Its own rate of 5 shows that the pending value 1 went away with the
    // deleted row.
    EXPECT_EQ(fuel.value(u"rate"), QVariant(qlonglong(5)));
    EXPECT_EQ(listener.take(), (Events {"removed 0", "cursor -1->0", "state browse"}));
}

TEST_F(QueryStates, DeleteWhileInsertingCancelsTheNewRow)
{
    fuel.append();
    takeEvents();
    fuel.remove();
    // A row that was never posted has nothing to delete, so remove() acts as a cancel:
    // before-delete is not raised, and after-cancel clears the tag.
    EXPECT_EQ(takeEvents(), (Events {"after-cancel browse row 0 of 5"}));
    EXPECT_EQ(fuel.recordCount(), 5);
    EXPECT_EQ(fuel.tag(), 0);
}

TEST_F(QueryStates, ANewRowThatCannotBeBegunIsDroppedAndUnmarked)
{
    fuel.moveTo(3);
    listener.take();
    newRecord = Outcome::Abandon;
    EXPECT_NO_THROW(fuel.append());
    // The row is already inserted and current when the handler aborts, so it has to be taken out
    // again through the normal cancel. That raises after-cancel, the one place where the tag set
    // by the new-record handler is cleared.
    EXPECT_EQ(takeEvents(), (Events {"new-record insert row 5 of 6", "after-cancel browse row 3 of 5"}));
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_EQ(fuel.recordCount(), 5);
    EXPECT_EQ(listener.take(),
        (Events {"inserted 5", "cursor 3->5", "state insert", "removed 5", "cursor -1->3", "state browse"}));

    newRecord = Outcome::Fail;
    // A real error takes the same way back but is passed on to the caller, with the query already
    // in Browse again and the cursor on row 3.
    EXPECT_THROW(fuel.insert(), rulmo::FileError);
    EXPECT_EQ(fuel.state(), QueryState::Browse);
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 4, 5}));
    EXPECT_EQ(fuel.currentRow(), 3);
}

TEST_F(QueryStates, EditOnAQueryWithNoRowsAppends)
{
    fuel.setFilter(QStringLiteral("trid = 99"));
    ASSERT_TRUE(fuel.isEmpty());
    fuel.edit();
    EXPECT_EQ(takeEvents(), (Events {"new-record insert row 0 of 1"}));
    EXPECT_EQ(fuel.state(), QueryState::Insert);
    EXPECT_EQ(fuel.tag(), 1);

    Query run(base.connection, QStringLiteral("qryRun"));
    run.sql() << QStringLiteral("select * from run");
    run.open();
    int newRecords = 0;
    run.onNewRecord = [&](Query& q) {
        ++newRecords;
        EXPECT_EQ(q.state(), QueryState::Insert);
    };
    run.edit();
    EXPECT_EQ(newRecords, 1);
    EXPECT_EQ(run.state(), QueryState::Insert);
    EXPECT_EQ(run.recordCount(), 1);
    // Edit while inserting changes nothing.
    run.edit();
    EXPECT_EQ(newRecords, 1);
}

TEST_F(QueryStates, AReadOnlyQueryRefusesEveryChange)
{
    fuel.setReadOnly(true);
    EXPECT_TRUE(fuel.isReadOnly());
    // The name goes into the failure messages, so a failing change can be told from the others in
    // the loop.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"append", [&] { fuel.append(); }},
        {"insert", [&] { fuel.insert(); }},
        {"edit", [&] { fuel.edit(); }},
        {"remove", [&] { fuel.remove(); }},
        {"setValue", [&] { fuel.setValue(u"rate", 1); }},
    };
    for (const auto& [name, change] : changes) {
        try {
            change();
            ADD_FAILURE() << name << " was allowed";
        } catch (const rulmo::Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Dataset is read-only.")) << name;
        }
        EXPECT_EQ(fuel.state(), QueryState::Browse) << name;
        EXPECT_EQ(fuel.recordCount(), 5) << name;
    }
    // The refusal comes before any record event, so no handler gets to set a tag or take an
    // identifier.
    EXPECT_EQ(takeEvents(), Events {});

    // Edit on an empty read-only query does not append either.
    fuel.setFilter(QStringLiteral("trid = 99"));
    try {
        fuel.edit();
        ADD_FAILURE();
    } catch (const rulmo::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dataset is read-only."));
    }
    EXPECT_TRUE(fuel.isEmpty());

    fuel.setReadOnly(false);
    // The filter still matches no row, so this edit appends. The pending row is then what makes
    // setReadOnly(true) throw.
    fuel.edit();
    EXPECT_EQ(fuel.state(), QueryState::Insert);
    EXPECT_THROW(fuel.setReadOnly(true), rulmo::Error);
}

TEST_F(QueryStates, ValuesAreSetOnlyWhileEditingAndMustFitTheField)
{
    // In Browse there is no pending row to write to or to post, so both calls throw instead of
    // starting an edit by themselves.
    EXPECT_THROW(fuel.setValue(u"rate", 1), rulmo::Error);
    EXPECT_THROW(fuel.post(), rulmo::Error);
    fuel.edit();
    try {
        fuel.setValue(u"volume", QStringLiteral("много"));
        FAIL();
    } catch (const rulmo::ConversionError& e) {
        EXPECT_EQ(
            e.message(), QStringLiteral("qryFuel: the value \"много\" does not fit the number field \"VOLUME\"."));
    }
    EXPECT_THROW(fuel.setValue(u"rate", 2.5), rulmo::ConversionError);
    EXPECT_THROW(fuel.setValue(u"date2", QStringLiteral("31.02.2008")), rulmo::ConversionError);
    EXPECT_THROW(fuel.setValue(u"comment", 1), rulmo::Error);
    // A refused value leaves no trace: the edit stays open, unmodified, with the old volume in
    // place.
    EXPECT_FALSE(fuel.isModified());
    EXPECT_EQ(fuel.value(u"volume"), QVariant(40.5));

    // Regional texts convert; an empty text empties the field.
    fuel.setValue(u"volume", QStringLiteral("12,75"));
    fuel.setValue(u"date2", QStringLiteral("15.03.2008"));
    fuel.setValue(u"_place", QString());
    EXPECT_EQ(fuel.value(u"volume"), QVariant(12.75));
    EXPECT_EQ(fuel.value(u"date2"), QVariant(QDate(2008, 3, 15)));
    EXPECT_TRUE(fuel.value(u"_place").isNull());
    fuel.post();
    EXPECT_EQ(fuel.value(u"volume"), QVariant(12.75));
    EXPECT_TRUE(fuel.value(u"_place").isNull());
}

TEST_F(QueryStates, LeavingTheRowSettlesThePendingEdit)
{
    // A changed row is posted when the cursor moves.
    fuel.moveTo(0);
    fuel.edit();
    fuel.setValue(u"rate", 1);
    // Moving posts the changed row first and goes on only if that succeeded, so before-post still
    // sees row 0 as the current one.
    fuel.next();
    EXPECT_EQ(takeEvents(), (Events {"before-post edit row 0 of 5"}));
    EXPECT_EQ(fuel.currentRow(), 1);
    EXPECT_EQ(fuel.valueAt(0, fuel.fieldByName(u"rate")), QVariant(qlonglong(1)));

    // An untouched new row is cancelled; the target row is the one the caller pointed at.
    fuel.moveTo(1);
    fuel.insert(); // new row at 1, id 2 now at 2
    takeEvents();
    // With the new row the ids run 1, 100, 2, 3, 4, 5, so index 3 means id 3. Cancelling the new
    // row shifts id 3 to index 2, and the query must correct the target or it would land on id 4.
    fuel.moveTo(3); // id 3 as numbered with the new row
    EXPECT_EQ(takeEvents(), (Events {"after-cancel browse row 1 of 5"}));
    EXPECT_EQ(fuel.value(u"id"), QVariant(qlonglong(3)));

    // A post that fails keeps the cursor where it is.
    fuel.edit();
    fuel.setValue(u"rate", 4);
    post = Outcome::Fail;
    EXPECT_THROW(fuel.last(), rulmo::DataSourceError);
    EXPECT_EQ(fuel.currentRow(), 2);
    EXPECT_EQ(fuel.state(), QueryState::Edit);
    // An abandoned post keeps it too, silently.
    post = Outcome::Abandon;
    // Returns normally although the cursor did not move, so a caller that needs the move has to
    // check the current row or the state.
    fuel.first();
    EXPECT_EQ(fuel.currentRow(), 2);
    EXPECT_EQ(fuel.state(), QueryState::Edit);

    // A new row begun while another is being edited saves the other first.
    post = Outcome::Succeed;
    // Drops the before-post events of the failed and the abandoned attempt, leaving those of the
    // append to be compared.
    takeEvents();
    fuel.append();
    EXPECT_EQ(takeEvents(), (Events {"before-post edit row 2 of 5", "new-record insert row 5 of 6"}));
}

TEST_F(QueryStates, ASavedRowStaysShownUntilTheFilterIsAppliedAgain)
{
    fuel.setFilter(QStringLiteral("(TRID = 12 or TRID=0 )"));
    ASSERT_EQ(ids(), (std::vector<qlonglong> {1, 2, 4}));
    fuel.append(); // no vehicle yet: the row does not pass the vehicle condition
    fuel.setValue(u"volume", 5);
    fuel.post();
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 4, 100}));
    fuel.moveTo(0);
    fuel.edit();
    fuel.setValue(u"trid", 3);
    // Row 1 now has trid 3 and no longer meets the filter in force, but posting does not filter
    // again, so it stays shown.
    fuel.post();
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 4, 100}));

    fuel.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    // The filter works on the posted values in the buffer: id 1 comes in through its new trid of
    // 3, while row 100, without a trid, drops out. It is hidden, not lost, and returns once
    // filtering is turned off.
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 5}));
    fuel.setFiltered(false);
    EXPECT_EQ(ids(), (std::vector<qlonglong> {1, 2, 3, 4, 5, 100}));
}

TEST_F(QueryStates, ClosingWhileInsertingCancelsTheNewRowAndItsMark)
{
    fuel.append();
    fuel.setValue(u"volume", 5);
    ASSERT_EQ(fuel.tag(), 1);
    takeEvents();
    // Unlike a cursor move, closing does not post a modified new row; it cancels it. The
    // after-cancel handler runs before the query becomes Inactive, so it still sees Browse and
    // five rows.
    fuel.close();
    EXPECT_EQ(takeEvents(), (Events {"after-cancel browse row 0 of 5"}));
    EXPECT_EQ(fuel.tag(), 0);
    EXPECT_EQ(fuel.state(), QueryState::Inactive);
    fuel.open();
    EXPECT_EQ(fuel.recordCount(), 5);
}

TEST_F(QueryStates, ARecordEventMayNotPostTheRowItIsPosting)
{
    // next() leaves a modified row, which would post it again from inside its own post. The query
    // throws instead of recursing, and the edit stays pending.
    fuel.onBeforePost = [](Query& q) { q.next(); };
    fuel.edit();
    fuel.setValue(u"rate", 1);
    EXPECT_THROW(fuel.post(), rulmo::Error);
    EXPECT_EQ(fuel.state(), QueryState::Edit);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Set before the tests run, so that code using the default locale sees Russian forms: a
    // decimal comma and dates as day.month.year, like the "12,75" and "15.03.2008" used above.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return RUN_ALL_TESTS();
}
