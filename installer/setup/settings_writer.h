#pragma once

// The first settings of an installed program, written into the user's settings file through the same store
// the program reads, under its own property names.

#include "platform/registry/registry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct TManifest;

struct TSettingValue
{
    QString Key; // from the root, "\Software\Velmarod\2.0\State"
    QString Name;
    QVariant Value; // QString or quint32

    bool operator==(const TSettingValue &) const = default;
};

// The values an installation into `target` writes; `systemDbFolder` is the system database the program is to
// use (the installed one, or a complete one already named).
QList<TSettingValue> InstalledSettings(const QString &target, const QString &systemDbFolder, const TManifest &manifest);

// Writes them (keys created when missing). Raises ERegistryException when the store cannot be written, or when
// a name is not a property of the program's settings.
void WriteInstalledSettings(const QList<TSettingValue> &values);

// The user's values of the names an installation writes, as they stood before it, so that a failed installation
// leaves the user's own settings in place.
class TSettingsBackup
{
public:
    // Reads the current values of `values`' names (missing ones and missing keys noted as such).
    explicit TSettingsBackup(const QList<TSettingValue> &values);
    // Writes the old values back, deletes the values and keys that were missing. Raises ERegistryException when
    // the store cannot be written.
    void Restore() const;

private:
    struct TOld
    {
        QString Key;
        QString Name;
        std::optional<TRegValue> Value;
    };
    QList<TOld> m_values;
    QStringList m_missingKeys; // deepest first
};
