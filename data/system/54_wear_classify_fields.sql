-- Field descriptions of the classification dialogs' field lists: the barrier dialog (its inputs stored as extra
-- values 1 to 4 of the element) and the two railing dialogs (by bearing capacity and by height).

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (141, 'DmgProt'),
    (142, 'DmgRail1'),
    (143, 'DmgRail2');

INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (141, 1, 'FactorNc', '1', 'Коэффициент снижения по отмеченным дефектам', 0, 'Вычислимое поле', 1, 0, 0, 0, 25101, NULL, NULL),
    (141, 2, 'ProtectHeightFact', '2', 'Высота ограждения фактическая, мм', 0, 'NUMBER 8', 1, 0, 0, 0, 25102, NULL, NULL),
    (141, 3, 'ProtectHeightNorm', '3', 'Высота ограждения требуемая, мм', 0, 'NUMBER 8', 1, 0, 0, 0, 25103, NULL, NULL),
    (141, 4, 'ProtectHeightFactor', '4', 'Недостаток высоты, %', 0, 'Вычислимое поле', 1, 0, 0, 0, 25104, NULL, NULL),
    (141, 5, 'ProtectHeightDamage', '5', 'Износ по высоте, %', 0, 'Вычислимое поле', 1, 0, 0, 0, 25105, NULL, NULL),
    (141, 6, 'PowerConsumingFact', '6', 'Энергоемкость фактическая, кДж', 0, 'NUMBER 8', 1, 0, 0, 0, 25106, NULL, NULL),
    (141, 7, 'PowerConsumingNorm', '7', 'Энергоемкость требуемая, кДж', 0, 'NUMBER 8', 1, 0, 0, 0, 25107, NULL, NULL),
    (141, 8, 'PowerConsumingFactor', '8', 'Недостаток энергоемкости, %', 0, 'Вычислимое поле', 1, 0, 0, 0, 25108, NULL, NULL),
    (141, 9, 'PowerConsumingDamage', '9', 'Износ по энергоемкости, %', 0, 'Вычислимое поле', 1, 0, 0, 0, 25109, NULL, NULL),
    (141, 10, 'ProtectDamage', '10', 'Износ ограждения, %', 0, 'Вычислимое поле', 1, 0, 0, 0, 25110, NULL, NULL),
    (142, 1, 'Actual_Solidity', '1', 'Несущая способность перил фактическая, Н/м', 0, 'NUMBER 8', 1, 0, 0, 0, 25121, NULL, NULL),
    (142, 2, 'Relative_LengthSolidity', '2', 'Длина участка с пониженной несущей способностью, %', 0, 'SHORT 2', 1, 0, 0, 100, 25122, NULL, NULL),
    (142, 3, 'Norm_Solidity', '3', 'Несущая способность перил нормативная, Н/м', 0, 'Вычислимое поле', 1, 0, 0, 0, 25123, NULL, NULL),
    (142, 4, 'Defect_IndexSolidity', '4', 'Индекс дефекта', 0, 'Вычислимое поле', 1, 0, 0, 0, 25124, NULL, NULL),
    (142, 5, 'Risk_FactorSolidity', '5', 'Коэффициент риска', 0, 'Вычислимое поле', 1, 0, 0, 0, 25125, NULL, NULL),
    (142, 6, 'DamageSolidity', '6', 'Износ перил, %', 0, 'Вычислимое поле', 1, 0, 0, 0, 25126, NULL, NULL),
    (143, 1, 'Actual_Height', '1', 'Высота перил фактическая', 0, 'NUMBER 8', 1, 0, 0, 0, 25131, NULL, NULL),
    (143, 2, 'Relative_LengthHeight', '2', 'Длина участка с пониженной высотой, %', 0, 'SHORT 2', 1, 0, 0, 100, 25132, NULL, NULL),
    (143, 3, 'Norm_Height', '3', 'Высота перил нормативная', 0, 'Вычислимое поле', 1, 0, 0, 0, 25133, NULL, NULL),
    (143, 4, 'Defect_IndexHeight', '4', 'Индекс дефекта', 0, 'Вычислимое поле', 1, 0, 0, 0, 25134, NULL, NULL),
    (143, 5, 'Risk_FactorHeight', '5', 'Коэффициент риска', 0, 'Вычислимое поле', 1, 0, 0, 0, 25135, NULL, NULL),
    (143, 6, 'DamageHeight', '6', 'Износ перил, %', 0, 'Вычислимое поле', 1, 0, 0, 0, 25136, NULL, NULL);
