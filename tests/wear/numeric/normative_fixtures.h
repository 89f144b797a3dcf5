/*
 * Builds three small data files in memory, so the table readers can be tested without files on
 * disk. An element's 1-based position in its list is the line number a test expects in an error.
 * DatBytes turns a list into file bytes; SpoiledBytes first changes its own copy and then goes
 * through DatBytes. Expected results and spoiled line numbers in the tests depend on these lists,
 * so inserting a line or changing a cell means working both out again.
 */
#pragma once

// Small normative data files whose values the tests compute by hand, as lists of lines (joined with CR LF as
// shipped) so that a test can spoil one line and expect that line in the error.

#include <QByteArray>
#include <QStringList>

inline const QStringList SafeSpeedLines = {
    QStringLiteral("Допустимые скорости"),         // 1
    QStringLiteral("по износу"),                   // 2
    QStringLiteral("5        число таблиц"),       // 3
    QStringLiteral("1        знаков"),             // 4
    QStringLiteral("----"),                        // 5
    QStringLiteral("100      пролетное строение"), // 6
    QStringLiteral("2"),                           // 7
    QStringLiteral("0 20 -1 -1"),                  // 8
    QStringLiteral("20 100 -1 -0.5"),              // 9
    QStringLiteral("----"),                        // 10
    QStringLiteral("110"),                         // 11
    QStringLiteral("1"),                           // 12
    QStringLiteral("0 100 200 200"),               // 13
    QStringLiteral("----"),                        // 14
    QStringLiteral("120"),                         // 15
    QStringLiteral("1"),                           // 16
    QStringLiteral("0 100 -0.8 -0.8"),             // 17
    QStringLiteral("----"),                        // 18
    QStringLiteral("130"),                         // 19
    QStringLiteral("1"),                           // 20
    QStringLiteral("50 100 60 0"),                 // 21
    QStringLiteral("----"),                        // 22
    QStringLiteral("7000     уклон"),              // 23
    QStringLiteral("1"),                           // 24
    QStringLiteral("0 10 -1 -0.5"),                // 25
    QStringLiteral("----"),                        // 26
    QStringLiteral("Прочие категории"),            // 27
    QStringLiteral("----"),                        // 28
    QStringLiteral("3 4      строк столбцов"),     // 29
    QStringLiteral("0 6 10 14"),                   // 30
    QStringLiteral("0 60 50 40"),                  // 31
    QStringLiteral("1000 40 30 20"),               // 32
    QStringLiteral("1.1      короткий мост"),      // 33
    QStringLiteral("0.9      длинный мост"),       // 34
    QStringLiteral("Категории 2-4"),               // 35
    QStringLiteral("----"),                        // 36
    QStringLiteral("2 3"),                         // 37
    QStringLiteral("0 6 10"),                      // 38
    QStringLiteral("0 50 40"),                     // 39
    QStringLiteral("1"),                           // 40
    QStringLiteral("1"),                           // 41
    QStringLiteral("Категория 1"),                 // 42
    QStringLiteral("----"),                        // 43
    QStringLiteral("3 4"),                         // 44
    QStringLiteral("0 6 10 14"),                   // 45
    QStringLiteral("0 -1 -0.9 -0.8"),              // 46
    QStringLiteral("1000 -0.8 -0.7 -0.6"),         // 47
    QStringLiteral("1.2"),                         // 48
    QStringLiteral("0.8"),                         // 49
};

inline const QStringList ReqGabaritLines = {
    QStringLiteral("Требуемые габариты"),    // 1
    QStringLiteral("-"),                     // 2
    QStringLiteral("-"),                     // 3
    QStringLiteral("-"),                     // 4
    QStringLiteral("-"),                     // 5
    QStringLiteral("-"),                     // 6
    QStringLiteral("4        вариантов"),    // 7
    QStringLiteral("Категория 1, 6 полос"),  // 8
    QStringLiteral("1"),                     // 9
    QStringLiteral("2"),                     // 10
    QStringLiteral("6"),                     // 11
    QStringLiteral("2"),                     // 12
    QStringLiteral("0 5000 11.5"),           // 13
    QStringLiteral("5001 20000 15.25"),      // 14
    QStringLiteral("Категория 4"),           // 15
    QStringLiteral("4"),                     // 16
    QStringLiteral("1"),                     // 17
    QStringLiteral("2"),                     // 18
    QStringLiteral("2"),                     // 19
    QStringLiteral("0 1000 8"),              // 20
    QStringLiteral("1001 3000 10"),          // 21
    QStringLiteral("Категория 1, 4 полосы"), // 22
    QStringLiteral("1"),                     // 23
    QStringLiteral("2"),                     // 24
    QStringLiteral("4"),                     // 25
    QStringLiteral("1"),                     // 26
    QStringLiteral("0 99999 14"),            // 27
    QStringLiteral("Категория 4, повтор"),   // 28
    QStringLiteral("4"),                     // 29
    QStringLiteral("1"),                     // 30
    QStringLiteral("2"),                     // 31
    QStringLiteral("1"),                     // 32
    QStringLiteral("0 99999 99"),            // 33
};

inline const QStringList ScoresLines = {
    QStringLiteral("Баллы"),              // 1
    QStringLiteral("-"),                  // 2
    QStringLiteral("-"),                  // 3
    QStringLiteral("3        таблиц"),    // 4
    QStringLiteral("Грузонапряженность"), // 5
    QStringLiteral("1"),                  // 6
    QStringLiteral("2"),                  // 7
    QStringLiteral("0 100 1 3"),          // 8
    QStringLiteral("100 200 3 5"),        // 9
    QStringLiteral("Повтор"),             // 10
    QStringLiteral("1"),                  // 11
    QStringLiteral("1"),                  // 12
    QStringLiteral("0 200 5 5"),          // 13
    QStringLiteral("Возраст"),            // 14
    QStringLiteral("2"),                  // 15
    QStringLiteral("1"),                  // 16
    QStringLiteral("10 50 5 1"),          // 17
};

// The lines as shipped: Windows-1251 is not needed for these tests, whose numbers are ASCII, so UTF-8 titles
// stand in for it.
inline QByteArray DatBytes(const QStringList &lines)
{
    // join puts the separator between lines only, so the last line gets its own CR LF here.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Line (1-based) replaced by Text; an empty text removes the lines from Line on.
inline QByteArray SpoiledBytes(QStringList lines, int line, const QString &text)
{
    if (text.isEmpty())
        lines = lines.mid(0, line - 1);
    else
        lines[line - 1] = text;
    // A shortened file still ends in CR LF, so it looks like a complete but shorter file, not one
    // broken off inside a line.
    return DatBytes(lines);
}
