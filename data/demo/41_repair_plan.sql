-- A repair plan for 2027, the year after the demonstration's current year 2026, over six bridges with wear data,
-- evaluated: the results are those of the program's own run for that year (a test evaluates the plan again and
-- compares every figure), so the year is fixed with them. Its budget is short of what the repairs need, so the
-- sum-up marks bridges.

INSERT INTO RepPlan (RP_No, CreateDate, EditDate, RP_Name, RP_Date, RP_EvalYear, RP_Money, RP_Note)
VALUES (1, '2026-11-20 10:15:00', '2026-11-20 10:40:00', 'Ремонт мостов на будущий год', '2026-11-20', 2027, 300000,
        'Бюджет по заявке дорожного управления');

INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Object, CreateDate, EditDate, Lst_Name, Lst_Note) VALUES
    (101, 3, 1, '2026-11-20 10:15:00', NULL, 'К плану Ремонт мостов на будущий год', NULL);

INSERT INTO BrdLItem (List, Bridge) VALUES
    (101, 1), (101, 2), (101, 3), (101, 4), (101, 5), (101, 6);

INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState, RPP_Money, RPP_Speed, RPP_VolumeOfTraffic, RPP_Damage,
    RPP_ActionNo, RPP_TonnageScore, RPP_AgeScore, RPP_DamageScore, RPP_SpeedScore, RPP_TotalScore) VALUES
    (1, 1, 3, 40268, 89.4, 5649, 23.58, 3, 1, 4, 4, 4, 13),
    (1, 2, 3, 68978, 36, 18199, 82.72, 5, 2, 2, 1, 2, 7),
    (1, 3, 3, 634482, 53.9, 14134, 45.9, 4, 2, 3, 3, 2, 10),
    (1, 4, 3, 107824, 45.3, 17327, 72.68, 5, 2, 2, 2, 2, 8),
    (1, 5, 3, 111080, 93, 13691, 33.85, 4, 1, 3, 3, 4, 11),
    (1, 6, 4, 255285, 67.5, 6650, 61.29, 5, 2, 2, 2, 2, 8);
