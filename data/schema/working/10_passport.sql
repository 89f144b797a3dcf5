-- Passport tables of a working database.

-- Roads.
CREATE TABLE Way (
    Way_No     INTEGER PRIMARY KEY,
    Way_Code   VARCHAR(20),
    Way_Name   VARCHAR(100),
    Way_Note   VARCHAR(200),
    CreateDate TIMESTAMP,
    EditDate   TIMESTAMP
);
CREATE UNIQUE INDEX WayName ON Way (Way_Name);

-- Title data of a bridge; one row per bridge.
CREATE TABLE Bridge (
    Brd_No             INTEGER PRIMARY KEY AUTOINCREMENT,
    Brd_WayNo          INTEGER NOT NULL,
    Brd_Title          VARCHAR(200),
    Brd_Code           VARCHAR(24),
    Brd_MakeFirm       VARCHAR(50),
    Brd_MakeFirmShort  VARCHAR(20),
    Brd_BossPost       VARCHAR(30),
    Brd_BossFamily     VARCHAR(30),
    Brd_MakePost       VARCHAR(30),
    Brd_MakeFamily     VARCHAR(30),
    Brd_MakeDate       DATE,
    Brd_FormAddInfo    VARCHAR(5),
    Brd_FotoPages      VARCHAR(5),
    Brd_SchemePages    VARCHAR(5),
    Brd_AdditionPages  VARCHAR(5),
    Brd_IllustrateNote VARCHAR(5),
    Brd_Note           TEXT,
    CreateDate         TIMESTAMP,
    EditDate           TIMESTAMP,
    CreatorBase        INTEGER,
    CreatorKey         INTEGER
);
CREATE INDEX BrdWayNo ON Bridge (Brd_WayNo);
-- An exported bridge is recognised in the target by its creator stamp.
CREATE INDEX BrdCreator ON Bridge (CreatorBase, CreatorKey);

-- General data of a bridge; one row per bridge.
CREATE TABLE Common (
    Cm_Bridge            INTEGER PRIMARY KEY,
    Cm_Kilometer         DOUBLE,
    Cm_Name              VARCHAR(50),
    Cm_Obstacle          VARCHAR(50),
    Cm_WayCategory       SMALLINT,
    Cm_TraceNum          SMALLINT,
    Cm_TraceNumApproach  SMALLINT,
    Cm_WayType           SMALLINT,
    Cm_MarkPresent       SMALLINT,
    Cm_Region            INTEGER,
    Cm_NearestPoint      VARCHAR(30),
    Cm_PointDistance     DOUBLE,
    Cm_MirrorWidth       DOUBLE,
    Cm_StreamHeight      DOUBLE,
    Cm_StreamSpeed       DOUBLE,
    Cm_OtherParameters   TEXT,
    Cm_DirectionStream   SMALLINT,
    Cm_UnderBridgeSize   DOUBLE,
    Cm_BridgeLength      DOUBLE,
    Cm_Opening           DOUBLE,
    Cm_HeightSize        VARCHAR(20),
    Cm_Width_B           DOUBLE,
    Cm_Width_T1          DOUBLE,
    Cm_Width_C1          DOUBLE,
    Cm_Width_G           DOUBLE,
    Cm_Width_C           DOUBLE,
    Cm_Width_G2          DOUBLE,
    Cm_Width_C2          DOUBLE,
    Cm_Width_T2          DOUBLE,
    Cm_BuildingYear      SMALLINT,
    Cm_ModernizationYear VARCHAR(40),
    Cm_RepairYear        VARCHAR(40),
    Cm_ProjectLoads      SMALLINT,
    Cm_BrdMaterial       SMALLINT,
    Cm_BridgeCircuit     VARCHAR(80),
    Cm_Singularityes     TEXT,
    Cm_Lmax              DOUBLE,
    Cm_AngleOfWry        DOUBLE,
    Cm_AlongGrade        VARCHAR(20),
    Cm_CoveringPavement  SMALLINT,
    Cm_CrossGrade        VARCHAR(20),
    Cm_WaterBranch       VARCHAR(160),
    Cm_DeformationSeam   VARCHAR(200),
    Cm_ProtectOnBridge   VARCHAR(100),
    Cm_ProtectBrdHeight  DOUBLE,
    Cm_ProtectOnApproach VARCHAR(100),
    Cm_ProtectAppHeight  DOUBLE,
    Cm_Railing           VARCHAR(60),
    Cm_RailingHeight     DOUBLE,
    Cm_FootPath          VARCHAR(80),
    Cm_ApproachWdBefore  DOUBLE,
    Cm_ApproachWdOver    DOUBLE,
    Cm_GradeBefore       VARCHAR(5),
    Cm_GradeOver         VARCHAR(5),
    Cm_MoundHeightBefore VARCHAR(30),
    Cm_MoundHeightOver   VARCHAR(30),
    Cm_RegulatorStruct   VARCHAR(70),
    Cm_Fortification     VARCHAR(50),
    Cm_CrossSlabPresence SMALLINT,
    Cm_ProjectOffice     VARCHAR(100),
    Cm_BuildingOffice    VARCHAR(100),
    Cm_Owner             INTEGER,
    Cm_RoadSign          TEXT,
    Cm_RoadSign2         TEXT,
    Cm_RepairData        TEXT,
    Cm_Communication     TEXT,
    Cm_InspectionDate    DATE,
    Cm_PrevInspectDates  VARCHAR(80),
    Cm_Note              TEXT,
    CreateDate           TIMESTAMP,
    EditDate             TIMESTAMP,
    Cm_CrossSlabLength   DOUBLE,
    Cm_Develop           TEXT,
    CreatorBase          INTEGER,
    CreatorKey           INTEGER
);
CREATE INDEX CmRegion ON Common (Cm_Region);
CREATE INDEX CmOwner ON Common (Cm_Owner);

