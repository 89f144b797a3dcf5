// tolvarn: creates the empty tables of a working database in the current folder.
// Exit codes: 0 created; 2 a database (or anything else) already has its name, or arguments were given;
// 3 it could not be created, and nothing was left behind.

#include "tools/common/new_database.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

const QString DatabaseFileName = QStringLiteral("velmarod.sqlite");

void Say(const QString &text)
{
    std::fputs((QStringLiteral("tolvarn: ") + text + u'\n').toUtf8().constData(), stderr);
}

// The working schema built into the program, in name order as the source folder holds it.
QList<TSqlScript> EmbeddedSchema()
{
    const QDir dir(QStringLiteral(":/schema/working"));
    QStringList names = dir.entryList(QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    QList<TSqlScript> scripts;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            scripts.append({name, file.readAll()});
    }
    return scripts;
}

} // namespace

int main(int argc, char **)
{
    if (argc > 1) {
        Say(QStringLiteral("программа не принимает аргументов; она создает базу данных в текущей папке"));
        return 2;
    }
    const QList<TSqlScript> schema = EmbeddedSchema();
    if (schema.isEmpty()) {
        Say(QStringLiteral("в программе нет описания таблиц"));
        return 3;
    }
    try {
        if (!CreateDatabaseFile(DatabaseFileName, schema, TExistingTarget::Refuse)) {
            Say(QStringLiteral("база данных уже существует в этой папке"));
            return 2;
        }
    } catch (const EDatabaseError &e) {
        Say(QStringLiteral("не удалось создать таблицы: ") + e.Message());
        return 3;
    } catch (const Exception &e) {
        Say(QStringLiteral("не удалось создать базу данных: ") + e.Message());
        return 3;
    }
    return 0;
}
