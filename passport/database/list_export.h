#pragma once

// Exporting a bridge list into another working database: the list's bridges the target does not hold yet
// (known by their creator stamps) go with their roads, regions and operating organisations (matched by name,
// letter case aside) and every row that hangs on them, each row numbered anew by the target.
//
// The target gets its own connection ("VelmarodTarget") with the source attached read only; everything
// written there is one exclusive transaction, so an error, or a list without new bridges, leaves the target
// file as it was. The creator stamps of the source are written first, in a transaction of their own, and stay.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class TDatabase;

// The alias of the target's connection.
QString ListExportTargetAlias();

// Called with the stage's words ("ДОРОГ", "МОСТОВ", ...) before each stage.
using TListExportProgress = std::function<void(const QString &stage)>;

// The tables of the target the export writes, in the order it writes them.
QStringList ListExportTargetTables();

// Exports list `listNo` of the working database `source` (number `databaseNo`) into the working database
// in `targetFolder`; returns the number of bridges exported, 0 when the target holds every one of them.
// Raises Exception with the user's text for a missing folder ("Выбранная папка отсутствует"), a folder
// without a working database ("Выбранная папка не содержит базы данных"), the open database itself, two
// bridges of the list with one creator stamp, and a target in use by another copy ("Целевая база данных не
// должна использоваться"); any other error of the database passes on as it is.
int ExportBridgeList(TDatabase *source, quint32 databaseNo, qint32 listNo, const QString &targetFolder,
                     const TListExportProgress &progress = {});
