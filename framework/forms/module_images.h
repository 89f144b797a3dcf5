#pragma once

// The shared image lists of the object forms, menus, tool bars, the tree and
// the level combo. The pictures are simple pictograms drawn in code.
//
// ImageList1 (24 x 24), the tree and combo pictures in pairs, the selected
// picture at the next index: 0 database, 2 roads, 4 road, 6 bridges and
// bridge, 8 regions, 10 operating organisations, 12 picture, 14 queries and
// query, 16 lists and list, 18 document object, 20 tasks, 22 load passage,
// 24 reports, 26 region, 28 repair planning, 30 organisation, 32 report,
// 34 wear element, 36 calculation, 38 folder, 40 text document,
// 42 spreadsheet, 44 web page, 46 favourite, 48 key.
//
// The 20 x 20 lists share one numbered set of action pictures (see
// TActionImage); ImageListAnyObjDisabled and ImageListBackForwardDisabled are
// its greyed form, ImageListBackForwardHot its brighter form.

#include "platform/ui/image_list.h"

#include <QObject>

enum TActionImage
{
    aiPrevLevel = 0, // back
    aiNextLevel = 1, // forward
    aiNew = 2,
    aiEdit = 3,
    aiDelete = 4,
    aiPost = 5,
    aiCancel = 6,
    aiRefresh = 7,
    aiFind = 8,
    aiFilter = 9,
    aiSort = 10,
    aiPrint = 11,
    aiProperties = 12,
    aiHelp = 13,
    aiCopy = 14,
    aiPaste = 15,
    aiCut = 16,
    aiOpen = 17,
    aiSave = 18,
    aiHtml = 19,
    aiExcel = 20,
    aiWord = 21,
    aiPicture = 22,
    aiChart = 23,
    aiList = 24,
    aiListOwner = 25,
    aiBridge = 26,
    aiDatabase = 27,
    aiRoad = 28,
    aiTruck = 29,
    aiWrench = 30,
    aiCalculator = 31,
    aiLock = 32,
    aiKey = 33,
    aiClock = 34,
    aiPerson = 35,
    aiBuilding = 36,
    aiFlag = 37,
    aiListAdd = 38,
    aiListRemove = 39,
    aiUp = 40,
    aiDown = 41,
    aiHome = 42,
    aiStar = 43,
    aiView = 44,
    aiInfo = 45,
    aiWarning = 46,
    aiExit = 47,
    aiTasks = 48,
    aiSum = 49,
    aiActionImageCount
};

class TModuleImages : public QObject
{
    Q_OBJECT
public:
    explicit TModuleImages(QObject *parent = nullptr);

    TImageList *ImageList1;
    TImageList *ImageListAnyObj;
    TImageList *ImageListAnyObjDisabled;
    TImageList *ImageListBackForwardHot;
    TImageList *ImageListBackForward;
    TImageList *ImageListBackForwardDisabled;
};

// The module of the run, made on first use (owned by the application object).
TModuleImages *ModuleImages();
