#pragma once

// Stores an object's published properties (its Q_PROPERTYs, ancestors first,
// then declaration order; QObject's own objectName is not one of them) in the
// registry store and reads them back. The value form by property type:
//   bool, Q_ENUM          REG_SZ with the member name ("True", "cpkExcel"); names read back ignoring case
//   int, short, uint ...  REG_DWORD
//   double (also dates)   REG_BINARY of 8 bytes, little-endian IEEE double
//   QString               REG_SZ
//   Q_FLAG set            sub-key with one REG_DWORD (1/0) per member name
//   QObject*              sub-key with that object's properties, to any depth
//   QByteArray, QVariant  REG_BINARY for bytes, REG_SZ for anything else
//   64-bit integers and other types are neither written nor read.
// The writer never deletes values. A value missing from the store leaves its
// property as it is, so constructor defaults survive.

#include "platform/registry/registry.h"

#include <QString>
#include <QStringList>

class QObject;

// Opens (or creates) `key` under HKEY_CURRENT_USER and writes every readable
// property. Raises ERegistryException "Cannot create key: <key>" when a key
// cannot be created.
void SaveToRegistry(const QObject *instance, const QString &key);

// Reads every writable property whose value exists under `key`; a missing key
// changes nothing. A stored value of the wrong type raises ERegistryException
// ("Invalid data type for '<name>'"; "Неправильный тип" for a variant) and stops
// the load - unless `skipped` is given: then that value is left out (its
// property keeps its value), its path is added to `skipped`, and the load goes on.
void LoadFromRegistry(QObject *instance, const QString &key, QStringList *skipped = nullptr);

// The walk itself, on an already opened registry object (its current key).
void SavePublishedProps(const QObject *instance, TRegistry &registry);
void LoadPublishedProps(QObject *instance, TRegistry &registry, QStringList *skipped = nullptr);
