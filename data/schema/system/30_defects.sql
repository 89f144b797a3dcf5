-- The defect classifier and the parameters of its descriptions.

-- Sections, elements, defect types and descriptions, linked upwards by Sect_Owner.
CREATE TABLE "$Section" (
    Sect_Code  VARCHAR(10) NOT NULL PRIMARY KEY,
    Sect_Name  VARCHAR(100),
    Sect_Owner VARCHAR(10),
    Sect_level VARCHAR(2),
    Sect_Type  VARCHAR(1),
    Sect_Par1  VARCHAR(1),
    Sect_Par2  VARCHAR(1),
    Sect_Par3  VARCHAR(1),
    Sect_Dim1  VARCHAR(3),
    Sect_Dim2  VARCHAR(3),
    Sect_Dim3  VARCHAR(3)
);
CREATE INDEX SectOwner ON "$Section" (Sect_Owner);

-- Defect parameters by letter.
CREATE TABLE "$Param" (
    Par_ID    VARCHAR(1) NOT NULL PRIMARY KEY,
    Par_Title VARCHAR(170)
);

-- Allowed dimensions of each parameter.
CREATE TABLE "$ParmDim" (
    ParDim_Param VARCHAR(1) NOT NULL,
    ParDim_Dim   VARCHAR(3) NOT NULL,
    PRIMARY KEY (ParDim_Param, ParDim_Dim)
);
