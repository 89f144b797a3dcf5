-- Working tables of the calculations, repair plans, wear assessment and user reports.

-- Additional calculation data of a span structure; the key is Bld_No of the span structure.
CREATE TABLE BuildAdd (
    Add_BldNo                 INTEGER PRIMARY KEY,
    CreatorBase               INTEGER,
    CreatorKey                INTEGER,
    CreateDate                TIMESTAMP,
    EditDate                  TIMESTAMP,
    Add_BuildingType          VARCHAR(1),
    Add_CalculationBay        DOUBLE,
    Add_StripeCount           SMALLINT,
    Add_WayCategory           SMALLINT,
    Add_FlangeWidth           DOUBLE,
    Add_RibThicknessUp        DOUBLE,
    Add_RibThicknessDown      DOUBLE,
    Add_RootSlabThickness     DOUBLE,
    Add_ConsoleSlabThickness  DOUBLE,
    Add_UpperRibSwellHeight   DOUBLE,
    Add_UpperRibSwellWidth    DOUBLE,
    Add_BracketThickness      DOUBLE,
    Add_BracketLowrPartHeight DOUBLE,
    Add_BracketFullHeight     DOUBLE,
    Add_Eb                    DOUBLE,
    Add_Rb                    DOUBLE,
    Add_ConcreteUnitWeight    DOUBLE,
    Add_Es                    DOUBLE,
    Add_Rs                    DOUBLE,
    Add_ArmatureUnitWeight    DOUBLE,
    Add_AsphaltUnitWeight     DOUBLE,
    Add_ProtLayerThickness    DOUBLE,
    Add_ProtLayerUnitWeight   DOUBLE,
    Add_WaterIsolThickness    DOUBLE,
    Add_WaterIsolUnitWeight   DOUBLE,
    Add_AlgnLayerThickness    DOUBLE,
    Add_AlgnLayerUnitWeight   DOUBLE,
    Add_RibArmatureAreaLower  DOUBLE,
    Add_RibArmatureFixLower   DOUBLE,
    Add_SlabArmatureAreaUpper DOUBLE,
    Add_SlabArmatureFixUpper  DOUBLE,
    Add_SlabArmatureAreaLower DOUBLE,
    Add_SlabArmatureFixLower  DOUBLE,
    Add_CrossArmatureAreaUppr DOUBLE,
    Add_CrossArmatureFixUpper DOUBLE,
    Add_CrossArmatureAreaLowr DOUBLE,
    Add_CrossArmatureFixLower DOUBLE,
    Add_DiaphArmatureArea     DOUBLE,
    Add_DiaphArmatureFix      DOUBLE,
    Add_A                     DOUBLE,
    Add_Zc                    DOUBLE,
    Add_Jz                    DOUBLE,
    Add_Jk                    DOUBLE,
    Add_Jx                    DOUBLE,
    Add_Jxk                   DOUBLE,
    Add_LimitMoment           DOUBLE,
    Coeffiicients             BLOB,
    FixedData                 BLOB,
    Add_Note                  TEXT,
    Add_BeamWeight            DOUBLE,
    Add_DiaphragmWeight       DOUBLE,
    Add_FootWeightLeft        DOUBLE,
    Add_FootFixationLeft      DOUBLE,
    Add_FootWeightRight       DOUBLE,
    Add_FootFixationRight     DOUBLE
);

-- Load-passage calculations; one row per calculation.
CREATE TABLE PassLoad (
    Pld_No     INTEGER PRIMARY KEY AUTOINCREMENT,
    CreateDate TIMESTAMP,
    EditDate   TIMESTAMP,
    Pld_Name   VARCHAR(50),
    Pld_Date   DATE,
    Pld_Note   VARCHAR(100)
);
CREATE UNIQUE INDEX PldName ON PassLoad (Pld_Name);

-- The heavy vehicle of a calculation; the key is Pld_No of the calculation.
CREATE TABLE Load (
    Load_No             INTEGER PRIMARY KEY,
    CreateDate          TIMESTAMP,
    EditDate            TIMESTAMP,
    Load_Name           VARCHAR(100),
    Load_FullMass       DOUBLE,
    Load_NumberAxes     SMALLINT,
    Load_DistanceOfAxes VARCHAR(100),
    Load_LoadOfAxes     VARCHAR(100),
    Load_WheelsTrack    VARCHAR(100),
    Load_Length         DOUBLE,
    Load_Width          DOUBLE,
    Load_Height         DOUBLE,
    Load_SafetyFactor   DOUBLE,
    Load_DynamicFactor  DOUBLE,
    Load_Text           TEXT,
    Load_Note           TEXT
);

