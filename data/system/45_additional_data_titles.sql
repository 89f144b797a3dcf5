-- Field descriptions of the additional calculation data of span structures: the general editor and the
-- pages of sizes, reinforcement, physical characteristics, deck and dead load.
-- Help context of a line: 20000 + table number * 100 + line order. Lines 'NotField' are headings.
-- The size checks and the limit-moment checks put the editor on a line by its position (from 0), so the
-- order of the lines of BldSizes, BuildArm, BldPhys, BldCover and BldFixed is part of the form's contract.
-- Fld_LookID: 77777 a line the program fills, 8001 the limit-moment calculation.

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (51, 'BuildAdd'),
    (52, 'BldSizes'),
    (53, 'BuildArm'),
    (54, 'BldPhys'),
    (55, 'BldCover'),
    (56, 'BldFixed');

-- 51 BuildAdd (Основные данные)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (51, 1, 'Add_CalculationBay', '1', 'Расчетный пролет, м (авт)', 77777, 'NUMBER 8', 1, 0, 0, 200, 25101, NULL, NULL),
    (51, 2, 'Add_StripeCount', '2', 'Число полос движения (авт)', 77777, 'SHORT 2', 1, 0, 0, 20, 25102, NULL, NULL),
    (51, 3, 'Add_WayCategory', '3', 'Категория дороги (авт)', 77777, 'SHORT 2', 1, 0, 0, 20, 25103, NULL, NULL),
    (51, 4, 'Look_ProjectLoads', '4', 'Расчетные нагрузки', 0, 'Вычислимое поле', 1, 0, 0, 0, 25104, NULL, NULL),
    (51, 5, 'NotField', '5', 'Пролетное строение', 0, 'Вычислимое поле', 0, 0, 0, 0, 25105, NULL, NULL),
    (51, 6, 'Look_BldMainBeamCount', '5а', '  число главных балок, шт.', 0, 'Вычислимое поле', 1, 0, 0, 0, 25106, NULL, NULL),
    (51, 7, 'Look_BeamHeight', '5б', '  высота балки в пролете, м', 0, 'Вычислимое поле', 1, 0, 0, 0, 25107, NULL, NULL),
    (51, 8, 'Look_DiaphragmCount', '5в', '  число диафрагм, шт.', 0, 'Вычислимое поле', 1, 0, 0, 0, 25108, NULL, NULL),
    (51, 9, 'NotField', '6', 'Коэффициенты учета состояния', 0, 'Вычислимое поле', 0, 0, 0, 0, 25109, NULL, NULL),
    (51, 10, 'Look_Kg', '6а', '  Kg, для нагрузки в колонне', 0, 'Вычислимое поле', 1, 0, 0, 0, 25110, NULL, NULL),
    (51, 11, 'Look_Ks', '6б', '  Ks, для одиночной нагрузки', 0, 'Вычислимое поле', 1, 0, 0, 0, 25111, NULL, NULL),
    (51, 12, 'Look_Kp', '6в', '  Kp', 0, 'Вычислимое поле', 1, 0, 0, 0, 25112, NULL, NULL),
    (51, 13, 'NotField', '7', 'Проезжая часть, м', 0, 'Вычислимое поле', 0, 0, 0, 0, 25113, NULL, NULL),
    (51, 14, 'Calc_SafetyBand', '7а', '  полоса безопасности', 0, 'Вычислимое поле', 1, 0, 0, 0, 25114, NULL, NULL),
    (51, 15, 'Calc_RoadwayWidth', '7б', '  ширина проезжей части без полос безопасности', 0, 'Вычислимое поле', 1, 0, 0, 0, 25115, NULL, NULL),
    (51, 16, 'Calc_StartRoadway', '7в', '  начало проезжей части от края крайней балки', 0, 'Вычислимое поле', 1, 0, 0, 0, 25116, NULL, NULL),
    (51, 17, 'NotField', '8', 'Характеристики сечения балки', 0, 'Вычислимое поле', 0, 0, 0, 0, 25117, NULL, NULL),
    (51, 18, 'Add_A', '8а', '  приведенная площадь, м2 (авт)', 77777, 'NUMBER 8', 1, 0, 0, 0, 25118, NULL, NULL),
    (51, 19, 'Add_Zc', '8б', '  центр тяжести от верха балки, м (авт)', 77777, 'NUMBER 8', 1, 0, 0, 0, 25119, NULL, NULL),
    (51, 20, 'Add_Jz', '8в', '  момент инерции, м4 (авт)', 77777, 'NUMBER 8', 1, 0, 0, 0, 25120, NULL, NULL),
    (51, 21, 'Add_Jk', '8г', '  момент инерции на кручение, м4 (авт)', 77777, 'NUMBER 8', 1, 0, 0, 0, 25121, NULL, NULL),
    (51, 22, 'Add_Jx', '8д', '  момент инерции стыка с диафрагмами, м4/м (авт)', 77777, 'NUMBER 8', 1, 0, 0, 0, 25122, NULL, NULL),
    (51, 23, 'Add_Jxk', '8е', '  средний момент инерции стыка, м4/м (авт)', 77777, 'NUMBER 8', 1, 0, 0, 0, 25123, NULL, NULL),
    (51, 24, 'Add_LimitMoment', '9', 'Предельный момент, кНм', 8001, 'NUMBER 8', 1, 0, 0, 100000, 25124, NULL, NULL);

