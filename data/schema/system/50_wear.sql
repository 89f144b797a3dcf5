-- Wear elements, their norms, input methods, dialogs and recommendations.

-- The wear element tree: elements and their characteristics, linked upwards by Owner.
CREATE TABLE "$DmgElem" (
    ID             SMALLINT NOT NULL PRIMARY KEY,
    Owner          SMALLINT,
    InputMethod    SMALLINT,
    Name           VARCHAR(50),
    DmgFile        VARCHAR(8),
    DmgForm        SMALLINT,
    Recommendation SMALLINT,
    DmgClass       SMALLINT,
    DmgFactor      DOUBLE
);
CREATE INDEX DmgElemOwner ON "$DmgElem" (Owner);

-- Wear input methods.
CREATE TABLE "$DmgInp" (
    DI_No   SMALLINT NOT NULL PRIMARY KEY,
    DI_Name VARCHAR(24)
);

-- Wear norms of an element, for every road category class or one row per class; rows of an element stay together.
CREATE TABLE "$DmgNorm" (
    Elem        SMALLINT NOT NULL,
    WayCategory SMALLINT,
    U1          DOUBLE,
    U2          DOUBLE,
    U3          DOUBLE,
    L           DOUBLE,
    "To"        SMALLINT
);
CREATE INDEX DmgNormElem ON "$DmgNorm" (Elem, WayCategory);

-- Recommendation texts by group and wear zone.
CREATE TABLE "$DmgRcmm" (
    DR_No             SMALLINT NOT NULL,
    DR_Zone           SMALLINT NOT NULL,
    DR_Recommendation VARCHAR(255),
    PRIMARY KEY (DR_No, DR_Zone)
);

-- Classification dialogs by number.
CREATE TABLE "$DmgForm" (
    DF_No   SMALLINT NOT NULL PRIMARY KEY,
    DF_Name VARCHAR(22)
);

-- Code ranges of the characteristics of an element.
CREATE TABLE "$DmgDesc" (
    ElemMin SMALLINT,
    ElemMax SMALLINT
);
CREATE INDEX DmgDescMin ON "$DmgDesc" (ElemMin);

-- Span structure types offered for a support.
CREATE TABLE "$DmgBlds" (
    DmgBld_Type SMALLINT NOT NULL PRIMARY KEY,
    DmgBld_Name VARCHAR(50)
);
