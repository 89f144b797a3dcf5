-- Dictionary contents from road-bridge practice. The unset rows (-1) live with the built-in rows.

-- Design loads. The load-capacity check builds normative loads for codes 1 to 6, 8 and 10 by these
-- names (stream load, then the single heavy load); the other codes are known to the passport only.
INSERT INTO Powers (Pwr_No, Pwr_Name) VALUES
    (1, 'А11, НК-80'),
    (2, 'Н-30, НК-80'),
    (3, 'Н-18, НК-80'),
    (4, 'Н-13, НГ-60'),
    (5, 'Н-10, НГ-60'),
    (6, 'Н-8, НГ-30'),
    (7, 'А14, Н14'),
    (8, 'А8, НГ-60'),
    (9, 'А11, Н11'),
    (10, 'Н-18, НГ-60'),
    (11, 'Прочие (по проекту)');

-- Materials of span structures, beams, slabs, supports and of the elements named in defects.
INSERT INTO Material (Mt_No, Mt_Name) VALUES
    (1, 'Железобетон'),
    (2, 'Преднапряженный железобетон'),
    (3, 'Монолитный железобетон'),
    (4, 'Бетон'),
    (5, 'Сталь'),
    (6, 'Сталежелезобетон'),
    (7, 'Дерево'),
    (8, 'Каменная кладка'),
    (9, 'Кирпичная кладка'),
    (10, 'Бутобетон'),
    (11, 'Чугун'),
    (12, 'Алюминиевый сплав'),
    (13, 'Асфальтобетон'),
    (14, 'Резина (эластомер)'),
    (15, 'Полимерные материалы'),
    (16, 'Композитные материалы');

-- Materials of the pavement on the bridge.
INSERT INTO CoverMat (CM_No, CM_Name) VALUES
    (1, 'Асфальтобетон'),
    (2, 'Литой асфальтобетон'),
    (3, 'Щебеночно-мастичный асфальтобетон'),
    (4, 'Цементобетон'),
    (5, 'Полимербетон'),
    (6, 'Тонкослойное полимерное покрытие'),
    (7, 'Брусчатка (мостовая)'),
    (8, 'Щебеночное (гравийное)'),
    (9, 'Деревянный настил'),
    (10, 'Без покрытия (по железобетонной плите)');

-- Direction of the stream, looking along the kilometre count of the road.
INSERT INTO Stream (DS_No, DS_Name) VALUES
    (1, 'Слева направо'),
    (2, 'Справа налево'),
    (3, 'Переменное'),
    (4, 'Стоячая вода'),
    (5, 'Сухой лог');

-- How the main beams of a span structure are joined across.
INSERT INTO UnionMtd (UM_No, UM_Name) VALUES
    (1, 'Сварка закладных деталей диафрагм'),
    (2, 'Сварка выпусков арматуры диафрагм с омоноличиванием стыков'),
    (3, 'Омоноличивание петлевых выпусков арматуры плиты проезжей части'),
    (4, 'Сварка выпусков арматуры плиты с омоноличиванием продольного шва'),
    (5, 'Бетонные шпонки (шпоночные швы)'),
    (6, 'Монолитная плита проезжей части, объединенная с балками'),
    (7, 'Высокопрочные болты'),
    (8, 'Поперечное предварительное напряжение'),
    (9, 'Без поперечного объединения');

-- Present or absent; 2 is given to a new span structure without additional calculation data.
INSERT INTO IsOrNot (IN_No, IN_Name) VALUES
    (1, 'есть'),
    (2, 'нет');

-- Material of the bridge as a whole, in the short form of bridge lists.
INSERT INTO BrdMater (BM_No, BM_Name) VALUES
    (1, 'Ж/Б'),
    (2, 'МЕТ'),
    (3, 'СЖБ'),
    (4, 'ДЕР'),
    (5, 'КАМ'),
    (6, 'БЕТ'),
    (7, 'СМЕШ');

-- Operation required by the wear of a structure, by wear class: up to 2.5 %, 7.5 %, 25 %, 50 %, above.
INSERT INTO Actions (Ac_No, Ac_Name) VALUES
    (1, 'Содержание'),
    (2, 'Текущий ремонт'),
    (3, 'Ремонт'),
    (4, 'Капремонт'),
    (5, 'Реконструкция');

-- Operation required by the wear of the pavement.
INSERT INTO PvAction (PA_No, PA_Name) VALUES
    (1, 'Не требуется'),
    (2, 'Ямочный ремонт'),
    (3, 'Замена слоя износа'),
    (4, 'Замена покрытия'),
    (5, 'Полная замена одежды');

-- Technical state of the structure as a whole.
INSERT INTO BrdState (BS_No, BS_Name) VALUES
    (1, 'Исправное'),
    (2, 'Работоспособное'),
    (3, 'Ограниченно работоспособное'),
    (4, 'Неработоспособное'),
    (5, 'Предаварийное'),
    (6, 'Аварийное');

-- The same states keyed by text, as report parameters store them.
INSERT INTO States (ST_Code, ST_Name) SELECT CAST(BS_No AS TEXT), BS_Name FROM BrdState;

-- Road categories. The speed, clearance and wear norms read the codes 1 to 5 as categories I to V;
-- the subclasses of category I are told apart by the road kind.
INSERT INTO WayCtg (WC_No, WC_Name) VALUES
    (1, 'I (IА, IБ, IВ)'),
    (2, 'II'),
    (3, 'III'),
    (4, 'IV'),
    (5, 'V');

-- Road kinds. Category I takes 1 to 3, categories II and III take 1 and 3, IV and V only 1;
-- a divided road counts its lanes in one direction. No code 9: it stands for "no kind allowed".
INSERT INTO WayType (WT_No, WT_Name) VALUES
    (1, 'Обычного типа'),
    (2, 'Автомагистраль'),
    (3, 'С разделительной полосой');

-- Building prices, roubles per square metre of the bridge deck.
INSERT INTO BldPrice (BP_No, BP_Name, BP_Value) VALUES
    (1, 'Железобетонный балочный мост из сборных конструкций', 185000),
    (2, 'Железобетонный мост из монолитного железобетона', 230000),
    (3, 'Железобетонный путепровод', 205000),
    (4, 'Сталежелезобетонный мост', 265000),
    (5, 'Металлический мост с ортотропной плитой', 320000),
    (6, 'Вантовый или висячий мост', 460000),
    (7, 'Каменный или бетонный арочный мост', 170000),
    (8, 'Деревянный мост', 65000),
    (9, 'Пешеходный мост', 150000);
