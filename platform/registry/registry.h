#pragma once

// A typed key/value store with the Windows registry's semantics, in place of the
// registry the settings were written for. Two hives, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, each kept as one text file in the registry export syntax
// ("Windows Registry Editor Version 5.00") in RegistryFolder(). Key and value
// names compare without regard to letter case, as in the registry.
//
// Values keep the registry's own byte form: REG_SZ as UTF-16LE with a
// terminating zero, REG_DWORD as 4 little-endian bytes, REG_BINARY as is, so
// types and sizes check exactly as the registry class checks them. A file with
// the old "REGEDIT4" header is read too: its text values, hex(1), hex(2) and
// hex(7) included, are in Windows-1251 and are widened to UTF-16 on reading.
//
// A TRegistry object works on an in-memory copy of its hive, shared by all
// objects of the process; CloseKey() (and the destructor) write the hive file
// atomically when the object changed it. Single-threaded (GUI thread) only.

#include "platform/base/exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

enum class THKey
{
    CurrentUser,
    LocalMachine,
};
inline constexpr THKey HKEY_CURRENT_USER = THKey::CurrentUser;
inline constexpr THKey HKEY_LOCAL_MACHINE = THKey::LocalMachine;

// Registry value types (the Windows numbers).
enum : quint32
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

enum class TRegDataType
{
    rdUnknown,
    rdString,
    rdExpandString,
    rdInteger,
    rdBinary,
};

struct TRegValue
{
    quint32 Type = REG_NONE;
    QByteArray Data;
};

class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

// $VELMAROD_HOME when set, else the per-user configuration folder ("Velmarod"
// under the XDG configuration home). Created on first write.
QString RegistryFolder();
// The file of a hive inside RegistryFolder().
QString RegistryHiveFile(THKey hive);

// Problems met while reading hive files in this process, one text per problem:
// "<file>, строка <n>: <what>". A damaged line is skipped; everything else in
// the file is kept, and the damaged file is copied aside (".damaged") before the
// first save replaces it.
QStringList RegistryLoadProblems();
void ClearRegistryLoadProblems();
// Forgets the in-memory hives, unsaved changes included, and the load problems,
// so the next access reads the files again (tests).
void ResetRegistryCache();

class TRegistry
{
public:
    explicit TRegistry(THKey root = HKEY_CURRENT_USER);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    THKey RootKey() const { return m_root; }
    void SetRootKey(THKey root);

    // `key` starting with "\" is absolute (from the root); otherwise it is
    // relative to the current key. False when the key is missing and
    // canCreate is false. The current key stays as it was on failure.
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key);
    // Writes the hive when this object changed it; the current key is closed.
    // Raises ERegistryException when the file cannot be written.
    void CloseKey();
    bool HasCurrentKey() const { return m_hasKey; }
    // Path of the current key without a leading "\" ("Software\Velmarod\2.0\State").
    QString CurrentPath() const { return m_path; }

    bool KeyExists(const QString &key) const;
    bool CreateKey(const QString &key);
    bool DeleteKey(const QString &key);
    bool ValueExists(const QString &name) const;
    bool DeleteValue(const QString &name);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;

    // rdUnknown for a missing value or another registry type.
    TRegDataType GetDataType(const QString &name) const;
    // Size of the stored bytes, -1 when the value is missing.
    int GetDataSize(const QString &name) const;

    // The Read* calls raise ERegistryException "Invalid data type for '<name>'"
    // when the stored type (or, for floats, the size) does not fit.
    // ReadString of a missing value gives "", the others raise
    // "Failed to get data for '<name>'".
    qint32 ReadInteger(const QString &name) const;
    QString ReadString(const QString &name) const;
    QByteArray ReadBinaryData(const QString &name) const;
    double ReadFloat(const QString &name) const; // REG_BINARY of 8 bytes
    void WriteInteger(const QString &name, qint32 value);
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    void WriteBinaryData(const QString &name, const QByteArray &value);
    void WriteFloat(const QString &name, double value);

    std::optional<TRegValue> ReadValue(const QString &name) const;
    void WriteValue(const QString &name, const TRegValue &value);

    // Writes the hive file now when it has unsaved changes; raises
    // ERegistryException when the file cannot be written.
    void Flush();

private:
    THKey m_root;
    QString m_path;
    bool m_hasKey = false;
    bool m_changed = false;
    bool m_readOnly = false; // opened by OpenKeyReadOnly: writes fail as on a read-only handle
};
