/*
 * Computes the user settings of a new installation, writes them, and can put the former ones back.
 * InstalledSettings only builds a list; the same list goes to TSettingsBackup and to
 * WriteInstalledSettings. The backup has to be constructed before the writing, because it notes
 * the values and the missing keys as it finds them. Restore then undoes the writing from those
 * notes.
 */
#include "installer/setup/settings_writer.h"

#include "framework/settings/config.h"
#include "installer/setup/manifest.h"
#include "platform/registry/registry.h"

#include <QMetaObject>

#include <algorithm>

namespace {

// The two keys below are built from this one during static initialisation, which runs in order of
// definition, so it has to stay first.
const QString StateKey = QStringLiteral("\\Software\\Velmarod\\2.0\\State");
const QString DamageKey = StateKey + QStringLiteral("\\DamageConfig");
const QString ExcelKey = StateKey + QStringLiteral("\\ExcelProperty");

// The settings class whose property a key holds.
const QMetaObject &ClassOf(const QString &key)
{
    if (key == DamageKey)
        return TDamageConfig::staticMetaObject;
    if (key == ExcelKey)
        return TExcelProperty::staticMetaObject;
    // Any other key is checked against TVelmarodConfig, so a new key with a settings class of its
    // own needs a branch above.
    return TVelmarodConfig::staticMetaObject;
}

} // namespace

QList<TSettingValue> InstalledSettings(const QString &target, const QString &systemDbFolder, const TManifest &manifest)
{
    const auto under = [&target](const char *path) {
        // The paths are read as UTF-8 because some template names are Cyrillic.
        return QVariant(target + u'/' + QString::fromUtf8(path));
    };
    QList<TSettingValue> values = {
        {StateKey, QStringLiteral("FolderDoc"), under("Document")},
        {StateKey, QStringLiteral("FolderDot"), under("Template/Word")},
        {StateKey, QStringLiteral("FolderFormDB"), under("FormDB")},
        {StateKey, QStringLiteral("FolderHtml"), under("Document")},
        {StateKey, QStringLiteral("FolderReports"), under("Reports")},
        {StateKey, QStringLiteral("FolderSystemDB"), QVariant(systemDbFolder)},
        {StateKey, QStringLiteral("FolderDatabase"), under("DemoDB")},
        {StateKey, QStringLiteral("TrivolyEXE"), QVariant(QString())},
        {DamageKey, QStringLiteral("FolderDmgFile"), under("DmgFiles")},
        {DamageKey, QStringLiteral("DmgDiagramTemplate"), under("Template/Excel/График долговечности.xltx")},
    };
    // One name serves both sides: SafeSpeed looks up SafeSpeed.Dat in the manifest and sets
    // SafeSpeed_DatCRC. A file the manifest does not list gives 0.
    for (const char *file : {"ReqGabarit", "SafeSpeed", "Scores"}) {
        const QString name = QString::fromLatin1(file);
        values.append({DamageKey, name + QStringLiteral("_DatCRC"),
                       QVariant::fromValue(manifest.Checksums.value(name + QStringLiteral(".Dat"), 0))});
    }
    values.append({ExcelKey, QStringLiteral("Template"), under("Template/Excel/Документ Velmarod.xltx")});
    return values;
}

void WriteInstalledSettings(const QList<TSettingValue> &values)
{
    TRegistry registry(HKEY_CURRENT_USER);
    for (const TSettingValue &value : values) {
        // The name must be a property of the settings class. The test comes before the key is
        // opened, so a wrong name creates no key, but values earlier in the list are already
        // written.
        if (ClassOf(value.Key).indexOfProperty(value.Name.toLatin1().constData()) < 0)
            throw ERegistryException(QStringLiteral("Нет настройки %1").arg(value.Name));
        if (!registry.OpenKey(value.Key, true))
            throw ERegistryException(QStringLiteral("Не удалось создать раздел %1").arg(value.Key));
        // Checksums are the unsigned values of the list. The cast keeps their 32 bits, so ffffffff
        // is stored as -1, and a reader has to cast back to unsigned.
        if (value.Value.typeId() == QMetaType::UInt)
            registry.WriteInteger(value.Name, static_cast<qint32>(value.Value.toUInt()));
        else
            registry.WriteString(value.Name, value.Value.toString());
    }
    registry.CloseKey();
}

TSettingsBackup::TSettingsBackup(const QList<TSettingValue> &values)
{
    TRegistry registry(HKEY_CURRENT_USER);
    for (const TSettingValue &value : values) {
        TOld old{value.Key, value.Name, std::nullopt};
        if (registry.OpenKeyReadOnly(value.Key))
            old.Value = registry.ReadValue(value.Name);
        m_values.append(old);
        // The key and those above it that the writing would create.
        QString key = value.Key;
        // Climbs to the nearest existing key and stops at a top-level one, which has a single
        // backslash. If only \Software exists, the State key notes itself, \Software\Velmarod\2.0
        // and \Software\Velmarod.
        while (key.count(u'\\') > 1 && !registry.KeyExists(key)) {
            if (!m_missingKeys.contains(key))
                m_missingKeys.append(key);
            key = key.left(key.lastIndexOf(u'\\'));
        }
    }
    registry.CloseKey();
    // Deepest first, so that Restore has deleted a child before it tests whether the parent is
    // empty.
    std::sort(m_missingKeys.begin(), m_missingKeys.end(),
              [](const QString &a, const QString &b) { return a.count(u'\\') > b.count(u'\\'); });
}

void TSettingsBackup::Restore() const
{
    TRegistry registry(HKEY_CURRENT_USER);
    for (const TOld &old : m_values) {
        // The key is not created here: where it does not exist, there is no written value to undo.
        if (!registry.OpenKey(old.Key, false))
            continue;
        if (old.Value)
            registry.WriteValue(old.Name, *old.Value);
        else
            registry.DeleteValue(old.Name);
    }
    for (const QString &key : m_missingKeys) {
        TRegistry probe(HKEY_CURRENT_USER);
        // A key that was missing before goes only if it is empty now, so anything else stored
        // there in the meantime survives.
        if (probe.OpenKeyReadOnly(key) && probe.GetKeyNames().isEmpty() && probe.GetValueNames().isEmpty())
            registry.DeleteKey(key);
    }
    registry.CloseKey();
    registry.Flush();
}
