-- A repair plan for the year after the current one over six bridges with wear data, evaluated; its budget is
-- short of what the repairs need, so the sum-up has bridges to mark.

INSERT INTO RepPlan (RP_No, CreateDate, EditDate, RP_Name, RP_Date, RP_EvalYear, RP_Money, RP_Note)
SELECT 1, '2026-11-20 10:15:00', '2026-11-20 10:40:00', 'Ремонт мостов на будущий год', '2026-11-20',
       CAST(strftime('%Y', 'now') AS INTEGER) + 1, 30000, 'Бюджет по заявке дорожного управления';

INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Object, CreateDate, EditDate, Lst_Name, Lst_Note) VALUES
    (101, 3, 1, '2026-11-20 10:15:00', NULL, 'К плану Ремонт мостов на будущий год', NULL);

INSERT INTO BrdLItem (List, Bridge) VALUES
    (101, 1), (101, 2), (101, 3), (101, 4), (101, 5), (101, 6);

INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState, RPP_Money, RPP_Speed, RPP_VolumeOfTraffic, RPP_Damage,
    RPP_ActionNo, RPP_TonnageScore, RPP_AgeScore, RPP_DamageScore, RPP_SpeedScore, RPP_TotalScore) VALUES
    (1, 1, 3, 6120, 60, 5400, 14.8, 3, 2, 5, 4, 1, 12),
    (1, 2, 3, 11850, 40, 3900, 31.2, 4, 9, 8, 7, 3, 27),
    (1, 3, 3, 9340, 50, 2600, 27.5, 4, 8, 7, 6, 2, 23),
    (1, 4, 3, 7810, 50, 4100, 22.1, 3, 7, 6, 5, 2, 20),
    (1, 5, 3, 4630, 70, 6200, 9.6, 3, 2, 4, 3, 1, 10),
    (1, 6, 4, 15270, 30, 2100, 41.7, 4, 9, 9, 8, 4, 30);
