// tolvarn: creates the empty tables of a working database in the current folder, with the wear limits of
// the year it is made in.
// Exit codes: 0 created; 2 a database (or anything else) already has its name, or arguments were given;
// 3 it could not be created, and nothing was left behind.

#include "tools/common/new_database.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <iterator>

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

// The wear limits of a database made in Year: the current year, the start and input years up to it, the other
// limits as the program's defaults; so this year's wear data are accepted from the first day. The rows are those
// the program's wear settings keep (bridge, structure part and element -1; values 1 to 9 in the order current
// year, start years, input years, wear-function index, deviation factors, each from and to).
void AddWearLimits(TDatabase &database, int year)
{
    const double values[] = {double(year), 1970, double(year), 1995, double(year), 0.0001, 0.05, 0.75, 1.25};
    for (int i = 0; i < int(std::size(values)); ++i)
        database.ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, "
                                        "DE_Value) VALUES (-1, -1, -1, ?, ?)"),
                         {i + 1, values[i]});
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
        const int year = QDate::currentDate().year();
        if (!CreateDatabaseFile(DatabaseFileName, schema, TExistingTarget::Refuse,
                                [year](TDatabase &database) { AddWearLimits(database, year); })) {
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