-- 52 BldSizes (Размеры)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (52, 1, 'Look_BeamHeight', '1', 'Высота балки h, м', 0, 'Вычислимое поле', 1, 0, 0, 0, 25201, NULL, NULL),
    (52, 2, 'Add_FlangeWidth', '2', 'Ширина полки балки b, м', 0, 'NUMBER 8', 1, 0, 0, 10, 25202, NULL, NULL),
    (52, 3, 'NotField', '3', 'Толщина ребра балки', 0, 'Вычислимое поле', 0, 0, 0, 0, 25203, NULL, NULL),
    (52, 4, 'Add_RibThicknessUp', '3а', '  вверху bв, м', 0, 'NUMBER 8', 1, 0, 0, 5, 25204, NULL, NULL),
    (52, 5, 'Add_RibThicknessDown', '3б', '  внизу bн, м', 0, 'NUMBER 8', 1, 0, 0, 5, 25205, NULL, NULL),
    (52, 6, 'NotField', '4', 'Толщина полки балки', 0, 'Вычислимое поле', 0, 0, 0, 0, 25206, NULL, NULL),
    (52, 7, 'Add_ConsoleSlabThickness', '4а', '  на конце консоли tк, м', 0, 'NUMBER 8', 1, 0, 0, 2, 25207, NULL, NULL),
    (52, 8, 'Add_RootSlabThickness', '4б', '  в корне консоли tр, м', 0, 'NUMBER 8', 1, 0, 0, 2, 25208, NULL, NULL),
    (52, 9, 'NotField', '5', 'Диафрагмы', 0, 'Вычислимое поле', 0, 0, 0, 0, 25209, NULL, NULL),
    (52, 10, 'Look_DiaphragmHeight', '5а', '  высота диафрагмы hд, м', 0, 'Вычислимое поле', 1, 0, 0, 0, 25210, NULL, NULL),
    (52, 11, 'Look_DiaphragmThickness', '5б', '  толщина диафрагмы, м', 0, 'Вычислимое поле', 1, 0, 0, 0, 25211, NULL, NULL),
    (52, 12, 'NotField', '6', 'Утолщение вверху ребра', 0, 'Вычислимое поле', 0, 0, 0, 0, 25212, NULL, NULL),
    (52, 13, 'Add_UpperRibSwellHeight', '6а', '  высота hs, м', 0, 'NUMBER 8', 1, 0, 0, 2, 25213, NULL, NULL),
    (52, 14, 'Add_UpperRibSwellWidth', '6б', '  ширина s, м', 0, 'NUMBER 8', 1, 0, 0, 2, 25214, NULL, NULL),
    (52, 15, 'NotField', '7', 'Вут внизу ребра', 0, 'Вычислимое поле', 0, 0, 0, 0, 25215, NULL, NULL),
    (52, 16, 'Add_BracketThickness', '7а', '  толщина вута tв, м', 0, 'NUMBER 8', 1, 0, 0, 5, 25216, NULL, NULL),
    (52, 17, 'Add_BracketLowrPartHeight', '7б', '  высота нижней части вута hн, м', 0, 'NUMBER 8', 1, 0, 0, 5, 25217, NULL, NULL),
    (52, 18, 'Add_BracketFullHeight', '7в', '  полная высота вута hв, м', 0, 'NUMBER 8', 1, 0, 0, 5, 25218, NULL, NULL);

