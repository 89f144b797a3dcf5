#pragma once

// The wear page tests' fixture: the program started in this process on a copy of the demonstration home, with
// the ways to a bridge's wear page and to the nodes of its element tree. The test that includes it defines
// VELMAROD_DEMO_DIR and VELMAROD_SYSTEM_DB.

#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "platform/ui/modal.h"
#include "wear/page/form_damage.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

class TWearPageFixture : public QObject
{
protected:
    QTemporaryDir *m_home = nullptr;
    QString m_demo;
    std::unique_ptr<TVelmarodRun> m_run;

    // A fresh home with its copy of the demonstration database; false when it was not made.
    bool MakeHome()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        return !m_demo.isEmpty();
    }
    // The program on the home, standing in its tree; rows are posted as they are left, a cancel asks nothing.
    bool StartProgram()
    {
        m_run = std::make_unique<TVelmarodRun>();
        if (!m_run->Start() || !QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000))
            return false;
        GetConfig()->SetAutoPost(true);
        GetConfig()->SetConfirmCancel(false);
        return true;
    }
    void StopProgram()
    {
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
        m_home = nullptr;
    }

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    static TFormDamage *Form() { return FormDamage(); }
    static QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return Db()->SelectValue(sql, params);
    }
    // The bridge's passport on its wear page.
    bool OpenWear(qint32 bridge)
    {
        Main()->GotoBridge(bridge);
        TFormBridge *bridgeForm = FormBridge();
        if (Main()->GetViewKind() != lcBridge || !bridgeForm->PagesBuilt())
            return false;
        const int index = bridgeForm->PagesBridge->indexOf(Form()->TabDamage);
        return index == TFormBridge::WearPagePosition && bridgeForm->PagesBridge->SetActivePageIndex(index);
    }
    static QTreeWidgetItem *FindNode(qint16 element, qint16 bldSup)
    {
        QTreeWidgetItem *found = nullptr;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            auto *object = qobject_cast<TDamage_Any *>(NodeObject(item));
            if (object && object->Element() == element && object->BldSup() == bldSup)
                found = item;
            for (int i = 0; i < item->childCount() && !found; ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < Form()->TreeDmgElements->topLevelItemCount() && !found; ++i)
            walk(Form()->TreeDmgElements->topLevelItem(i));
        return found;
    }
};
