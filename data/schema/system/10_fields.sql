-- Field descriptions of the input forms and the standard values offered for their lines.

-- The described tables, by number.
CREATE TABLE "$TABLES" (
    TableNo   SMALLINT NOT NULL PRIMARY KEY,
    TableName VARCHAR(8)
);
CREATE UNIQUE INDEX TablesName ON "$TABLES" (TableName);

-- One description per line of an input form, in Fld_Order within its table.
CREATE TABLE "$FIELDS" (
    Fld_TableNo      SMALLINT NOT NULL,
    Fld_Order        DOUBLE NOT NULL,
    Fld_Name         VARCHAR(25),
    Fld_Number       VARCHAR(3),
    Fld_Title        VARCHAR(80),
    Fld_LookID       INTEGER,
    Fld_Type         VARCHAR(20),
    Fld_IsPrint      SMALLINT,
    Fld_IsFillAlways SMALLINT,
    Fld_MinValue     DOUBLE,
    Fld_MaxValue     DOUBLE,
    Fld_HelpContext  INTEGER,
    Fld_ValidChars   BLOB,
    Fld_DefaultValue TEXT,
    Fld_HelpText     TEXT,
    PRIMARY KEY (Fld_TableNo, Fld_Order)
);

-- Groups of standard values; groups and runs of items pair by position in Group_No order.
CREATE TABLE "$GrpItem" (
    Group_No      INTEGER,
    Group_Name    VARCHAR(40),
    Group_MaxSize SMALLINT
);
CREATE UNIQUE INDEX GroupNo ON "$GrpItem" (Group_No);

-- Standard texts of the groups, in Item_Code order within a group.
CREATE TABLE "$FldItem" (
    Item_GroupNo INTEGER,
    Item_Code    DOUBLE,
    Item_Text    VARCHAR(110)
);
CREATE INDEX ItemGroup ON "$FldItem" (Item_GroupNo, Item_Code);