-- Span structures of a bridge; one row per type of span structure.
CREATE TABLE Building (
    Bld_No                    INTEGER PRIMARY KEY AUTOINCREMENT,
    Bld_Bridge                INTEGER,
    Bld_NumsBuildings         VARCHAR(30),
    Bld_StaticSystem          VARCHAR(100),
    Bld_SupportConstrMainType VARCHAR(90),
    Bld_CoveringPavementType  VARCHAR(110),
    Bld_MainPartMaterial      SMALLINT,
    Bld_BuildingCircuit       VARCHAR(60),
    Bld_Lmax                  DOUBLE,
    Bld_Width_B               DOUBLE,
    Bld_Width_T1              DOUBLE,
    Bld_Width_C1              DOUBLE,
    Bld_Width_G               DOUBLE,
    Bld_Width_C               DOUBLE,
    Bld_Width_G2              DOUBLE,
    Bld_Width_C2              DOUBLE,
    Bld_Width_T2              DOUBLE,
    Bld_MakeYear              SMALLINT,
    Bld_ProjectLoads          SMALLINT,
    Bld_TypicalProjectNumber  VARCHAR(80),
    Bld_MobileSupportParts    VARCHAR(80),
    Bld_FixedSupportParts     VARCHAR(80),
    Bld_CrossUnionMethod      SMALLINT,
    Bld_DeformationSeam       VARCHAR(100),
    Bld_CrossScheme           VARCHAR(80),
    Bld_PavementSlabThickness DOUBLE,
    Bld_PavmClothesThickness  DOUBLE,
    Bld_AddLayerThickness     DOUBLE,
    Bld_PavementMaterial      SMALLINT,
    Bld_MainBeamCount         SMALLINT,
    Bld_MainBeamHeightSpan    DOUBLE,
    Bld_MainBeamHeightSupport DOUBLE,
    Bld_EdgeThickness         DOUBLE,
    Bld_CrossBeamCount        SMALLINT,
    Bld_CrossBeamType         VARCHAR(40),
    Bld_CrossBeamHeight       DOUBLE,
    Bld_CrossBeamThickness    DOUBLE,
    Bld_CrossBeamMaterial     SMALLINT,
    Bld_AlongBeamCount        SMALLINT,
    Bld_AddLinearLoad         VARCHAR(200),
    Bld_Note                  TEXT,
    CreateDate                TIMESTAMP,
    EditDate                  TIMESTAMP,
    -- 2: no additional calculation data yet.
    Bld_AddInfo               SMALLINT DEFAULT 2,
    Bld_JointType             VARCHAR(40),
    Bld_PavSlabMaterial       SMALLINT,
    Bld_AddLayerPower         DOUBLE,
    Bld_AlongBeamType         VARCHAR(40),
    Bld_AlongBeamHeight       DOUBLE,
    Bld_AlongBeamMaterial     SMALLINT,
    CreatorBase               INTEGER,
    CreatorKey                INTEGER,
    DoubleMasterNo            INTEGER
);
CREATE INDEX BldBridge ON Building (Bld_Bridge);

