/*
 * Walks an object's Qt meta-properties and moves their values between the object and a registry
 * key, in a form picked by KindOf. SaveToRegistry and LoadFromRegistry open the key and hand it to
 * SavePublishedProps and LoadPublishedProps, which go property by property; an object property
 * runs the same walk one sub-key deeper. The helpers share one TRegistry and its current key, so
 * code that opens a sub-key has to reopen the previous key before the next property is handled, or
 * later values would land in the wrong place.
 */
#include "framework/settings/s_reg.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

namespace {

enum class TPropKind
{
    Skip,
    Ordinal,
    Enumeration,
    Boolean,
    Float,
    String,
    Set,
    Object,
    Variant,
};

TPropKind KindOf(const QMetaProperty &prop)
{
    // Flags are tested first because Qt counts a flag type as an enum type too; in the other order
    // a set would be stored as one name.
    if (prop.isFlagType())
        return TPropKind::Set;
    if (prop.isEnumType())
        return TPropKind::Enumeration;
    const QMetaType type = prop.metaType();
    if (type.flags().testFlag(QMetaType::PointerToQObject))
        return TPropKind::Object;
    switch (type.id()) {
    case QMetaType::Bool:
        return TPropKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
        return TPropKind::Ordinal;
    case QMetaType::Double:
    case QMetaType::Float:
        return TPropKind::Float;
    case QMetaType::QString:
        return TPropKind::String;
    case QMetaType::QByteArray:
    case QMetaType::QVariant:
        return TPropKind::Variant;
    default:
        return TPropKind::Skip;
    }
}

// Picks the route through the signed 32-bit ReadInteger and WriteInteger. For these types the bits
// are reinterpreted, so a uint of 4294967295 is stored as -1 and loads as 4294967295 again.
bool IsUnsigned(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::QChar:
        return true;
    default:
        return false;
    }
}

ERegistryException CannotCreateKey(const QString &key)
{
    return ERegistryException(QStringLiteral("Cannot create key: %1").arg(key));
}

// The leading backslash marks the path as counted from the root, so that it can be reopened from
// inside a sub-key.
QString AbsolutePath(const TRegistry &registry)
{
    return QLatin1Char('\\') + registry.CurrentPath();
}

// Writes `value` into a property, converting to the property's own type when
// QVariant would not do it by itself (enumerations given as numbers).
void WriteProperty(QObject *instance, const QMetaProperty &prop, const QVariant &value)
{
    if (prop.write(instance, value))
        return;
    // Reached only when the direct write was refused. A value that does not convert either is
    // dropped without an error, and the property keeps what it had.
    QVariant converted = value;
    if (converted.convert(prop.metaType()))
        prop.write(instance, converted);
}

void SaveSetProp(const QString &name, const QMetaProperty &prop, int value, TRegistry &registry)
{
    const QString back = AbsolutePath(registry);
    if (!registry.OpenKey(name, true))
        throw CannotCreateKey(name);
    const QMetaEnum members = prop.enumerator();
    for (int i = 0; i < members.keyCount(); ++i) {
        const int bit = members.value(i);
        // A member counts as present only when all its bits are set, and a member of value 0 is
        // written as 0. With A=1, B=2 and AB=3, the value 1 stores 1, 0, 0 and the value 3 stores
        // 1, 1, 1.
        registry.WriteInteger(QString::fromLatin1(members.key(i)), (value & bit) == bit && bit != 0 ? 1 : 0);
    }
    registry.OpenKey(back, false);
}

// Builds the set from zero rather than from the property's present value, so a member with no
// stored value counts as cleared.
int LoadSetProp(const QString &name, const QMetaProperty &prop, TRegistry &registry)
{
    const QString back = AbsolutePath(registry);
    int result = 0;
    if (registry.OpenKey(name, false)) {
        const QMetaEnum members = prop.enumerator();
        try {
            for (int i = 0; i < members.keyCount(); ++i) {
                const QString member = QString::fromLatin1(members.key(i));
                if (registry.ValueExists(member) && registry.ReadInteger(member) != 0)
                    result |= members.value(i);
            }
        } catch (...) {
            // ReadInteger may throw on a value of another type. The key goes back first, since
            // LoadPublishedProps may catch the exception and carry on with the next property from
            // the current key.
            registry.OpenKey(back, false);
            throw;
        }
    }
    registry.OpenKey(back, false);
    return result;
}

