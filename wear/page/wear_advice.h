#pragma once

// The wear zones of a wear value against the normative levels of an element and the line of the
// recommendations that repeats the previous one as "-//-".

#include <QString>

// 1 when wear <= u1, 2 up to u2, 3 up to u3, 4 above.
int WearZone(double wear, double u1, double u2, double u3);

// The text the line shows for a recommendation of the zone: the text itself the first time, "-//-" when the
// previous line of the record had the same zone. lastZone (-1 at the start of a record) takes the zone the
// first time; an empty recommendation resets it.
QString RecommendationLine(const QString &recommendation, int zone, int &lastZone);
