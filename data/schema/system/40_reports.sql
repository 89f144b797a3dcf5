-- User report definitions.

-- One row per report: its SQL and the stored lists of its result columns and fields.
CREATE TABLE Report (
    Rpt_No               INTEGER PRIMARY KEY,
    CreateDate           TIMESTAMP,
    EditDate             TIMESTAMP,
    Rpt_Name             VARCHAR(50),
    Rpt_Note             VARCHAR(100),
    Rpt_IncludeRecNo     SMALLINT,
    Rpt_IncludeFooter    SMALLINT,
    Rpt_ChangeOrder      SMALLINT,
    Rpt_AutoFitColWidths SMALLINT,
    Rpt_Description      TEXT,
    Rpt_SQL              TEXT,
    Rpt_Columns          BLOB,
    Rpt_Fields           BLOB
);
CREATE UNIQUE INDEX RptName ON Report (Rpt_Name);

-- The parameters of each report.
CREATE TABLE RptParam (
    RP_Report       INTEGER NOT NULL,
    RP_ParamName    VARCHAR(25) NOT NULL,
    RP_ParamCaption VARCHAR(100),
    RP_ParamType    SMALLINT,
    PRIMARY KEY (RP_Report, RP_ParamName)
);

-- Kinds of column total offered for a result column.
CREATE TABLE "$Footer" (
    FooterNo   SMALLINT NOT NULL PRIMARY KEY,
    FooterName VARCHAR(40)
);

-- Parameter types offered to the user.
CREATE TABLE "$ParType" (
    TypeNo   SMALLINT NOT NULL PRIMARY KEY,
    TypeName VARCHAR(40)
);