void SaveObjectProp(const QString &name, const QObject *object, TRegistry &registry)
{
    const QString back = AbsolutePath(registry);
    if (!registry.OpenKey(name, true))
        throw CannotCreateKey(name);
    SavePublishedProps(object, registry);
    registry.OpenKey(back, false);
}

void LoadObjectProp(const QString &name, QObject *object, TRegistry &registry, QStringList *skipped)
{
    const QString back = AbsolutePath(registry);
    if (!registry.OpenKey(name, false))
        return;
    try {
        LoadPublishedProps(object, registry, skipped);
    } catch (...) {
        // An error passing through here still puts the key back, so the caller of the outer walk
        // gets its registry object at the key it came with.
        registry.OpenKey(back, false);
        throw;
    }
    registry.OpenKey(back, false);
}

void SaveProp(const QObject *instance, const QMetaProperty &prop, TRegistry &registry)
{
    if (!prop.isReadable())
        return;
    const QString name = QString::fromLatin1(prop.name());
    const QVariant value = prop.read(instance);
    switch (KindOf(prop)) {
    case TPropKind::Skip:
        return;
    case TPropKind::Ordinal:
        if (IsUnsigned(prop.metaType()))
            registry.WriteInteger(name, static_cast<qint32>(static_cast<quint32>(value.toULongLong())));
        else
            registry.WriteInteger(name, static_cast<qint32>(value.toLongLong()));
        return;
    case TPropKind::Boolean:
        registry.WriteString(name, value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        return;
    case TPropKind::Enumeration: {
        // A value without a member name has a null key and is written as its number in text.
        const char *key = prop.enumerator().valueToKey(value.toInt());
        registry.WriteString(name, key ? QString::fromLatin1(key) : QString::number(value.toInt()));
        return;
    }
    case TPropKind::Float:
        registry.WriteFloat(name, value.toDouble());
        return;
    case TPropKind::String:
        registry.WriteString(name, value.toString());
        return;
    case TPropKind::Set:
        SaveSetProp(name, prop, value.toInt(), registry);
        return;
    case TPropKind::Object:
        // An unassigned object property is skipped.
        if (const QObject *object = value.value<QObject *>())
            SaveObjectProp(name, object, registry);
        return;
    case TPropKind::Variant: {
        // The type of the content, not of the property, picks the form: bytes go in as binary, the
        // rest as text. A QVariant holding the number 5 is stored as "5" and comes back as a
        // string.
        const QVariant inner = prop.metaType().id() == QMetaType::QVariant ? value.value<QVariant>() : value;
        if (inner.metaType().id() == QMetaType::QByteArray)
            registry.WriteBinaryData(name, inner.toByteArray());
        else
            registry.WriteString(name, inner.toString());
        return;
    }
    }
}

void LoadProp(QObject *instance, const QMetaProperty &prop, TRegistry &registry)
{
    if (!prop.isWritable())
        return;
    const QString name = QString::fromLatin1(prop.name());
    const TPropKind kind = KindOf(prop);
    switch (kind) {
    case TPropKind::Skip:
        return;
    case TPropKind::Set:
        // Without this test a missing sub-key would clear the set, because LoadSetProp returns 0
        // when it cannot open the key.
        if (registry.KeyExists(name))
            WriteProperty(instance, prop, LoadSetProp(name, prop, registry));
        return;
    case TPropKind::Object:
        return; // handled by the caller, which knows about skipped values
    default:
        break;
    }
    // The kinds left are single values of the current key, hence ValueExists here and KeyExists
    // for sets above.
    if (!registry.ValueExists(name))
        return;
    switch (kind) {
    case TPropKind::Ordinal: {
        const qint32 stored = registry.ReadInteger(name);
        if (IsUnsigned(prop.metaType()))
            WriteProperty(instance, prop, QVariant::fromValue(static_cast<quint32>(stored)));
        else
            WriteProperty(instance, prop, QVariant::fromValue(stored));
        return;
    }
    case TPropKind::Boolean: {
        const QString text = registry.ReadString(name);
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            WriteProperty(instance, prop, true);
        else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            WriteProperty(instance, prop, false);
        // Any other name is no member: the property keeps its value.
        return;
    }
    case TPropKind::Enumeration: {
        const QString text = registry.ReadString(name);
        const QMetaEnum members = prop.enumerator();
        // Text that matches no member, a number included, leaves the property alone and raises
        // nothing, so it is not reported in `skipped` either.
        for (int i = 0; i < members.keyCount(); ++i) {
            if (text.compare(QLatin1String(members.key(i)), Qt::CaseInsensitive) == 0) {
                WriteProperty(instance, prop, members.value(i));
                return;
            }
        }
        return;
    }
    case TPropKind::Float:
        WriteProperty(instance, prop, registry.ReadFloat(name));
        return;
    case TPropKind::String:
        WriteProperty(instance, prop, registry.ReadString(name));
        return;
    case TPropKind::Variant:
        // The stored type decides what is read, as SaveProp may have written either text or bytes
        // for this kind. Another type, such as a DWORD, raises and is then handled like any value
        // of a wrong type.
        switch (registry.GetDataType(name)) {
        case TRegDataType::rdString:
            WriteProperty(instance, prop, registry.ReadString(name));
            return;
        case TRegDataType::rdBinary:
            WriteProperty(instance, prop, registry.ReadBinaryData(name));
            return;
        default:
            throw ERegistryException(QStringLiteral("Неправильный тип"));
        }
    default:
        return;
    }
}

} // namespace

