// The page computing other bridges than the one it shows: the year change and the plan evaluation.

#include "wear/page/form_damage.h"

#include "framework/routines/utils.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "wear/page/wear_loop_rows.h"

void TFormDamage::ReadLoopRows(qint32 bridge)
{
    if (!m_loopRows) {
        m_loopRows = std::make_unique<TWearLoopRows>(OpenDatabaseByAlias(MainDatabaseName()));
        for (auto at = m_loopRows->Classes().cbegin(); at != m_loopRows->Classes().cend(); ++at)
            m_loopClasses.insert(at.key(), at.value());
    }
    m_loopRows->Prepare(bridge);
    m_calcYear = m_loopRows->CalcYear();
}

const QList<TDmgTreeRow> &TFormDamage::LoopTreeRows() const noexcept
{
    static const QList<TDmgTreeRow> none;
    return m_loopRows ? m_loopRows->TreeRows() : none;
}

void TFormDamage::PrepareBridge(qint32 bridge, const QVariant &roadCategory)
{
    m_bridge = bridge;
    if (m_inBridgeLoop) {
        // The page's tables stay on the bridge shown; EndBridgeLoop gives it back its year.
        ReadLoopRows(bridge);
    } else {
        QryCalc_CalcYear->Close();
        QryCalc_CalcYear->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(bridge);
        RangeBridgeTables(bridge);
        m_calcYear = -1;
        UpdateCalcYear(false, false);
    }
    m_roadCategoryClass = RoadCategoryClassOf(roadCategory);
}

void TFormDamage::BeginBridgeLoop()
{
    // A pending edit of the shown bridge's row counts in the loop, as a move would post it.
    if (TblDmgData->Active() && TblDmgData->Editing())
        PostDmgDataWithoutPrompt();
    m_loopBookmark = TblDmgData->GetBookmark();
    TblDmgData->DisableControls();
    m_batch = true;
    m_loopBridge = m_bridge;
    m_loopRoadCategoryClass = m_roadCategoryClass;
    m_inBridgeLoop = true;
}

quint8 TFormDamage::EndBridgeLoop()
{
    m_inBridgeLoop = false;
    m_loopRows.reset();
    // The batch read the wear rows of many bridges: the pages and the heap they took go back.
    OpenDatabaseByAlias(MainDatabaseName())->ReleaseMemory();
    ReleaseFreedHeap();
    m_loopNorms.clear();
    m_loopClasses.clear();
    m_bridge = m_loopBridge;
    RangeBridgeTables(m_bridge);
    QryCalc_CalcYear->Close();
    QryCalc_CalcYear->ParamByName(QStringLiteral("Bridge"))->SetAsInteger(m_bridge);
    if (TblDmgData->BookmarkValid(m_loopBookmark))
        TblDmgData->GotoBookmark(m_loopBookmark);
    m_loopBookmark = TBookmark();
    m_batch = false;
    TblDmgData->EnableControls();
    const quint8 view = GetViewKind();
    if (view != 4) {
        m_bridge = -1;
        return view;
    }
    // The loop computed other bridges with their own year and road class; the shown one gets its own back.
    m_roadCategoryClass = m_loopRoadCategoryClass;
    m_calcYear = -1;
    UpdateCalcYear(false, false);
    return view;
}
