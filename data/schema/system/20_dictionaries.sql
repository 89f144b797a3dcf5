-- Code and name dictionaries of the passport, the calculations and the yes/no fields.
-- An unset code is stored as -1; each dictionary has a row for it, so inner joins keep such rows.

-- Yes (1) and no (2).
CREATE TABLE YesOrNo (
    YN_No   SMALLINT NOT NULL PRIMARY KEY,
    YN_Name VARCHAR(3)
);

-- Design loads.
CREATE TABLE Powers (
    Pwr_No   SMALLINT NOT NULL PRIMARY KEY,
    Pwr_Name VARCHAR(24)
);

-- Materials of span structures, supports and their parts.
CREATE TABLE Material (
    Mt_No   SMALLINT NOT NULL PRIMARY KEY,
    Mt_Name VARCHAR(30)
);

-- Pavement materials.
CREATE TABLE CoverMat (
    CM_No   SMALLINT NOT NULL PRIMARY KEY,
    CM_Name VARCHAR(50)
);

-- Directions of the stream under a bridge.
CREATE TABLE Stream (
    DS_No   SMALLINT NOT NULL PRIMARY KEY,
    DS_Name VARCHAR(16)
);

-- Methods of joining the beams across a span structure.
CREATE TABLE UnionMtd (
    UM_No   SMALLINT NOT NULL PRIMARY KEY,
    UM_Name VARCHAR(86)
);

-- Present or absent.
CREATE TABLE IsOrNot (
    IN_No   SMALLINT NOT NULL PRIMARY KEY,
    IN_Name VARCHAR(4)
);

-- Materials of a bridge as a whole.
CREATE TABLE BrdMater (
    BM_No   SMALLINT NOT NULL PRIMARY KEY,
    BM_Name VARCHAR(4)
);

-- Repair operations required by the wear of a structure.
CREATE TABLE Actions (
    Ac_No   SMALLINT NOT NULL PRIMARY KEY,
    Ac_Name VARCHAR(16)
);

-- Repair operations required by the wear of the pavement.
CREATE TABLE PvAction (
    PA_No   SMALLINT NOT NULL PRIMARY KEY,
    PA_Name VARCHAR(20)
);

-- Current states of a bridge.
CREATE TABLE BrdState (
    BS_No   SMALLINT NOT NULL PRIMARY KEY,
    BS_Name VARCHAR(40)
);

-- The bridge states as a report parameter names them: the codes of BrdState as one-character keys.
CREATE TABLE States (
    ST_Code VARCHAR(1) NOT NULL PRIMARY KEY,
    ST_Name VARCHAR(40)
);

-- Road categories.
CREATE TABLE WayCtg (
    WC_No   SMALLINT NOT NULL PRIMARY KEY,
    WC_Name VARCHAR(20)
);

-- Road kinds.
CREATE TABLE WayType (
    WT_No   SMALLINT NOT NULL PRIMARY KEY,
    WT_Name VARCHAR(24)
);

-- Building prices per square metre by kind of structure.
CREATE TABLE BldPrice (
    BP_No    SMALLINT NOT NULL PRIMARY KEY,
    BP_Name  VARCHAR(60),
    BP_Value DOUBLE
);

-- States of a load-passage result.
CREATE TABLE PrtState (
    PS_No   SMALLINT NOT NULL PRIMARY KEY,
    PS_Name VARCHAR(30)
);

-- States of a repair-plan evaluation row.
CREATE TABLE RPState (
    RP_No   SMALLINT NOT NULL PRIMARY KEY,
    RP_Name VARCHAR(30)
);
