/*
 * Supplies the SELECT texts for the screens, the metric list and the scratch query. Where a table
 * holds ids of other tables, the text joins in their names under aliases such as _place and
 * _trans, which the screen definitions show in place of the ids. The left joins keep a row whose
 * id has no match, with an empty name.
 */
#include "store/screen_queries.h"

namespace store {

QStringList FuelQueryText()
{
    // The brackets nest the joins: fuel is joined to place first, and that result to trans. DATE1
    // and TRID are the columns that the period and vehicle conditions name.
    return {
        QStringLiteral("SELECT"),
        QStringLiteral("`fuel`.`ID`,"),
        QStringLiteral("`fuel`.`TRID`,"),
        QStringLiteral("`fuel`.`PID`,"),
        QStringLiteral("`fuel`.`DATE2`,"),
        QStringLiteral("`fuel`.`DATE1`,"),
        QStringLiteral("`fuel`.`VOLUME`,"),
        QStringLiteral("`fuel`.`SUM1`,"),
        QStringLiteral("`fuel`.`RATE`,"),
        QStringLiteral("`place`.`NAME` AS `_place`,"),
        QStringLiteral("`trans`.`NAME` AS `_trans` FROM "),
        QStringLiteral("(( `fuel` LEFT OUTER JOIN `place` ON"),
        QStringLiteral("`fuel`.`PID` = `place`.`ID`)"),
        QStringLiteral(" LEFT OUTER JOIN `trans` ON"),
        QStringLiteral(" `fuel`.`TRID` = `trans`.`ID`)"),
    };
}

QStringList RunQueryText()
{
    return {
        QStringLiteral("select"),
        QStringLiteral("run.id,"),
        QStringLiteral("run.trid,"),
        QStringLiteral("run.date1,"),
        QStringLiteral("run.date2,"),
        QStringLiteral("run.value,"),
        QStringLiteral("trans.name AS _trans"),
        QStringLiteral("from run left outer join trans on run.trid=trans.id or run.trid = null"),
    };
}

QStringList PayQueryText()
{
    // The star brings in the whole pay row, including the ids the screen hides and the columns its
    // filter tests.
    return {
        QStringLiteral("SELECT `pay`.*, `metric`.`NAME` AS `_metric`, `trans`.`NAME` AS `_trans`, `work`.`NAME` AS "
                       "`_work`, `place`.`NAME` AS `_place` FROM  ( ( ( `pay` LEFT OUTER JOIN `metric` ON `pay`.`MID` "
                       "= `metric`.`ID` ) LEFT OUTER JOIN `place` ON `pay`.`PID` = `place`.`ID` ) LEFT OUTER JOIN "
                       "`trans` ON `pay`.`TRID` = `trans`.`ID` ) LEFT OUTER JOIN `work` ON `pay`.`WID` = "
                       "`work`.`ID` "),
    };
}

// The order by name decides which row the user lands on, since the Place screen reopens onto the
// first row.
QStringList PlaceQueryText()
{
    return {
        QStringLiteral("select p.id, p.name, p.comment, p.ptid, pt.name as _ptype from place p left join ptype pt on "
                       "(p.ptid = pt.id  or p.ptid = NULL)"),
        QStringLiteral("order by p.name"),
    };
}

QStringList WorkQueryText()
{
    // TRID is the one column the work filter tests; this list has no date, so the period does not
    // apply.
    return {
        QStringLiteral("SELECT `work`.`ID`, `work`.`NAME`,"),
        QStringLiteral("`work`.`RUN`, `work`.`PERIOD`,"),
        QStringLiteral("`work`.`COMMENT`, `work`.`WTID`,"),
        QStringLiteral("`work`.`TRID`, `wtype`.`NAME` AS `_wtype`,"),
        QStringLiteral("`trans`.`NAME` AS `_trans` FROM "),
        QStringLiteral("(( `work` LEFT OUTER JOIN `wtype` ON `work`.`WTID` = `wtype`.`ID`  or `work`.`WTID` = NULL)"),
        QStringLiteral(" LEFT OUTER JOIN `trans` ON `work`.`TRID` = `trans`.`ID`  or `work`.`TRID` = NULL)"),
    };
}

QStringList PlaceTypeQueryText()
{
    return {QStringLiteral("select * from ptype"), QStringLiteral("order by name")};
}

QStringList TransQueryText()
{
    return {QStringLiteral("select * from trans"), QStringLiteral("order by name")};
}

QStringList WorkTypeQueryText()
{
    return {QStringLiteral("select * from wtype"), QStringLiteral("order by name")};
}

QStringList MetricQueryText()
{
    return {QStringLiteral("select * from metric"), QStringLiteral("order by name")};
}

// Only a starting text: RecordRules clears it and writes its own statement before each count.
QStringList TempQueryText()
{
    return {QStringLiteral("select 0")};
}

} // namespace store