-- Supports of a bridge; one row per type of supports.
CREATE TABLE Support (
    Sup_No                   INTEGER PRIMARY KEY AUTOINCREMENT,
    Sup_Bridge               INTEGER,
    Sup_NumsSupports         VARCHAR(30),
    Sup_SupportType          VARCHAR(80),
    Sup_Material             SMALLINT,
    Sup_BasisType            VARCHAR(90),
    Sup_SupportsHeights      VARCHAR(60),
    Sup_BasisDepth           VARCHAR(40),
    Sup_TypicalProjectNumber VARCHAR(50),
    Sup_MassivePartSizes     VARCHAR(50),
    Sup_PostCount            VARCHAR(8),
    Sup_SupportScheme        VARCHAR(100),
    Sup_PostSection          VARCHAR(12),
    Sup_BeamWidth            DOUBLE,
    Sup_BeamHeight           DOUBLE,
    Sup_BeamLength           DOUBLE,
    Sup_Note                 TEXT,
    EditDate                 TIMESTAMP,
    CreateDate               TIMESTAMP,
    CreatorBase              INTEGER,
    CreatorKey               INTEGER
);
CREATE INDEX SupBridge ON Support (Sup_Bridge);

-- Documents kept on a bridge.
CREATE TABLE Document (
    Doc_No        INTEGER PRIMARY KEY AUTOINCREMENT,
    Doc_Bridge    INTEGER,
    Doc_Title     VARCHAR(200),
    Doc_Producer  VARCHAR(100),
    Doc_KeepPlace VARCHAR(100),
    EditDate      TIMESTAMP,
    CreateDate    TIMESTAMP,
    CreatorBase   INTEGER,
    CreatorKey    INTEGER
);
CREATE INDEX DocBridge ON Document (Doc_Bridge);

-- Defects found on a bridge.
CREATE TABLE Defect (
    Def_No               INTEGER PRIMARY KEY AUTOINCREMENT,
    Def_BrdNo            INTEGER,
    Def_Code             VARCHAR(10),
    Def_BuildingsNumbers VARCHAR(40),
    Def_SupportsNumbers  VARCHAR(40),
    Def_Element          VARCHAR(80),
    Def_Localization     VARCHAR(160),
    Def_Material         SMALLINT,
    Def_Description      VARCHAR(200),
    Def_CategSafety      VARCHAR(1),
    Def_CategTimeFailure VARCHAR(1),
    Def_Comment          VARCHAR(40),
    EditDate             TIMESTAMP,
    CreateDate           TIMESTAMP,
    CreatorBase          INTEGER,
    CreatorKey           INTEGER,
    DoubleMasterNo       INTEGER
);
CREATE INDEX DefBrdNo ON Defect (Def_BrdNo);

-- Parameters of a defect.
CREATE TABLE DefParam (
    DefPar_No     INTEGER PRIMARY KEY AUTOINCREMENT,
    DefPar_Defect INTEGER NOT NULL,
    DefPar_Param  VARCHAR(1),
    DefPar_Dim    VARCHAR(3),
    DefPar_Value  VARCHAR(5),
    CreatorBase   INTEGER,
    CreatorKey    INTEGER
);
CREATE INDEX DefParDefect ON DefParam (DefPar_Defect);

-- State of a bridge; one row per bridge.
CREATE TABLE State (
    St_Bridge                 INTEGER PRIMARY KEY,
    St_Estimation             VARCHAR(1),
    St_TonnageStreamCommon    DOUBLE,
    St_TonnageStreamAxial     DOUBLE,
    St_TonnageSingleCommon    DOUBLE,
    St_Kg                     DOUBLE,
    St_Ks                     DOUBLE,
    St_Kp                     DOUBLE,
    St_Ksa                    DOUBLE,
    St_ReasonLowerTonnage     TEXT,
    St_AdditionInspectionWant VARCHAR(60),
    St_ComputerInputDate      DATE,
    St_Answerable             VARCHAR(60),
    St_MoreData               TEXT,
    EditDate                  TIMESTAMP,
    CreateDate                TIMESTAMP,
    St_Safety                 VARCHAR(1),
    St_Longevity              VARCHAR(1),
    St_MaxCategSafety         VARCHAR(1),
    St_MaxCategLongevity      VARCHAR(1),
    St_MaxSpeed               DOUBLE,
    St_Advice                 TEXT,
    St_Damage                 DOUBLE,
    St_ActionNo               SMALLINT,
    St_TonnageSingleAxial     DOUBLE,
    St_CurTrafficDaily        INTEGER,
    St_CurTrafficHourly       INTEGER,
    St_AllowedSpeed           DOUBLE,
    St_RequiredGabarit        DOUBLE,
    St_PavDamage              DOUBLE,
    St_PavActNo               SMALLINT,
    St_CurBrdState            SMALLINT,
    St_InpTrafficDaily        INTEGER,
    St_InpTrafficHourly       INTEGER,
    St_InpTrafficYear         SMALLINT,
    St_InpTrafficYearlyAdd    DOUBLE,
    St_InpMaxDiffGradient     DOUBLE,
    St_Note                   TEXT,
    St_PriceNo                SMALLINT,
    CreatorBase               INTEGER,
    CreatorKey                INTEGER
);