-- 53 BuildArm (Арматура)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (53, 1, 'NotField', '1', 'Нижняя рабочая арматура ребра', 0, 'Вычислимое поле', 0, 0, 0, 0, 25301, NULL, NULL),
    (53, 2, 'Add_RibArmatureAreaLower', '1а', '  площадь As, см2', 0, 'NUMBER 8', 1, 0, 0, 2000, 25302, NULL, NULL),
    (53, 3, 'Add_RibArmatureFixLower', '1б', '  привязка к низу балки as, см', 0, 'NUMBER 8', 1, 0, 0, 200, 25303, NULL, NULL),
    (53, 4, 'NotField', '2', 'Арматура плиты (на 1 м ширины)', 0, 'Вычислимое поле', 0, 0, 0, 0, 25304, NULL, NULL),
    (53, 5, 'Add_SlabArmatureAreaUpper', '2а', '  верхняя, площадь, см2', 0, 'NUMBER 8', 1, 0, 0, 500, 25305, NULL, NULL),
    (53, 6, 'Add_SlabArmatureFixUpper', '2б', '  верхняя, привязка к верху плиты, см', 0, 'NUMBER 8', 1, 0, 0, 100, 25306, NULL, NULL),
    (53, 7, 'Add_SlabArmatureAreaLower', '2в', '  нижняя, площадь, см2', 0, 'NUMBER 8', 1, 0, 0, 500, 25307, NULL, NULL),
    (53, 8, 'Add_SlabArmatureFixLower', '2г', '  нижняя, привязка к верху плиты, см', 0, 'NUMBER 8', 1, 0, 0, 100, 25308, NULL, NULL),
    (53, 9, 'NotField', '3', 'Поперечная арматура плиты (на 1 м длины)', 0, 'Вычислимое поле', 0, 0, 0, 0, 25309, NULL, NULL),
    (53, 10, 'Add_CrossArmatureAreaUppr', '3а', '  верхняя, площадь, см2', 0, 'NUMBER 8', 1, 0, 0, 500, 25310, NULL, NULL),
    (53, 11, 'Add_CrossArmatureFixUpper', '3б', '  верхняя, привязка к верху плиты, см', 0, 'NUMBER 8', 1, 0, 0, 100, 25311, NULL, NULL),
    (53, 12, 'Add_CrossArmatureAreaLowr', '3в', '  нижняя, площадь, см2', 0, 'NUMBER 8', 1, 0, 0, 500, 25312, NULL, NULL),
    (53, 13, 'Add_CrossArmatureFixLower', '3г', '  нижняя, привязка к верху плиты, см', 0, 'NUMBER 8', 1, 0, 0, 100, 25313, NULL, NULL),
    (53, 14, 'NotField', '4', 'Нижняя арматура диафрагмы', 0, 'Вычислимое поле', 0, 0, 0, 0, 25314, NULL, NULL),
    (53, 15, 'Add_DiaphArmatureArea', '4а', '  площадь, см2', 0, 'NUMBER 8', 1, 0, 0, 500, 25315, NULL, NULL),
    (53, 16, 'Add_DiaphArmatureFix', '4б', '  привязка к низу диафрагмы, см', 0, 'NUMBER 8', 1, 0, 0, 200, 25316, NULL, NULL);

-- 54 BldPhys (Физические характеристики)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (54, 1, 'NotField', '1', 'Бетон', 0, 'Вычислимое поле', 0, 0, 0, 0, 25401, NULL, NULL),
    (54, 2, 'Add_Eb', '1а', '  модуль упругости Eb, кПа', 0, 'NUMBER 8', 1, 0, 0, 1e+08, 25402, NULL, NULL),
    (54, 3, 'Calc_Gb', '1б', '  модуль сдвига Gb = 0.4·Eb, кПа', 0, 'Вычислимое поле', 1, 0, 0, 0, 25403, NULL, NULL),
    (54, 4, 'Add_Rb', '1в', '  расчетное сопротивление Rb, МПа', 0, 'NUMBER 8', 1, 0, 0, 100, 25404, NULL, NULL),
    (54, 5, 'Add_ConcreteUnitWeight', '1г', '  удельный вес, кН/м3', 0, 'NUMBER 8', 1, 0, 0, 50, 25405, NULL, NULL),
    (54, 6, 'NotField', '2', 'Арматура', 0, 'Вычислимое поле', 0, 0, 0, 0, 25406, NULL, NULL),
    (54, 7, 'Add_Es', '2а', '  модуль упругости Es, кПа', 0, 'NUMBER 8', 1, 0, 0, 1e+09, 25407, NULL, NULL),
    (54, 8, 'Add_Rs', '2б', '  расчетное сопротивление Rs, МПа', 0, 'NUMBER 8', 1, 0, 0, 2000, 25408, NULL, NULL),
    (54, 9, 'Add_ArmatureUnitWeight', '2в', '  удельный вес, кН/м3', 0, 'NUMBER 8', 1, 0, 0, 100, 25409, NULL, NULL);

