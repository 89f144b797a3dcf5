/*
 * Sets the default template path and copies one object's export settings into another by walking
 * its declared properties.
 */
#include "framework/settings/excel_property.h"

#include "framework/routines/utils.h"

#include <QMetaProperty>

TExcelProperty::TExcelProperty(QObject *parent)
    : QObject(parent)
    , m_template(GetAppRootFolder() + QStringLiteral("Excel/Документ Velmarod.xltx"))
{}

void TExcelProperty::Assign(const TExcelProperty &other)
{
    const QMetaObject *meta = &staticMetaObject;
    // QObject's own objectName lies below propertyOffset() and stays untouched.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        meta->property(i).write(this, meta->property(i).read(&other));
}
