-- Field descriptions of the one-record dialogs of the wear data: a span (DmgBuild), a support (DmgSup) and the
-- regulation factors (RglFactr). Help context of a line: 20000 + table number * 100 + line order. Fld_LookID 9002
-- is the characteristic (type) dialog, 9003 the allowed input methods, -1 the editor's own lookup list; the share
-- and factor lines are read-only fields of their dialogs.

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (61, 'DmgBuild'),
    (62, 'DmgSup'),
    (63, 'RglFactr');

-- 61 DmgBuild (Данные пролетного строения)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (61, 1, 'DmgBldNo', '1', 'Номер пролетного строения', 0, 'SHORT 2', 1, 0, 1, 999, 26101, NULL, NULL),
    (61, 2, 'DmgBldType', '2', 'Тип пролетного строения', 9002, 'Вычислимое поле', 1, 0, 0, 0, 26102, NULL, NULL),
    (61, 3, 'DmgBldLength', '3', 'Длина пролета, м', 0, 'NUMBER 8', 1, 0, 0, 1000, 26103, NULL, NULL),
    (61, 4, 'DmgBeamHeight', '4', 'Высота балок пролетного строения, м', 0, 'NUMBER 8', 1, 0, 0, 100, 26104, NULL, NULL),
    (61, 5, 'DmgSlabWidth', '5', 'Ширина плиты, м', 0, 'NUMBER 8', 1, 0, 0, 100, 26105, NULL, NULL),
    (61, 6, 'DmgSlabConsolesWidth', '6', 'Ширина консолей плиты, м', 0, 'NUMBER 8', 1, 0, 0, 100, 26106, NULL, NULL),
    (61, 7, 'DmgBldInputMethod', '7', 'Способ ввода износа', 9003, 'Вычислимое поле', 1, 0, 0, 0, 26107, NULL, NULL);

-- 62 DmgSup (Данные опоры)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (62, 1, 'DmgSupNo', '1', 'Номер опоры', 0, 'SHORT 2', 1, 0, 1, 999, 26201, NULL, NULL),
    (62, 2, 'DmgSupType', '2', 'Тип опоры', 9002, 'Вычислимое поле', 1, 0, 0, 0, 26202, NULL, NULL),
    (62, 3, 'DmgSupExtra', '3', 'Высота опоры, м', 0, 'NUMBER 8', 1, 0, 0, 1000, 26203, NULL, NULL),
    (62, 4, 'DmgSupPriceFactor', '4', 'Коэффициент стоимости опоры', 0, 'NUMBER 8', 1, 0, 0, 1000, 26204, NULL, NULL),
    (62, 5, 'DmgSupInputMethod', '5', 'Способ ввода износа', 9003, 'Вычислимое поле', 1, 0, 0, 0, 26205, NULL, NULL),
    (62, 6, 'BuildingsType', '6', 'Тип опирающихся пролетных строений', -1, 'Вычислимое поле', 1, 0, 0, 0, 26206, NULL, NULL),
    (62, 7, 'PedestalsNeed', '7', 'Наличие подферменников', -1, 'Вычислимое поле', 1, 0, 0, 0, 26207, NULL, NULL),
    (62, 8, 'CrossBarFactor', '8', 'Доля ригеля в стоимости опоры', 0, 'NUMBER 8', 1, 0, 0, 1, 26208, NULL, NULL),
    (62, 9, 'ClosetWallsFactor', '9', 'Доля шкафной стенки в стоимости опоры', 0, 'NUMBER 8', 1, 0, 0, 1, 26209, NULL, NULL),
    (62, 10, 'LeantoesFactor', '10', 'Доля открылков в стоимости опоры', 0, 'NUMBER 8', 1, 0, 0, 1, 26210, NULL, NULL),
    (62, 11, 'PedestalsFactor', '11', 'Доля подферменников в стоимости опоры', 0, 'NUMBER 8', 1, 0, 0, 1, 26211, NULL, NULL);

-- 63 RglFactr (Коэффициенты значимости элементов регуляционных сооружений)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (63, 1, 'ConeBaseLength', '1', 'Длина основания конусов, м', 0, 'NUMBER 8', 1, 0, 0, 10000, 26301, NULL, NULL),
    (63, 2, 'DamBaseLength', '2', 'Длина основания струенаправляющих дамб, м', 0, 'NUMBER 8', 1, 0, 0, 10000, 26302, NULL, NULL),
    (63, 3, 'ConeFactor', '3', 'Коэффициент значимости конусов', 0, 'NUMBER 8', 1, 0, 0, 0, 26303, NULL, NULL),
    (63, 4, 'DamFactor', '4', 'Коэффициент значимости дамб', 0, 'NUMBER 8', 1, 0, 0, 0, 26304, NULL, NULL),
    (63, 5, 'FortificationFactor', '5', 'Коэффициент значимости укрепления откосов', 0, 'NUMBER 8', 1, 0, 0, 0, 26305, NULL, NULL),
    (63, 6, 'ApronFactor', '6', 'Коэффициент значимости рисбермы', 0, 'NUMBER 8', 1, 0, 0, 0, 26306, NULL, NULL);
