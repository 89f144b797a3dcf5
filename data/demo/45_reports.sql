-- The values last given to the parameters of the demonstration reports (the reports themselves are rows of the
-- system database), so that each shows bridges when first run: the first road, passports since 2020, and the
-- first road from kilometre 0 to 100.
INSERT INTO ParValue (PV_Report, PV_ParamName, PV_ValueType, PV_IntegerValue, PV_FloatValue, PV_DateTimeValue,
    PV_CharValue) VALUES
    (1, 'Road', 101, 1, NULL, NULL, NULL),
    (2, 'Since', 9, NULL, NULL, '2020-01-01', NULL),
    (3, 'Road', 101, 1, NULL, NULL, NULL),
    (3, 'KmFrom', 100, NULL, 0.0, NULL, NULL),
    (3, 'KmTo', 100, NULL, 100.0, NULL, NULL);