-- Result of a load-passage calculation for one bridge of its list.
CREATE TABLE Protocol (
    Prt_PldNo          INTEGER NOT NULL,
    Prt_Bridge         INTEGER NOT NULL,
    Prt_State          SMALLINT,
    Prt_RiskyPosFactor DOUBLE,
    Prt_AxisPosFactor  DOUBLE,
    PRIMARY KEY (Prt_PldNo, Prt_Bridge)
);
CREATE INDEX PrtBridge ON Protocol (Prt_Bridge);

-- Repair plans; one row per plan.
CREATE TABLE RepPlan (
    RP_No       INTEGER PRIMARY KEY AUTOINCREMENT,
    CreateDate  TIMESTAMP,
    EditDate    TIMESTAMP,
    RP_Name     VARCHAR(50),
    RP_Date     DATE,
    RP_EvalYear SMALLINT,
    RP_Money    DOUBLE,
    RP_Note     VARCHAR(100)
);
CREATE UNIQUE INDEX RPName ON RepPlan (RP_Name);

-- Evaluation of one bridge of a repair plan's list for the planning year.
CREATE TABLE RPlanPrt (
    RPP_RPNo            INTEGER NOT NULL,
    RPP_Bridge          INTEGER NOT NULL,
    RPP_ProtocolState   SMALLINT,
    RPP_Money           DOUBLE,
    RPP_Speed           DOUBLE,
    RPP_VolumeOfTraffic INTEGER,
    RPP_Damage          DOUBLE,
    RPP_ActionNo        SMALLINT,
    RPP_TonnageScore    SMALLINT,
    RPP_AgeScore        SMALLINT,
    RPP_DamageScore     SMALLINT,
    RPP_SpeedScore      SMALLINT,
    RPP_TotalScore      SMALLINT,
    PRIMARY KEY (RPP_RPNo, RPP_Bridge)
);
CREATE INDEX RPPBridge ON RPlanPrt (RPP_Bridge);

-- Wear data of one element of a structure.
CREATE TABLE DmgData (
    DD_Bridge         INTEGER NOT NULL,
    DD_BldSup         SMALLINT NOT NULL,
    DD_Element        SMALLINT NOT NULL,
    DD_SubElement     SMALLINT,
    DD_StartYear      SMALLINT,
    DD_InputYear      SMALLINT,
    DD_InputMethod    SMALLINT,
    DD_InputDamage    DOUBLE,
    DD_Factor         DOUBLE,
    DD_CalcDamage     DOUBLE,
    DD_Uo             DOUBLE,
    DD_To             DOUBLE,
    DD_Lambda         DOUBLE,
    DD_Note           TEXT,
    DD_ChangeOfDamage SMALLINT,
    PRIMARY KEY (DD_Bridge, DD_BldSup, DD_Element)
);

-- Parameters entered for an element in a classification dialog.
CREATE TABLE DmgParam (
    DP_Bridge     INTEGER,
    DP_BldSup     SMALLINT,
    DP_Element    SMALLINT,
    DP_ParamNo    VARCHAR(4),
    DP_ParamValue SMALLINT
);
CREATE INDEX DmgParamElement ON DmgParam (DP_Bridge, DP_BldSup, DP_Element);

-- Numbered extra values of the wear data; the row of bridge -1 holds the database's wear settings.
CREATE TABLE DmgExtra (
    DE_Bridge  INTEGER NOT NULL,
    DE_BldSup  SMALLINT NOT NULL,
    DE_Element SMALLINT NOT NULL,
    DE_ValueNo SMALLINT NOT NULL,
    DE_Value   DOUBLE,
    PRIMARY KEY (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo)
);

-- Lock rows of the structures whose wear data are being edited.
CREATE TABLE DmgLock (
    Bridge INTEGER PRIMARY KEY
);

-- Value last given to each parameter of each user report in this database.
CREATE TABLE ParValue (
    PV_Report        INTEGER NOT NULL,
    PV_ParamName     VARCHAR(25) NOT NULL,
    PV_ValueType     SMALLINT,
    PV_IntegerValue  INTEGER,
    PV_FloatValue    DOUBLE,
    PV_DateTimeValue TIMESTAMP,
    PV_CharValue     VARCHAR(100),
    PRIMARY KEY (PV_Report, PV_ParamName)
);
