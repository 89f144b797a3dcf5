#pragma once

// A national-size working database made from the demonstration one: its bridges copied, each copy with all
// the rows of its source (general data, state, span structures with their additional data, supports,
// documents, defects with their parameters, objects with their stored documents, wear data), until the
// database holds the bridges asked for on the roads asked for, one road carrying a share of its own. The
// benchmarks measure the program against it. List members are not copied: the lists stay as they were.

class TDatabase;

struct TScaleShape
{
    int Bridges = 50000;   // bridges of the whole database, the demonstration's included
    int Roads = 100;       // roads of the whole database
    int LargeRoad = 10000; // bridges of the one large road (a new road, made first)
};

// Adds the roads and the copied bridges to Database, which holds the demonstration rows; runs inside the
// caller's transaction. Throws EDatabaseError when a statement fails, Exception when the database holds no
// bridge to copy or already more than the shape asks for.
void AddScaleBridges(TDatabase &database, const TScaleShape &shape);

// Every bridge without wear rows gets those of bridge 1 (DmgData, DmgParam, DmgExtra), in the caller's
// transaction; with `stateWear` its state wear is set too (0), so that a change of the year recomputes it.
void GiveEveryBridgeTheFirstBridgesWear(TDatabase &database, bool stateWear);
