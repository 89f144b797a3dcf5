-- The lists of the span and support data dialogs.

-- The span structures resting on a support; an abutment carries no type 4.
INSERT INTO "$DmgBlds" (DmgBld_Type, DmgBld_Name) VALUES
    (1, 'Балочные разрезные'),
    (2, 'Балочные неразрезные'),
    (3, 'Плитные'),
    (4, 'Рамные и рамно-консольные');
