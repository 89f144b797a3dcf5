/*
 * Keeps an ordered list of folder strings whose text form drops blank lines on reading, so an
 * empty stored text gives an empty list.
 */
#include "framework/settings/reopen_string_list.h"

TReopenStringList::TReopenStringList(QObject *parent)
    : QObject(parent)
{}

QString TReopenStringList::Text() const
{
    return m_strings.join(QStringLiteral("\r\n"));
}

void TReopenStringList::SetText(const QString &text)
{
    m_strings.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            m_strings.append(line);
    }
}

int TReopenStringList::IndexOf(const QString &folder) const
{
    for (int i = 0; i < m_strings.size(); ++i) {
        if (m_strings.at(i).compare(folder, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TReopenStringList::AddRecentFolder(const QString &folder)
{
    m_strings.prepend(folder);
    // A loop rather than one removal, because SetText sets no limit: 14 loaded lines plus the new
    // one shrink to 10 here.
    while (m_strings.size() > MaxFolders)
        m_strings.removeLast();
}
