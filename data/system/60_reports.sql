-- User reports: the parameter types and kinds of column total offered, the field descriptions of the report
-- record and of the parameter value dialog, and the demonstration reports.
-- Help context of a description line: 20000 + table number * 100 + line order.

-- Each code needs its kind in the program (documents/reports/report_param_kinds.cpp), which keeps, edits and
-- shows its values: the engine's data types 1, 2, 3, 6, 9, 11 and 16; 100 a kilometre; 101-104 integer keys of the
-- working database's lists; 201 the one-character key of the bridge states; 301-312 small-integer keys of
-- dictionaries. A code without a kind can be given no value ("*** BAD PARAM TYPE ***").
INSERT INTO "$ParType" (TypeNo, TypeName) VALUES
    (1, 'Строка'),
    (2, 'Малое целое'),
    (3, 'Целое'),
    (6, 'Вещественное'),
    (9, 'Дата'),
    (11, 'Дата и время'),
    (100, 'Километр'),
    (101, 'Дорога'),
    (102, 'Список мостов'),
    (103, 'Регион'),
    (104, 'Владелец'),
    (201, 'Состояние'),
    (301, 'Да или нет'),
    (302, 'Есть или нет'),
    (303, 'Мощность'),
    (304, 'Материал моста'),
    (305, 'Материал'),
    (306, 'Материал покрытия'),
    (307, 'Способ объединения'),
    (308, 'Течение'),
    (309, 'Расчет пропуска нагрузки'),
    (310, 'Состояние элемента'),
    (311, 'Элемент износа'),
    (312, 'Ввод износа');

INSERT INTO "$Footer" (FooterNo, FooterName) VALUES
    (0, 'Нет'),
    (1, 'Количество'),
    (2, 'Сумма');

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (14, 'Report'),
    (15, 'PrmValue');

-- 14 Report: the general page of the report editor. The yes/no lines are lookups into YesOrNo.
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (14, 1, 'Rpt_Name', '1', 'Название отчета', 0, 'ALPHA 50', 1, 1, 0, 0, 21401, NULL, NULL),
    (14, 2, 'Rpt_Note', '2', 'Примечание', 0, 'ALPHA 100', 1, 0, 0, 0, 21402, NULL, NULL),
    (14, 3, 'Look_IncludeRecNo', '3', 'Нумеровать строки', -1, 'Ссылочное поле', 1, 0, 0, 0, 21403, NULL, NULL),
    (14, 4, 'Look_IncludeFooter', '4', 'Строка итогов', -1, 'Ссылочное поле', 1, 0, 0, 0, 21404, NULL, NULL),
    (14, 5, 'Look_ChangeOrder', '5', 'Сортировка по заголовку столбца', -1, 'Ссылочное поле', 1, 0, 0, 0, 21405, NULL, NULL),
    (14, 6, 'Look_AutoFitColWidths', '6', 'Ширина столбцов по окну', -1, 'Ссылочное поле', 1, 0, 0, 0, 21406, NULL, NULL),
    (14, 7, 'Rpt_Description', '7', 'Описание', 0, 'MEMO 50', 1, 0, 0, 0, 21407, NULL, NULL);

-- 15 PrmValue: the parameter value dialog; the value line gets its field when the dialog opens.
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (15, 1, 'PV_Name', '1', 'Параметр', 0, 'ALPHA 25', 1, 0, 0, 0, 21501, NULL, NULL),
    (15, 2, 'PV_Caption', '2', 'Заголовок', 0, 'ALPHA 100', 1, 0, 0, 0, 21502, NULL, NULL),
    (15, 3, 'PV_Type', '3', 'Тип', 0, 'ALPHA 10', 1, 0, 0, 0, 21503, NULL, NULL),
    (15, 4, 'PV_Value', '4', 'Значение', 0, 'ALPHA 100', 1, 0, 0, 0, 21504, NULL, NULL);

