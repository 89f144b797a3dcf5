-- Field descriptions of the wear input list: the lines of a DmgData row. Fld_LookID 9002 to 9005 are the
-- list's own field tools (characteristic, input method, wear value, dependence on time); the wear-value
-- tool of Actual_Damage is given by the program as the element's data allow.

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (40, 'DmgData');

INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (40, 1, 'Look_Element', '1', 'Элемент сооружения', 0, 'Вычислимое поле', 1, 0, 0, 0, 24001, NULL, NULL),
    (40, 2, 'Look_SubElement', '2', 'Характеристика элемента', 9002, 'Вычислимое поле', 1, 0, 0, 0, 24002, NULL, NULL),
    (40, 3, 'Look_InputMethod', '3', 'Способ ввода износа', 9003, 'Вычислимое поле', 1, 0, 0, 0, 24003, NULL, NULL),
    (40, 4, 'DD_StartYear', '4', 'Год начала износа', 0, 'SHORT 2', 1, 0, 1800, 2100, 24004, NULL, NULL),
    (40, 5, 'DD_InputYear', '5', 'Год ввода износа', 0, 'SHORT 2', 1, 0, 1800, 2100, 24005, NULL, NULL),
    (40, 6, 'DD_InputDamage', '6', 'Вводимый износ', 0, 'NUMBER 8', 1, 0, 0, 100, 24006, NULL, NULL),
    (40, 7, 'Actual_Damage', '7', 'Износ фактический', 0, 'Вычислимое поле', 1, 0, 0, 0, 24007, NULL, NULL),
    (40, 8, 'Norm_Damage', '8', 'Износ нормативный', 0, 'Вычислимое поле', 1, 0, 0, 0, 24008, NULL, NULL),
    (40, 9, 'Look_ChangeOfDamage', '9', 'Зависимость от времени', 9005, 'Вычислимое поле', 1, 0, 0, 0, 24009, NULL, NULL),
    (40, 10, 'DD_Uo', '10', 'Начальный износ', 0, 'NUMBER 8', 1, 0, 0, 100, 24010, NULL, NULL),
    (40, 11, 'DD_To', '11', 'Период приработки', 0, 'NUMBER 8', 1, 0, 0, 100, 24011, NULL, NULL),
    (40, 12, 'DD_Lambda', '12', 'Показатель функции износа', 0, 'NUMBER 8', 1, 0, 0, 0, 24012, NULL, NULL),
    (40, 13, 'Norm_To', '13', 'Нормативный период приработки, лет', 0, 'Вычислимое поле', 1, 0, 0, 0, 24013, NULL, NULL),
    (40, 14, 'Norm_Lambda', '14', 'Нормативный показатель функции износа', 0, 'Вычислимое поле', 1, 0, 0, 0, 24014, NULL, NULL),
    (40, 15, 'DD_Factor', '15', 'Коэффициент значимости', 0, 'NUMBER 8', 1, 0, 0, 0, 24015, NULL, NULL),
    (40, 16, 'DD_CalcDamage', '16', 'Износ в год расчета, %', 0, 'NUMBER 8', 1, 0, 0, 0, 24016, NULL, NULL),
    (40, 17, 'Calc_Recommendation', '17', 'Рекомендации в год расчета', 0, 'Вычислимое поле', 1, 0, 0, 0, 24017, NULL, NULL),
    (40, 18, 'Cur_Recommendation', '18', 'Рекомендации в текущем году', 0, 'Вычислимое поле', 1, 0, 0, 0, 24018, NULL, NULL),
    (40, 19, 'DD_Note', '19', 'Примечания', 0, 'MEMO 1', 1, 0, 0, 0, 24019, NULL, NULL);
