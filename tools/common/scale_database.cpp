/*
 * Fills a bridge database with bulk data by copying the bridges it already holds, each with its
 * dependent rows, inside SQLite itself. The first public function numbers the source bridges and
 * the roads in temporary tables, joins them into one map of copies, and then runs one INSERT ...
 * SELECT per table against that map. The second works on bridges without wear rows and gives them
 * those of bridge number 1. Both read column lists from the schema, so columns not named here are
 * carried over unchanged. Neither opens a transaction, so a caller who wants all or nothing must
 * hold one.
 */
#include "tools/common/scale_database.h"

#include "platform/base/exceptions.h"
#include "platform/db/database.h"

#include <QStringList>

#include <map>

namespace {

// The names come from the second field of table_info, in table order. An unknown table gives an
// empty list rather than an error.
QStringList Columns(TDatabase &db, const QString &table)
{
    QStringList columns;
    for (const QVariantList &row : db.SelectRows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        columns << row.value(1).toString();
    return columns;
}

// One more than the largest key of the table: copy n of a row gets its key + n times this.
qint64 Stride(TDatabase &db, const QString &table, const QString &key)
{
    // With a largest key of 40 the stride is 41, so copy 1 takes 42 to 81 and copy 2 takes 83 to
    // 122: positive keys never meet, neither the originals nor each other. An empty table gives 1.
    return db.SelectValue(QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2").arg(key, table)).toLongLong();
}

// Copies the rows of Table that `from` reaches (the copy map is M, the table's rows X) with the columns of
// `set` given new values; every other column keeps its value.
void CopyRows(TDatabase &db, const QString &table, const QString &from, const std::map<QString, QString> &set,
              const QVariantList &params = {})
{
    // A key of `set` must match the schema's spelling exactly, case included; one that matches no
    // column is passed over and the source value is copied.
    const QStringList columns = Columns(db, table);
    QStringList values;
    // The X. prefix is needed because the joined tables may have columns of the same name.
    for (const QString &column : columns) {
        const auto value = set.find(column);
        values << (value != set.end() ? value->second : QStringLiteral("X.") + column);
    }
    // All four texts go in by one arg call, so a percent sign within them is not taken for a place
    // marker. The ?1 and ?2 inside the expressions of `set` are bound from params.
    db.ExecSQL(
        QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4").arg(table, columns.join(u','), values.join(u','), from),
        params);
}

} // namespace

void AddScaleBridges(TDatabase &db, const TScaleShape &shape)
{
    // The limits are checked before the first write. At least one road beyond those present must
    // be asked for, since the large road is always a new one.
    const int present = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
    const int roadsPresent = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
    // With 12 bridges present and 1000 asked for, 988 copies are to be made.
    const int added = shape.Bridges - present;
    if (added < 0 || shape.Roads < roadsPresent + 1)
        throw Exception(QStringLiteral("в базе данных уже больше мостов или дорог, чем задано"));

    // The sources: every bridge with its general data and state, in number order.
    db.ExecSQL(QStringLiteral("CREATE TEMP TABLE ScaleSource (K INTEGER PRIMARY KEY, Brd INTEGER)"));
    // Numbering from 0 without gaps lets a remainder pick a source directly. The inner joins leave
    // out a bridge that lacks its Common or State row.
    db.ExecSQL(QStringLiteral("INSERT INTO ScaleSource (K, Brd) SELECT ROW_NUMBER() OVER (ORDER BY B.Brd_No) - 1, "
                              "B.Brd_No FROM Bridge B JOIN Common C ON (C.Cm_Bridge = B.Brd_No) "
                              "JOIN State S ON (S.St_Bridge = B.Brd_No)"));
    const int sources = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM ScaleSource")).toInt();
    if (sources == 0)
        throw Exception(QStringLiteral("в базе данных нет мостов для копирования"));

    // The roads: the large one first, then the others; the copies beyond the large road go round all
    // roads but the large one, the demonstration's included.
    const qint64 firstWay = db.SelectValue(QStringLiteral("SELECT COALESCE(MAX(Way_No), 0) + 1 FROM Way")).toLongLong();
    // At least 1 after the check above, so firstWay is sure to be inserted. With 5 roads asked for
    // and 2 present, the three new ones are М-50, Р-101 and Р-102.
    const int newRoads = shape.Roads - roadsPresent;
    for (int i = 0; i < newRoads; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Code, Way_Name) VALUES (?, ?, ?)"),
                   {firstWay + i, i == 0 ? QStringLiteral("М-50") : QStringLiteral("Р-%1").arg(100 + i),
                    i == 0 ? QStringLiteral("М-50 «Магистральная»")
                           : QStringLiteral("Р-%1 «Обследуемая %2»").arg(100 + i).arg(i)});
    // Also numbered from 0 without gaps, for the remainder in the map below.
    db.ExecSQL(QStringLiteral("CREATE TEMP TABLE ScaleRoad (K INTEGER PRIMARY KEY, Way INTEGER)"));
    db.ExecSQL(QStringLiteral("INSERT INTO ScaleRoad (K, Way) SELECT ROW_NUMBER() OVER (ORDER BY Way_No) - 1, Way_No "
                              "FROM Way WHERE Way_No <> ?"),
               {firstWay});
    const int otherRoads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM ScaleRoad")).toInt();

    // The copy map: copy I (from 1) is bridge first + I - 1, made from source (I - 1) mod sources, on the
    // large road while I is within its share, else on the other roads in turn, each bridge of a road a
    // little further along it than the road's last one.
    const qint64 firstBridge =
        db.SelectValue(QStringLiteral("SELECT MAX(COALESCE((SELECT MAX(Brd_No) FROM Bridge), 0), "
                                      "COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'Bridge'), 0)) + 1"))
            .toLongLong();
    const int large = qMin(added, shape.LargeRoad);
    db.ExecSQL(QStringLiteral("CREATE TEMP TABLE ScaleMap (I INTEGER PRIMARY KEY, NewBrd INTEGER, SrcBrd INTEGER, "
                              "Way INTEGER, Km DOUBLE)"));
    // Take 10 copies, 4 on the large road, 3 other roads and 2 sources. Copy 4 uses source 1 at
    // kilometre 1.4 of the large road. Copies 5, 6 and 7 open roads 0, 1 and 2 at kilometre 1000;
    // copy 8 returns to road 0 at 1000.9, as the integer division 3 / 3 gives 1. The join to
    // ScaleRoad must stay a LEFT one: for copies on the large road the remainder may be negative
    // and match nothing, yet their rows are needed.
    db.ExecSQL(QStringLiteral("INSERT INTO ScaleMap (I, NewBrd, SrcBrd, Way, Km) "
                              "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < ?1) "
                              "SELECT N.I, ?2 + N.I - 1, S.Brd, "
                              "CASE WHEN N.I <= ?3 THEN ?4 ELSE R.Way END, "
                              "CASE WHEN N.I <= ?3 THEN N.I * 0.35 ELSE 1000 + ((N.I - ?3 - 1) / ?5) * 0.9 END "
                              "FROM N JOIN ScaleSource S ON (S.K = (N.I - 1) % ?6) "
                              "LEFT JOIN ScaleRoad R ON (R.K = (N.I - ?3 - 1) % ?5)"),
               {added, firstBridge, large, firstWay, qMax(otherRoads, 1), sources});

    // All strides are taken before any row is copied. A parent's key and the columns that refer to
    // it must move by the same stride, and one measured after the copying would be larger.
    const qint64 building = Stride(db, QStringLiteral("Building"), QStringLiteral("Bld_No"));
    const qint64 support = Stride(db, QStringLiteral("Support"), QStringLiteral("Sup_No"));
    const qint64 document = Stride(db, QStringLiteral("Document"), QStringLiteral("Doc_No"));
    const qint64 defect = Stride(db, QStringLiteral("Defect"), QStringLiteral("Def_No"));
    const qint64 defParam = Stride(db, QStringLiteral("DefParam"), QStringLiteral("DefPar_No"));
    const qint64 object = Stride(db, QStringLiteral("BrdObj"), QStringLiteral("Obj_No"));

    // A CreatorKey that is set becomes the copy's own number, so copies of one source do not share
    // it; NULL stays NULL.
    CopyRows(
        db, QStringLiteral("Bridge"), QStringLiteral("ScaleMap M JOIN Bridge X ON (X.Brd_No = M.SrcBrd)"),
        {{QStringLiteral("Brd_No"), QStringLiteral("M.NewBrd")},
         {QStringLiteral("Brd_WayNo"), QStringLiteral("M.Way")},
         {QStringLiteral("CreatorKey"), QStringLiteral("CASE WHEN X.CreatorKey IS NULL THEN NULL ELSE M.NewBrd END")}});
    CopyRows(db, QStringLiteral("Common"), QStringLiteral("ScaleMap M JOIN Common X ON (X.Cm_Bridge = M.SrcBrd)"),
             {{QStringLiteral("Cm_Bridge"), QStringLiteral("M.NewBrd")},
              {QStringLiteral("Cm_Kilometer"), QStringLiteral("M.Km")}});
    CopyRows(db, QStringLiteral("State"), QStringLiteral("ScaleMap M JOIN State X ON (X.St_Bridge = M.SrcBrd)"),
             {{QStringLiteral("St_Bridge"), QStringLiteral("M.NewBrd")}});
    // Building 7 with a stride of 41 becomes 130 in copy 3. The map still names only source
    // bridges in SrcBrd, so rows added here are not copied again by later joins.
    CopyRows(db, QStringLiteral("Building"), QStringLiteral("ScaleMap M JOIN Building X ON (X.Bld_Bridge = M.SrcBrd)"),
             {{QStringLiteral("Bld_No"), QStringLiteral("X.Bld_No + M.I * ?1")},
              {QStringLiteral("Bld_Bridge"), QStringLiteral("M.NewBrd")}},
             {building});
    // Reached through the source's buildings and shifted by the building stride, so each row lands
    // on the copy of its own building.
    CopyRows(db, QStringLiteral("BuildAdd"),
             QStringLiteral("ScaleMap M JOIN Building B ON (B.Bld_Bridge = M.SrcBrd) "
                            "JOIN BuildAdd X ON (X.Add_BldNo = B.Bld_No)"),
             {{QStringLiteral("Add_BldNo"), QStringLiteral("X.Add_BldNo + M.I * ?1")}}, {building});
    CopyRows(db, QStringLiteral("Support"), QStringLiteral("ScaleMap M JOIN Support X ON (X.Sup_Bridge = M.SrcBrd)"),
             {{QStringLiteral("Sup_No"), QStringLiteral("X.Sup_No + M.I * ?1")},
              {QStringLiteral("Sup_Bridge"), QStringLiteral("M.NewBrd")}},
             {support});
    CopyRows(db, QStringLiteral("Document"), QStringLiteral("ScaleMap M JOIN Document X ON (X.Doc_Bridge = M.SrcBrd)"),
             {{QStringLiteral("Doc_No"), QStringLiteral("X.Doc_No + M.I * ?1")},
              {QStringLiteral("Doc_Bridge"), QStringLiteral("M.NewBrd")}},
             {document});
    CopyRows(db, QStringLiteral("Defect"), QStringLiteral("ScaleMap M JOIN Defect X ON (X.Def_BrdNo = M.SrcBrd)"),
             {{QStringLiteral("Def_No"), QStringLiteral("X.Def_No + M.I * ?1")},
              {QStringLiteral("Def_BrdNo"), QStringLiteral("M.NewBrd")}},
             {defect});
    // Two strides are at work: the row's own key and its defect's. Parameter 5 of defect 3, with
    // strides 11 and 8, becomes parameter 27 of defect 19 in copy 2.
    CopyRows(db, QStringLiteral("DefParam"),
             QStringLiteral("ScaleMap M JOIN Defect D ON (D.Def_BrdNo = M.SrcBrd) "
                            "JOIN DefParam X ON (X.DefPar_Defect = D.Def_No)"),
             {{QStringLiteral("DefPar_No"), QStringLiteral("X.DefPar_No + M.I * ?1")},
              {QStringLiteral("DefPar_Defect"), QStringLiteral("X.DefPar_Defect + M.I * ?2")}},
             {defParam, defect});
    CopyRows(db, QStringLiteral("BrdObj"), QStringLiteral("ScaleMap M JOIN BrdObj X ON (X.Obj_Bridge = M.SrcBrd)"),
             {{QStringLiteral("Obj_No"), QStringLiteral("X.Obj_No + M.I * ?1")},
              {QStringLiteral("Obj_Bridge"), QStringLiteral("M.NewBrd")}},
             {object});
    // Ole_No equals the Obj_No of its object, so it takes the object stride and keeps the pair
    // together.
    CopyRows(
        db, QStringLiteral("BrdOle"),
        QStringLiteral("ScaleMap M JOIN BrdObj O ON (O.Obj_Bridge = M.SrcBrd) JOIN BrdOle X ON (X.Ole_No = O.Obj_No)"),
        {{QStringLiteral("Ole_No"), QStringLiteral("X.Ole_No + M.I * ?1")}}, {object});
    // The wear tables change only their bridge number. A source without wear rows yields copies
    // without them.
    CopyRows(db, QStringLiteral("DmgData"), QStringLiteral("ScaleMap M JOIN DmgData X ON (X.DD_Bridge = M.SrcBrd)"),
             {{QStringLiteral("DD_Bridge"), QStringLiteral("M.NewBrd")}});
    CopyRows(db, QStringLiteral("DmgParam"), QStringLiteral("ScaleMap M JOIN DmgParam X ON (X.DP_Bridge = M.SrcBrd)"),
             {{QStringLiteral("DP_Bridge"), QStringLiteral("M.NewBrd")}});
    CopyRows(db, QStringLiteral("DmgExtra"), QStringLiteral("ScaleMap M JOIN DmgExtra X ON (X.DE_Bridge = M.SrcBrd)"),
             {{QStringLiteral("DE_Bridge"), QStringLiteral("M.NewBrd")}});

    // The temp. prefix keeps the drop away from a main table of the same name. Without the drop, a
    // second call on this connection would fail at CREATE TEMP TABLE.
    for (const char *temp : {"ScaleMap", "ScaleRoad", "ScaleSource"})
        db.ExecSQL(QStringLiteral("DROP TABLE temp.%1").arg(QLatin1String(temp)));
}

namespace {

// The names come from the schema itself; no outside text reaches the statement.
void CopyWearOfFirstBridge(TDatabase &db, const QString &table, const QString &bridgeColumn)
{
    QStringList columns;
    QStringList selected;
    // The bridge column is replaced by the receiving bridge's number; the rest is taken from
    // bridge 1 as it stands.
    for (const QString &name : Columns(db, table)) {
        columns << name;
        selected << (name == bridgeColumn ? QStringLiteral("NoWear.Brd_No") : QStringLiteral("T.") + name);
    }
    // The join has no condition between T and NoWear, so each row of bridge 1 is repeated for each
    // listed bridge: 30 rows and 200 bridges give 6000. If bridge 1 has no rows, nothing is added.
    db.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 AS T, NoWear WHERE T.%4 = 1")
                   .arg(table, columns.join(u','), selected.join(u','), bridgeColumn));
}

} // namespace

void GiveEveryBridgeTheFirstBridgesWear(TDatabase &db, bool stateWear)
{
    // The list is fixed in a table before any copying, because the first copy into DmgData would
    // otherwise leave no bridge to find for the next two. DmgData alone decides who is listed; the
    // other two tables follow it.
    db.ExecSQL(QStringLiteral("CREATE TEMP TABLE NoWear AS SELECT Brd_No FROM Bridge WHERE Brd_No NOT IN (SELECT "
                              "DD_Bridge FROM DmgData)"));
    CopyWearOfFirstBridge(db, QStringLiteral("DmgData"), QStringLiteral("DD_Bridge"));
    CopyWearOfFirstBridge(db, QStringLiteral("DmgParam"), QStringLiteral("DP_Bridge"));
    CopyWearOfFirstBridge(db, QStringLiteral("DmgExtra"), QStringLiteral("DE_Bridge"));
    // Touches just the bridges that were listed, so it has to run before NoWear is dropped.
    if (stateWear)
        db.ExecSQL(QStringLiteral("UPDATE State SET St_Damage = 0 WHERE St_Bridge IN (SELECT Brd_No FROM NoWear)"));
    db.ExecSQL(QStringLiteral("DROP TABLE NoWear"));
}
