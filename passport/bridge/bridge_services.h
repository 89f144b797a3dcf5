#pragma once

// What the other rooms use of the program's bridge form: the passport's datasets and pages, the bridge lists,
// the stale marks of the views listing bridges and the seams the program plugs in. The bridge form serves it;
// rooms outside passport/bridge reach the form through BridgeServices() instead of its own header.

#include <QDate>
#include <QString>

#include <functional>
#include <initializer_list>

class IObjectBrowser;
class QWidget;
class TDBGridEh;
class TDBInpListBox;
class TFormAnyObj;
class TFormWay;
class TModuleBridge;
class TQuery;

// The wear page another form lends the passport: its sheet stands at tab position 7 with the Tag 10, and the
// passport's save, cancel and shown bridge reach it. The lender outlives the bridge form's pages.
class IBridgeWearPage
{
public:
    virtual ~IBridgeWearPage() = default;
    virtual QWidget *WearSheet() = 0;
    virtual QWidget *WearToolPanel() = 0;
    virtual TDBInpListBox *WearEditor() = 0;
    // The passport shows the bridge; with `active` the wear tab is (or became) the current page.
    virtual void WearBridgeShown(qint32 bridge) = 0;
    virtual void WearPageActivated(bool active) = 0;
    virtual bool WearEditing() = 0;
    virtual void PostWear() = 0;
    virtual void CancelWear() = 0;
};

class IBridgeServices
{
public:
    virtual ~IBridgeServices() = default;

    // The form itself, for the parent of its dialogs and the forms of its browser.
    virtual TFormAnyObj *AsObjectForm() = 0;

    // ---- The passport ----
    // The passport's datasets and their rules.
    virtual TModuleBridge *PassportModule() = 0;
    // The editor of passport page 0..7, built on first need once the pages are; none before the pages are built
    // or out of range.
    virtual TDBInpListBox *PageEditor(int page) = 0;
    // The navigation query of the passport page with rows (2 to 5, 7); none for any other page.
    virtual TQuery *PageNavigation(int page) const = 0;
    // The page with the tag becomes the active one (the pages built first) and the page-change handling
    // runs, also when it was active already; false when there is no such page.
    virtual bool ActivatePage(int tag) = 0;
    // The passport's tab holding the sheet becomes the current one; false without the pages or such a tab.
    virtual bool ShowPassportSheet(QWidget *sheet) = 0;
    // Save and cancel of all pages follow the pages' own.
    virtual void UpdatePostCancelItems() = 0;
    // The passport data and the navigation queries on one bridge; false as soon as a record of it is missing.
    virtual bool SelectBridge(qint32 bridgeNo) = 0;
    // The form's roads form, none without one.
    virtual TFormWay *GetFormWay() const = 0;
    // Whether the table of one of the passport pages given (bpCommon, bpState, ...) is in edit.
    virtual bool PagesEditing(std::initializer_list<int> pages) const = 0;
    // The pending edits of those pages' tables posted without a question.
    virtual void PostPendingEdits(std::initializer_list<int> pages) = 0;
    // The page's table, when open, read again with its edit given up (after a rollback under it).
    virtual void RereadPageTable(int page) = 0;
    // Set while the passport printing walks the defects: the defect row's calculated fields need none of their
    // on-screen work then.
    virtual void SetPrintingDefects(bool printing) = 0;
    // Every view listing bridges reads its rows again when next shown.
    virtual void MarkBridgeViewsStale() = 0;

    // The wear page joins the pages built after it is set; none leaves the passport without it.
    static void SetWearPage(IBridgeWearPage *page);
    static IBridgeWearPage *WearPage();
    static constexpr int WearPageTag = 10;
    static constexpr int WearPagePosition = 7;