-- Objects of a bridge: picture files ("G") and embedded documents ("O").
CREATE TABLE BrdObj (
    Obj_No            INTEGER PRIMARY KEY AUTOINCREMENT,
    Obj_Bridge        INTEGER NOT NULL,
    Obj_PictureNumber SMALLINT,
    Obj_Name          VARCHAR(250),
    Obj_Text          TEXT,
    Obj_Note          TEXT,
    Obj_ControlData   DATE,
    Obj_TypeID        VARCHAR(1) NOT NULL,
    Obj_Type          VARCHAR(50),
    Obj_Disk          VARCHAR(50),
    Obj_Source        VARCHAR(128),
    CreateDate        TIMESTAMP,
    EditDate          TIMESTAMP,
    CreatorBase       INTEGER,
    CreatorKey        INTEGER,
    DoubleMasterNo    INTEGER
);
CREATE INDEX ObjBridge ON BrdObj (Obj_Bridge);

-- Stored data of an embedded object; keyed by its object number.
CREATE TABLE BrdOle (
    Ole_No      INTEGER PRIMARY KEY,
    Ole_Data    BLOB,
    CreatorBase INTEGER,
    CreatorKey  INTEGER
);

-- Regions.
CREATE TABLE Region (
    Reg_No     INTEGER PRIMARY KEY,
    CreateDate TIMESTAMP,
    EditDate   TIMESTAMP,
    Reg_Name   VARCHAR(50),
    Reg_Center VARCHAR(40)
);
CREATE UNIQUE INDEX RegName ON Region (Reg_Name);

-- Operating organisations.
CREATE TABLE Owner (
    Own_No      INTEGER PRIMARY KEY,
    Own_Name    VARCHAR(50),
    Own_Address VARCHAR(40),
    Own_Phone   VARCHAR(20),
    CreateDate  TIMESTAMP,
    EditDate    TIMESTAMP
);
CREATE UNIQUE INDEX OwnName ON Owner (Own_Name);

-- Saved queries by form; each page's conditions are a binary record, hence BLOB.
CREATE TABLE BrdQry (
    Qry_No       INTEGER PRIMARY KEY AUTOINCREMENT,
    CreateDate   TIMESTAMP,
    EditDate     TIMESTAMP,
    Name         VARCHAR(50),
    Note         VARCHAR(100),
    Qry_Title    BLOB,
    Qry_Common   BLOB,
    Qry_Building BLOB,
    Qry_Support  BLOB,
    Qry_Doc      BLOB,
    Qry_Defect   BLOB,
    Qry_State    BLOB,
    Qry_Object   BLOB,
    Qry_Damage   BLOB
);
CREATE UNIQUE INDEX QryName ON BrdQry (Name);

-- Bridge lists; a list owned by a query, calculation or plan names its owner.
CREATE TABLE BrdList (
    Lst_No         INTEGER PRIMARY KEY AUTOINCREMENT,
    Lst_ObjectType INTEGER,
    Lst_Object     INTEGER,
    CreateDate     TIMESTAMP,
    EditDate       TIMESTAMP,
    Lst_Name       VARCHAR(60),
    Lst_Note       VARCHAR(100)
);
CREATE UNIQUE INDEX LstName ON BrdList (Lst_Name);
CREATE INDEX LstObject ON BrdList (Lst_ObjectType, Lst_Object);

-- Members of a bridge list; the key keeps a bridge in a list once.
CREATE TABLE BrdLItem (
    List   INTEGER NOT NULL,
    Bridge INTEGER NOT NULL,
    PRIMARY KEY (List, Bridge)
);
CREATE INDEX LItemBridge ON BrdLItem (Bridge);

-- Built-in rows: the empty region and organisation, and list 0 of all bridges.
INSERT INTO Region (Reg_No, Reg_Name) VALUES (0, 'Не указан');
INSERT INTO Owner (Own_No, Own_Name) VALUES (0, 'Не указана');
INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Object, Lst_Name) VALUES (0, -1, NULL, 'Все мосты');
