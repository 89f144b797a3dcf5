-- Two load-passage calculations of the demonstration database over bridges whose span structures have their
-- additional data (one bridge without, which has no data to calculate): a heavy four-axle tractor, calculated,
-- and a lighter three-axle lorry, not yet calculated. The results of the first are what its calculation gives
-- (checked by test_loadcalc_passage). Each has its owned bridge list (kind 2) and its vehicle.

INSERT INTO PassLoad (Pld_No, CreateDate, EditDate, Pld_Name, Pld_Date, Pld_Note) VALUES
    (1, '2025-11-18 09:30:00', '2025-11-20 15:10:00', 'Тягач с прицепом 54 т', '2025-11-20',
        'Перевозка трансформатора'),
    (2, '2026-03-02 10:05:00', NULL, 'Автомобиль 30 т', '2026-03-02', NULL);

INSERT INTO Load (Load_No, CreateDate, EditDate, Load_Name, Load_FullMass, Load_NumberAxes, Load_DistanceOfAxes,
    Load_LoadOfAxes, Load_WheelsTrack, Load_Length, Load_Width, Load_Height, Load_SafetyFactor, Load_DynamicFactor,
    Load_Text, Load_Note) VALUES
    (1, '2025-11-18 09:30:00', '2025-11-20 15:05:00', 'Седельный тягач с низкорамным прицепом', 54, 4,
        '3.6+1.4+1.4', '12+14+14+14', '2.1+2.1+2.1+2.1', 6.4, 2.5, 3.8, 1.1, 1.3,
        'Четырехосный автопоезд', NULL),
    (2, '2026-03-02 10:05:00', NULL, 'Грузовой автомобиль', 30, 3, '3.2+1.3', '6+12+12', '1.9+1.9+1.9', 4.5, 2.5,
        3.2, 1.1, 1.3, NULL, NULL);

INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Object, CreateDate, EditDate, Lst_Name, Lst_Note) VALUES
    (5, 2, 1, '2025-11-18 09:30:00', NULL, 'К расчету Тягач с прицепом 54 т', NULL),
    (6, 2, 2, '2026-03-02 10:05:00', NULL, 'К расчету Автомобиль 30 т', NULL);

INSERT INTO BrdLItem (List, Bridge) VALUES
    (5, 1), (5, 3), (5, 5), (5, 6), (5, 12), (5, 13), (5, 28),
    (6, 1), (6, 5), (6, 6), (6, 12), (6, 28);

INSERT INTO Protocol (Prt_PldNo, Prt_Bridge, Prt_State, Prt_RiskyPosFactor, Prt_AxisPosFactor) VALUES
    (1, 1, 7, 0.92, 0.92), (1, 3, 5, NULL, NULL), (1, 5, 6, 0.953, 0.932), (1, 6, 2, 1.118, 0.996),
    (1, 12, 7, 0.871, 0.827), (1, 13, 7, 0.936, 0.936), (1, 28, 6, 0.979, 0.93),
    (2, 1, 1, NULL, NULL), (2, 5, 1, NULL, NULL), (2, 6, 1, NULL, NULL), (2, 12, 1, NULL, NULL),
    (2, 28, 1, NULL, NULL);
