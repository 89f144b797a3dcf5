-- Field descriptions of the record dialogs of saved queries and bridge lists.
-- Help context of a line: 20000 + table number * 100 + line order.

INSERT INTO "$TABLES" (TableNo, TableName) VALUES
    (12, 'BrdQry'),
    (13, 'BrdList');

-- 12 BrdQry
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (12, 1, 'Name', '1', 'Название запроса', 0, 'ALPHA 50', 1, 0, 0, 0, 21201, NULL, NULL),
    (12, 2, 'Note', '2', 'Примечание', 0, 'ALPHA 100', 1, 0, 0, 0, 21202, NULL, NULL);

-- 13 BrdList
INSERT INTO "$FIELDS" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type,
    Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue, Fld_HelpContext, Fld_ValidChars, Fld_DefaultValue) VALUES
    (13, 1, 'Lst_Name', '1', 'Название списка', 0, 'ALPHA 60', 1, 0, 0, 0, 21301, NULL, NULL),
    (13, 2, 'Lst_Note', '2', 'Примечание', 0, 'ALPHA 100', 1, 0, 0, 0, 21302, NULL, NULL);