-- The demonstration reports over the working database: a road, a date and a kilometre range as parameters,
-- and one with totals. Each yields Brd_No, so a result row leads to its bridge. The column and field lists
-- are the stored list layout in hexadecimal.

INSERT INTO Report (Rpt_No, CreateDate, EditDate, Rpt_Name, Rpt_Note, Rpt_IncludeRecNo, Rpt_IncludeFooter,
    Rpt_ChangeOrder, Rpt_AutoFitColWidths, Rpt_Description, Rpt_SQL, Rpt_Columns, Rpt_Fields) VALUES
    (1, '2026-12-01 00:00:00', '2026-12-01 00:00:00', 'Мосты дороги', 'Мосты выбранной дороги по километрам', 1, 0, 1, 1,
     'Мосты одной дороги в порядке километров, с пересекаемыми препятствиями.',
     'SELECT B.Brd_No, C.Cm_Kilometer, C.Cm_Name, C.Cm_Obstacle' || char(13, 10) || 'FROM Bridge B JOIN Common C ON C.Cm_Bridge = B.Brd_No' || char(13, 10) || 'WHERE B.Brd_WayNo = :Road' || char(13, 10) || 'ORDER BY' || char(13, 10) || 'C.Cm_Kilometer',
     X'04000000060000004272645F4E6F0B000000CDEEECE5F020ECEEF1F2E00600000000000000030000000C000000436D5F4B696C6F6D6574657208000000CAE8EBEEECE5F2F00A000000000000000600000007000000436D5F4E616D6508000000CDE0E7E2E0EDE8E52800000000000000010000000B000000436D5F4F62737461636C650B000000CFF0E5EFFFF2F1F2E2E8E51E0000000000000001000000',
     X'04000000060000004272645F4E6F030C000000436D5F4B696C6F6D657465720607000000436D5F4E616D65010B000000436D5F4F62737461636C6501');
INSERT INTO RptParam (RP_Report, RP_ParamName, RP_ParamCaption, RP_ParamType) VALUES
    (1, 'Road', 'Дорога', 101);

INSERT INTO Report (Rpt_No, CreateDate, EditDate, Rpt_Name, Rpt_Note, Rpt_IncludeRecNo, Rpt_IncludeFooter,
    Rpt_ChangeOrder, Rpt_AutoFitColWidths, Rpt_Description, Rpt_SQL, Rpt_Columns, Rpt_Fields) VALUES
    (2, '2026-12-01 00:00:00', '2026-12-01 00:00:00', 'Паспорта, составленные с даты', 'Мосты с паспортом не старше даты', 1, 0, 1, 1,
     'Мосты, паспорт которых составлен в указанный день или позже.',
     'SELECT B.Brd_No, B.Brd_MakeDate, W.Way_Name, C.Cm_Kilometer, C.Cm_Name' || char(13, 10) || 'FROM Bridge B JOIN Common C ON C.Cm_Bridge = B.Brd_No JOIN Way W ON W.Way_No = B.Brd_WayNo' || char(13, 10) || 'WHERE B.Brd_MakeDate >= :Since' || char(13, 10) || 'ORDER BY' || char(13, 10) || 'B.Brd_MakeDate DESC, W.Way_Name',
     X'05000000060000004272645F4E6F0B000000CDEEECE5F020ECEEF1F2E00600000000000000030000000C0000004272645F4D616B65446174650D000000C4E0F2E020EFE0F1EFEEF0F2E00C0000000000000009000000080000005761795F4E616D6506000000C4EEF0EEE3E02800000000000000010000000C000000436D5F4B696C6F6D6574657208000000CAE8EBEEECE5F2F00A000000000000000600000007000000436D5F4E616D6508000000CDE0E7E2E0EDE8E5280000000000000001000000',
     X'05000000060000004272645F4E6F030C0000004272645F4D616B654461746509080000005761795F4E616D65010C000000436D5F4B696C6F6D657465720607000000436D5F4E616D6501');
INSERT INTO RptParam (RP_Report, RP_ParamName, RP_ParamCaption, RP_ParamType) VALUES
    (2, 'Since', 'Составлен не ранее', 9);

