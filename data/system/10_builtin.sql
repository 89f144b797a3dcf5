-- Rows the program relies on: the unset code -1 of every dictionary, yes and no, and the state names.

INSERT INTO YesOrNo (YN_No, YN_Name) VALUES (-1, NULL), (1, 'Да'), (2, 'Нет');

INSERT INTO Powers (Pwr_No, Pwr_Name) VALUES (-1, NULL);
INSERT INTO Material (Mt_No, Mt_Name) VALUES (-1, NULL);
INSERT INTO CoverMat (CM_No, CM_Name) VALUES (-1, NULL);
INSERT INTO Stream (DS_No, DS_Name) VALUES (-1, NULL);
INSERT INTO UnionMtd (UM_No, UM_Name) VALUES (-1, NULL);
INSERT INTO IsOrNot (IN_No, IN_Name) VALUES (-1, NULL);
INSERT INTO BrdMater (BM_No, BM_Name) VALUES (-1, NULL);
INSERT INTO Actions (Ac_No, Ac_Name) VALUES (-1, NULL);
INSERT INTO PvAction (PA_No, PA_Name) VALUES (-1, NULL);
INSERT INTO BrdState (BS_No, BS_Name) VALUES (-1, NULL);
INSERT INTO WayCtg (WC_No, WC_Name) VALUES (-1, NULL);
INSERT INTO WayType (WT_No, WT_Name) VALUES (-1, NULL);
INSERT INTO BldPrice (BP_No, BP_Name, BP_Value) VALUES (-1, NULL, NULL);

INSERT INTO PrtState (PS_No, PS_Name) VALUES
    (1, 'расчет не выполнен'),
    (2, 'проезд запрещен'),
    (3, 'проезд запрещен (B)'),
    (4, 'проезд запрещен (H)'),
    (5, 'нет исходных данных'),
    (6, 'только по оси'),
    (7, 'проезд разрешен');

INSERT INTO RPState (RP_No, RP_Name) VALUES
    (1, 'расчет не выполнен'),
    (2, 'нет данных об износе'),
    (3, 'приоритет вычислен'),
    (4, 'необходим ремонт'),
    (5, 'ремонт не требуется');
