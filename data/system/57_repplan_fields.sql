-- Field descriptions of the repair plan's page "План".

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (19, 'RepPlan');

INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (19, 1, 'RP_Name', '1', 'Название плана', 0, 'ALPHA 50', 1, 1, 0, 0, 21901, NULL, NULL),
    (19, 2, 'RP_Date', '2', 'Дата составления плана', -2, 'DATE 4', 1, 0, 0, 0, 21902, NULL, NULL),
    (19, 3, 'RP_EvalYear', '3', 'Год планирования', 0, 'SHORT 2', 1, 1, 1900, 2100, 21903, NULL, NULL),
    (19, 4, 'RP_Money', '4', 'Выделяемые средства, тыс.руб.', 0, 'NUMBER 8', 1, 0, 0, 0, 21904, NULL, NULL),
    (19, 5, 'RP_Note', '5', 'Примечание', 0, 'ALPHA 100', 1, 0, 0, 0, 21905, NULL, NULL);
