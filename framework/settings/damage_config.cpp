/*
 * Builds the two default paths from the program's root folder and copies settings between objects
 * through Qt's property table.
 */
#include "framework/settings/damage_config.h"

#include "framework/routines/utils.h"

#include <QMetaProperty>

TDamageConfig::TDamageConfig(QObject *parent)
    : QObject(parent)
    , m_folderDmgFile(GetAppRootFolder() + QStringLiteral("DmgFiles"))
    , m_dmgDiagramTemplate(GetAppRootFolder() + QStringLiteral("Excel/График долговечности.xltx"))
{}

void TDamageConfig::Assign(const TDamageConfig &other)
{
    const QMetaObject *meta = &staticMetaObject;
    // Starting at propertyOffset() leaves out objectName, which QObject declares.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        meta->property(i).write(this, meta->property(i).read(&other));
}