INSERT INTO Report (Rpt_No, CreateDate, EditDate, Rpt_Name, Rpt_Note, Rpt_IncludeRecNo, Rpt_IncludeFooter,
    Rpt_ChangeOrder, Rpt_AutoFitColWidths, Rpt_Description, Rpt_SQL, Rpt_Columns, Rpt_Fields) VALUES
    (3, '2026-12-01 00:00:00', '2026-12-01 00:00:00', 'Мосты на участке дороги', 'Мосты дороги между двумя километрами', 1, 0, 1, 1,
     'Мосты выбранной дороги, стоящие на участке от начального до конечного километра включительно.',
     'SELECT B.Brd_No, C.Cm_Kilometer, C.Cm_Name, C.Cm_BridgeLength' || char(13, 10) || 'FROM Bridge B JOIN Common C ON C.Cm_Bridge = B.Brd_No' || char(13, 10) || 'WHERE B.Brd_WayNo = :Road AND C.Cm_Kilometer BETWEEN :KmFrom AND :KmTo' || char(13, 10) || 'ORDER BY' || char(13, 10) || 'C.Cm_Kilometer',
     X'04000000060000004272645F4E6F0B000000CDEEECE5F020ECEEF1F2E00600000000000000030000000C000000436D5F4B696C6F6D6574657208000000CAE8EBEEECE5F2F00A000000000000000600000007000000436D5F4E616D6508000000CDE0E7E2E0EDE8E52800000000000000010000000F000000436D5F4272696467654C656E6774680E000000C4EBE8EDE020ECEEF1F2E02C20EC0C0000000000000006000000',
     X'04000000060000004272645F4E6F030C000000436D5F4B696C6F6D657465720607000000436D5F4E616D65010F000000436D5F4272696467654C656E67746806');
INSERT INTO RptParam (RP_Report, RP_ParamName, RP_ParamCaption, RP_ParamType) VALUES
    (3, 'Road', 'Дорога', 101),
    (3, 'KmFrom', 'Начальный километр', 100),
    (3, 'KmTo', 'Конечный километр', 100);

INSERT INTO Report (Rpt_No, CreateDate, EditDate, Rpt_Name, Rpt_Note, Rpt_IncludeRecNo, Rpt_IncludeFooter,
    Rpt_ChangeOrder, Rpt_AutoFitColWidths, Rpt_Description, Rpt_SQL, Rpt_Columns, Rpt_Fields) VALUES
    (4, '2026-12-01 00:00:00', '2026-12-01 00:00:00', 'Длина мостов по дорогам', 'Число и общая длина мостов', 1, 1, 1, 1,
     'Все мосты по дорогам с итогами: число мостов и их общая длина.',
     'SELECT B.Brd_No, W.Way_Name, C.Cm_Kilometer, C.Cm_Name, C.Cm_BridgeLength' || char(13, 10) || 'FROM Bridge B JOIN Common C ON C.Cm_Bridge = B.Brd_No JOIN Way W ON W.Way_No = B.Brd_WayNo' || char(13, 10) || 'ORDER BY' || char(13, 10) || 'W.Way_Name, C.Cm_Kilometer',
     X'05000000060000004272645F4E6F0B000000CDEEECE5F020ECEEF1F2E0060000000100000003000000080000005761795F4E616D6506000000C4EEF0EEE3E02800000000000000010000000C000000436D5F4B696C6F6D6574657208000000CAE8EBEEECE5F2F00A000000000000000600000007000000436D5F4E616D6508000000CDE0E7E2E0EDE8E52800000000000000010000000F000000436D5F4272696467654C656E6774680E000000C4EBE8EDE020ECEEF1F2E02C20EC0C0000000200000006000000',
     X'05000000060000004272645F4E6F03080000005761795F4E616D65010C000000436D5F4B696C6F6D657465720607000000436D5F4E616D65010F000000436D5F4272696467654C656E67746806');
