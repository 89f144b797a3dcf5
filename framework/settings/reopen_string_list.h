#pragma once

// The recently opened working-database folders, newest first. Its registry
// sub-key holds "Count" (written only) and "Text", the folders joined by CR LF;
// only "Text" is read back. Folders compare without regard to letter case.

#include <QObject>
#include <QString>
#include <QStringList>

class TReopenStringList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    static constexpr int MaxFolders = 10;

    explicit TReopenStringList(QObject *parent = nullptr);

    int Count() const { return int(m_strings.size()); }
    // The lines joined by "\r\n" (no line break after the last one).
    QString Text() const;
    // Splits on CR LF or LF; empty lines are dropped.
    void SetText(const QString &text);

    const QStringList &Strings() const { return m_strings; }
    QString At(int index) const { return m_strings.at(index); }
    void Clear() { m_strings.clear(); }
    void Delete(int index) { m_strings.removeAt(index); }
    void Move(int from, int to) { m_strings.move(from, to); }
    void Assign(const TReopenStringList &other) { m_strings = other.m_strings; }

    // Index of `folder` ignoring letter case, -1 when absent.
    int IndexOf(const QString &folder) const;
    // Inserts `folder` at the top and keeps at most MaxFolders entries.
    void AddRecentFolder(const QString &folder);

private:
    QStringList m_strings;
};
