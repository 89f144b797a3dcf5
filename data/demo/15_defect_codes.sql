-- The classifier codes of the demonstration defects (their descriptions are the classifier's), and a few
-- measured parameters.

UPDATE Defect SET Def_Code = (
    SELECT CASE Def_Description
        WHEN 'Сетка трещин и выбоины в покрытии' THEN '1.1.1.1.'
        WHEN 'Засорение водоотводных трубок' THEN '1.2.1.'
        WHEN 'Деформация и коррозия элементов перил' THEN '1.3.1.1.'
        WHEN 'Повреждение секций барьерного ограждения' THEN '1.4.1.1.'
        WHEN 'Разрушение заполнения деформационного шва, протечки' THEN '1.5.1.1.'
        WHEN 'Разрушение бордюрных блоков тротуара' THEN '1.6.1.1.'
        WHEN 'Сколы бетона с обнажением арматуры' THEN '2.1.1.1.'
        WHEN 'Размораживание и шелушение бетона' THEN '2.1.1.2.'
        WHEN 'Наклонные трещины в стенке у опоры с раскрытием до 0.5 мм' THEN '2.1.2.1.'
        WHEN 'Трещины в растянутой зоне с раскрытием до 0.3 мм' THEN '2.1.2.2.'
        WHEN 'Коррозия металла балок' THEN '2.1.3.1.'
        WHEN 'Разрушение лакокрасочного покрытия, коррозия' THEN '2.1.3.2.'
        WHEN 'Выщелачивание бетона в зоне продольного шва' THEN '2.2.1.1.'
        WHEN 'Подмыв фундамента опоры' THEN '3.1.1.1.'
        WHEN 'Смещение и перекос опорных частей' THEN '3.2.1.1.'
        WHEN 'Коррозия арматуры и отслоение защитного слоя' THEN '3.3.1.1.'
        WHEN 'Размыв и оползание конуса' THEN '4.1.1.1.'
    END)
WHERE Def_Code IS NULL;

-- Bridge 1: chipped concrete 0.8 m2 deep 3 cm; clogged drains, 4 of them; bridge 4: inclined cracks.
INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Dim, DefPar_Value)
    SELECT Def_No, 'S', 'м2', '0.8' FROM Defect WHERE Def_BrdNo = 1 AND Def_Code = '2.1.1.1.';
INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Dim, DefPar_Value)
    SELECT Def_No, 'H', 'см', '3' FROM Defect WHERE Def_BrdNo = 1 AND Def_Code = '2.1.1.1.';
INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Dim, DefPar_Value)
    SELECT Def_No, 'N', 'шт', '4' FROM Defect WHERE Def_BrdNo = 1 AND Def_Code = '1.2.1.';
INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Dim, DefPar_Value)
    SELECT Def_No, 'A', 'мм', '0.5' FROM Defect WHERE Def_BrdNo = 4 AND Def_Code = '2.1.2.1.';
INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Dim, DefPar_Value)
    SELECT Def_No, 'L', 'м', '1.2' FROM Defect WHERE Def_BrdNo = 4 AND Def_Code = '2.1.2.1.';