void SavePublishedProps(const QObject *instance, TRegistry &registry)
{
    const QMetaObject *meta = instance->metaObject();
    // Qt numbers properties from the base class up, so QObject's own count is the index of the
    // first property declared below it.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        SaveProp(instance, meta->property(i), registry);
}

void LoadPublishedProps(QObject *instance, TRegistry &registry, QStringList *skipped)
{
    const QMetaObject *meta = instance->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        // Objects are handled outside the try below: LoadObjectProp repeats this walk with the
        // same `skipped`, so a bad value deep inside is caught beside its own property and its
        // siblings still load.
        if (KindOf(prop) == TPropKind::Object) {
            if (!prop.isWritable())
                continue;
            // The referenced object is filled in place; it is never created.
            if (QObject *object = prop.read(instance).value<QObject *>())
                LoadObjectProp(QString::fromLatin1(prop.name()), object, registry, skipped);
            continue;
        }
        if (!skipped) {
            LoadProp(instance, prop, registry);
            continue;
        }
        try {
            LoadProp(instance, prop, registry);
        } catch (const ERegistryException &) {
            // The current key is the property's own parent again by now, because LoadSetProp
            // restores it before rethrowing. For a set the path therefore names the property, not
            // the member that failed. Exceptions of other types are not caught and end the load.
            skipped->append(registry.CurrentPath() + QLatin1Char('\\') + QString::fromLatin1(prop.name()));
        }
    }
}

void SaveToRegistry(const QObject *instance, const QString &key)
{
    TRegistry registry(HKEY_CURRENT_USER);
    if (!registry.OpenKey(key, true))
        throw CannotCreateKey(key);
    SavePublishedProps(instance, registry);
    registry.CloseKey();
}

// Entries are appended to `skipped` and the list is not cleared first, so one list can collect the
// problems of several loads.
void LoadFromRegistry(QObject *instance, const QString &key, QStringList *skipped)
{
    TRegistry registry(HKEY_CURRENT_USER);
    if (!registry.OpenKey(key, false))
        return;
    LoadPublishedProps(instance, registry, skipped);
}
