-- Field descriptions of the one-record dialogs of the wear data: the regulation factors (RglFactr).
-- Help context of a line: 20000 + table number * 100 + line order. The factor lines are read-only fields of the dialog.

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (63, 'RglFactr');

-- 63 RglFactr (Коэффициенты значимости элементов регуляционных сооружений)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (63, 1, 'ConeBaseLength', '1', 'Длина основания конусов, м', 0, 'NUMBER 8', 1, 0, 0, 10000, 26301, NULL, NULL),
    (63, 2, 'DamBaseLength', '2', 'Длина основания струенаправляющих дамб, м', 0, 'NUMBER 8', 1, 0, 0, 10000, 26302, NULL, NULL),
    (63, 3, 'ConeFactor', '3', 'Коэффициент значимости конусов', 0, 'NUMBER 8', 1, 0, 0, 0, 26303, NULL, NULL),
    (63, 4, 'DamFactor', '4', 'Коэффициент значимости дамб', 0, 'NUMBER 8', 1, 0, 0, 0, 26304, NULL, NULL),
    (63, 5, 'FortificationFactor', '5', 'Коэффициент значимости укрепления откосов', 0, 'NUMBER 8', 1, 0, 0, 0, 26305, NULL, NULL),
    (63, 6, 'ApronFactor', '6', 'Коэффициент значимости рисбермы', 0, 'NUMBER 8', 1, 0, 0, 0, 26306, NULL, NULL);
