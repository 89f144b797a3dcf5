-- Field descriptions of the load-passage calculations: the record dialog of a calculation and the editor of its
-- heavy vehicle. Help context of a line: 20000 + table number * 100 + line order.
-- The vehicle's checks put the editor on a line by its position (from 0): the axle loads are line 5, the
-- distances between the axles line 6 and the wheel tracks line 7, so the order of the lines of Load is part of
-- the form's contract. Fld_LookID 77777: a line the program fills.

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (64, 'PassLoad'),
    (65, 'Load');

-- 64 PassLoad
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (64, 1, 'Pld_Name', '1', 'Наименование расчета', 0, 'ALPHA 50', 1, 0, 0, 0, 26401, NULL, NULL),
    (64, 2, 'Pld_Date', '2', 'Дата проведения расчета', -2, 'DATE 4', 1, 0, 0, 0, 26402, NULL, NULL),
    (64, 3, 'Pld_Note', '3', 'Примечание', 0, 'ALPHA 100', 1, 0, 0, 0, 26403, NULL, NULL);

-- 65 Load
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (65, 1, 'Load_Name', '1', 'Наименование нагрузки', 0, 'ALPHA 100', 1, 0, 0, 0, 26501, NULL, NULL),
    (65, 2, 'Load_FullMass', '2', 'Полная масса, т (авт)', 77777, 'NUMBER 8', 1, 0, 0, 0, 26502, NULL, NULL),
    (65, 3, 'Load_NumberAxes', '3', 'Количество осей (авт)', 77777, 'SHORT 2', 1, 0, 0, 0, 26503, NULL, NULL),
    (65, 4, 'Load_SafetyFactor', '4', 'Коэффициент надежности', 0, 'NUMBER 8', 1, 0, 0, 10, 26504, NULL, '1'),
    (65, 5, 'Load_DynamicFactor', '5', 'Динамический коэффициент', 0, 'NUMBER 8', 1, 0, 0, 10, 26505, NULL, '1'),
    (65, 6, 'Load_LoadOfAxes', '6', 'Нагрузки на оси, т', 0, 'ALPHA 100', 1, 0, 0, 0, 26506, NULL, NULL),
    (65, 7, 'Load_DistanceOfAxes', '7', 'Расстояния между осями, м', 0, 'ALPHA 100', 1, 0, 0, 0, 26507, NULL, NULL),
    (65, 8, 'Load_WheelsTrack', '8', 'Колея колес, м', 0, 'ALPHA 100', 1, 0, 0, 0, 26508, NULL, NULL),
    (65, 9, 'Load_Length', '9', 'Длина, м', 0, 'NUMBER 8', 1, 0, 0, 100, 26509, NULL, NULL),
    (65, 10, 'Load_Width', '10', 'Ширина, м', 0, 'NUMBER 8', 1, 0, 0, 20, 26510, NULL, NULL),
    (65, 11, 'Load_Height', '11', 'Высота, м', 0, 'NUMBER 8', 1, 0, 0, 20, 26511, NULL, NULL),
    (65, 12, 'Load_Text', '12', 'Описание нагрузки', 0, 'MEMO 120', 1, 0, 0, 0, 26512, NULL, NULL),
    (65, 13, 'Load_Note', '13', 'Примечание', 0, 'MEMO 120', 1, 0, 0, 0, 26513, NULL, NULL);
