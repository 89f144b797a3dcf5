-- Wear settings of the demonstration database: bridge, structure part and element -1, values 1 to 9 in
-- the order current year, start-year minimum and maximum, input-year minimum and maximum, wear-function
-- index minimum and maximum, allowed deviation factor minimum and maximum. The current traffic of the
-- State rows is computed for the current year 2026; the year limits take in the demo's building years
-- (1956 onwards) and inspection dates (2019 to 2024).

INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES
    (-1, -1, -1, 1, 2026),
    (-1, -1, -1, 2, 1900),
    (-1, -1, -1, 3, 2026),
    (-1, -1, -1, 4, 1995),
    (-1, -1, -1, 5, 2026),
    (-1, -1, -1, 6, 0.0001),
    (-1, -1, -1, 7, 0.05),
    (-1, -1, -1, 8, 0.75),
    (-1, -1, -1, 9, 1.25);