    // ---- The bridge lists ----
    // The list owner kinds of Lst_ObjectType.
    static constexpr int ListOfUser = -1;
    static constexpr int ListOfQuery = 1;
    static constexpr int ListOfLoadPassage = 2;
    static constexpr int ListOfRepairPlan = 3;
    // A list owned by (kind, objectId) named `name`, its node under "Списки", the lists stale; a taken name
    // tells so and gives false, as does any other failure after its message.
    virtual bool CreateOwnedList(qint32 objectId, int kind, const QString &name) = 0;
    // The owned list and its node renamed; false when there is none or the name is taken (told).
    virtual bool RenameOwnedList(qint32 objectId, int kind, const QString &name) = 0;
    // The date filter of the lists owned by load-passage calculations (2) or repair plans (3): none, the
    // owners without a date, or a date range (bound values); the lists reopen.
    enum class TOwnedListFilter
    {
        None,
        NoDate,
        Range
    };
    virtual void SetOwnedListFilter(int kind, TOwnedListFilter filter, const QDate &from = {},
                                    const QDate &to = {}) = 0;
    // The list owned by (kind, id), or with kind -1 the list numbered id (kind and id then become its owner):
    // its number and name. Id -1 or no such list aborts silently.
    virtual void LocateBridgeList(int &kind, qint32 &id, QString &name, qint32 &listNo) = 0;
    // A list's bridges changed: the views that show it are marked stale; in view 8 or 10 the one shown is
    // reread (`reopen`), else the list's node is rebuilt.
    virtual void BridgeListChanged(qint32 listNo, bool reopen, quint8 viewKind) = 0;
    // Lists were made or went: the view of the lists is marked stale and the "Списки" node rebuilt.
    virtual void ListsChanged() = 0;
    // The add-bridges dialog over the target (kind, id): the list's number when bridges were added, else -1.
    virtual qint32 AddBridgesToList(IObjectBrowser *browser, int kind, qint32 id) = 0;
    // The clipboard's bridges into the list that `query` shows.
    virtual void PasteBridgesToList(qint32 listNo, TQuery *query) = 0;
    // The marked bridges of the grid out of the list shown, or for a load-passage (2) or repair-plan (3) list out
    // of the owner's list with its protocol rows (with Shift and Ctrl held: out of the database). True when bridges
    // went; the owner's form then reads its grid again.
    virtual bool DeleteMarkedBridges(TDBGridEh *grid, int kind, qint32 id) = 0;
    // The road's "Мосты" node selected and the bridge located in it.
    virtual void GotoWayBridge(qint32 wayNo, qint32 brdNo) = 0;
    // The list's node selected and the bridge located in it.
    virtual void GotoListBridge(qint32 listNo, qint32 brdNo) = 0;

    // ---- The seams the program plugs in ----
    // "Перейти к" the owner of a load-passage (2) or repair-plan (3) list: its form shows the owner with the
    // bridge (-1: none) current. A kind without one gives the unfinished notice.
    using TListOwnerGoto = std::function<void(IBridgeServices *form, qint32 owner, qint32 bridge)>;
    static void SetListOwnerGoto(int kind, TListOwnerGoto gotoOwner);
    // The passport's print dialog over the form, its current page (GetPageTag) and whether every form is
    // offered. While none is set, the print commands show the unfinished notice.
    using TPrintPassportDialog = std::function<void(IBridgeServices *form, int page, bool allForms)>;
    static void SetPrintPassportDialog(TPrintPassportDialog dialog);
    // The additional-data dialog over the span structure number, shown while Building is in edit:
    // true when the data row it leaves belongs to that span structure. While none is set, the
    // checks passed end with the unfinished notice and nothing changes.
    using TAddBuildDialog = std::function<bool(QWidget *parent, qint32 buildingNo)>;
    static void SetAddBuildDialog(TAddBuildDialog dialog);
};

// The program's bridge form; none before it is made.
IBridgeServices *BridgeServices();

// The passport's datasets of the program's bridge form; none before the form is made.
TModuleBridge *BridgeModule();

// A new bridge form of the browser (the object form registry makes it).
TFormAnyObj *CreateBridgeForm(IObjectBrowser *browser);