-- 55 BldCover (Ездовое полотно)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (55, 1, 'Calc_PavementWidth', '1', 'Полная толщина покрытия, м', 0, 'Вычислимое поле', 1, 0, 0, 0, 25501, NULL, NULL),
    (55, 2, 'NotField', '2', 'Асфальтобетон', 0, 'Вычислимое поле', 0, 0, 0, 0, 25502, NULL, NULL),
    (55, 3, 'Calc_AsphaltThickness', '2а', '  толщина, м', 0, 'Вычислимое поле', 1, 0, 0, 0, 25503, NULL, NULL),
    (55, 4, 'Add_AsphaltUnitWeight', '2б', '  удельный вес, кН/м3', 0, 'NUMBER 8', 1, 0, 0, 50, 25504, NULL, NULL),
    (55, 5, 'NotField', '3', 'Защитный слой', 0, 'Вычислимое поле', 0, 0, 0, 0, 25505, NULL, NULL),
    (55, 6, 'Add_ProtLayerThickness', '3а', '  толщина, м', 0, 'NUMBER 8', 1, 0, 0, 1, 25506, NULL, NULL),
    (55, 7, 'Add_ProtLayerUnitWeight', '3б', '  удельный вес, кН/м3', 0, 'NUMBER 8', 1, 0, 0, 50, 25507, NULL, NULL),
    (55, 8, 'NotField', '4', 'Гидроизоляция', 0, 'Вычислимое поле', 0, 0, 0, 0, 25508, NULL, NULL),
    (55, 9, 'Add_WaterIsolThickness', '4а', '  толщина, м', 0, 'NUMBER 8', 1, 0, 0, 1, 25509, NULL, NULL),
    (55, 10, 'Add_WaterIsolUnitWeight', '4б', '  удельный вес, кН/м3', 0, 'NUMBER 8', 1, 0, 0, 50, 25510, NULL, NULL),
    (55, 11, 'NotField', '5', 'Выравнивающий слой', 0, 'Вычислимое поле', 0, 0, 0, 0, 25511, NULL, NULL),
    (55, 12, 'Add_AlgnLayerThickness', '5а', '  толщина, м', 0, 'NUMBER 8', 1, 0, 0, 1, 25512, NULL, NULL),
    (55, 13, 'Add_AlgnLayerUnitWeight', '5б', '  удельный вес, кН/м3', 0, 'NUMBER 8', 1, 0, 0, 50, 25513, NULL, NULL),
    (55, 14, 'NotField', '6', 'Нагрузка, кН/м2', 0, 'Вычислимое поле', 0, 0, 0, 0, 25514, NULL, NULL),
    (55, 15, 'Calc_PavementPower', '6а', '  от покрытия', 0, 'Вычислимое поле', 1, 0, 0, 0, 25515, NULL, NULL),
    (55, 16, 'Calc_AddLayerPower', '6б', '  от дополнительного слоя', 0, 'Вычислимое поле', 1, 0, 0, 0, 25516, NULL, NULL);

-- 56 BldFixed (Постоянная нагрузка)
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (56, 1, 'NotField', '1', 'Собственный вес, кН/м', 0, 'Вычислимое поле', 0, 0, 0, 0, 25601, NULL, NULL),
    (56, 2, 'Add_BeamWeight', '1а', '  балки', 0, 'NUMBER 8', 1, 0, 0, 1000, 25602, NULL, NULL),
    (56, 3, 'Add_DiaphragmWeight', '1б', '  диафрагмы, кН', 0, 'NUMBER 8', 1, 0, 0, 1000, 25603, NULL, NULL),
    (56, 4, 'Calc_PavementPower', '1в', '  покрытия, кН/м2', 0, 'Вычислимое поле', 1, 0, 0, 0, 25604, NULL, NULL),
    (56, 5, 'NotField', '2', 'Тротуар (служебный проход) левый', 0, 'Вычислимое поле', 0, 0, 0, 0, 25605, NULL, NULL),
    (56, 6, 'Add_FootWeightLeft', '2а', '  вес блока, кН/м', 0, 'NUMBER 8', 1, 0, 0, 1000, 25606, NULL, NULL),
    (56, 7, 'Add_FootFixationLeft', '2б', '  центр тяжести от края крайней балки, м', 0, 'NUMBER 8', 1, 0, 0, 0, 25607, NULL, NULL),
    (56, 8, 'NotField', '3', 'Тротуар (служебный проход) правый', 0, 'Вычислимое поле', 0, 0, 0, 0, 25608, NULL, NULL),
    (56, 9, 'Add_FootWeightRight', '3а', '  вес блока, кН/м', 0, 'NUMBER 8', 1, 0, 0, 1000, 25609, NULL, NULL),
    (56, 10, 'Add_FootFixationRight', '3б', '  центр тяжести от края крайней балки, м', 0, 'NUMBER 8', 1, 0, 0, 0, 25610, NULL, NULL);
