-- Bridge 1: the entered parameters of the elements whose wear comes from a classification dialog, one element
-- per dialog, and the entered wear they give, so that each dialog opens with the stored values and the same wear.

-- The safety barrier is entered from its classification table here.
UPDATE DmgData SET DD_InputMethod = 1 WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND DD_Element = 160;

-- Pavement (degrees by area): cracking on 30 % (8.00) and standing water (10.00).
-- Waterproofing (marks of one group): isolated traces of leaks and leaks in places, 10 + 25.
-- Bearing parts of span 1 (kinds with their maxima): displacement up to 20 mm at 50 % (10.00), corrosion of
-- parts at 60 % (12.00).
-- Footway: curb spalling over 20 % of the length (6.00); its area degrees follow in DmgExtra.
-- Safety barrier: impacts and deformations over 20 % of the length (8.00), which reduces the barrier by 0.92.
INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, DP_ParamValue) VALUES
    (1, -1, 100, '1', 30),
    (1, -1, 100, '5', 1),
    (1, -1, 111, '1', 1),
    (1, -1, 111, '2', 1),
    (1, 1, 3100, '1.1', 50),
    (1, 1, 3100, '2.1', 60),
    (1, -1, 140, '3.1', 20),
    (1, -1, 160, '1', 20);

-- Footway cracks of the covering: 20 % wide (value 11) over 50 % of the length (value -11): 10.00.
-- Barrier: height 600 against the required 750 (values 1 and 2).
-- Main beams of span 1 (21 m, beam structure): four beams with sags 10.5, 21, -5 (camber kept) and 35 mm,
-- their wear 5, 15, 0 and 35.
-- Railing height 9900 over 30 % of the length (values 11 and 12); bearing capacity 1232 over 20 % (values 1, 2).
INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES
    (1, -1, 140, 11, 20),
    (1, -1, 140, -11, 50),
    (1, -1, 160, 1, 600),
    (1, -1, 160, 2, 750),
    (1, 1, 1220, 0, 4),
    (1, 1, 1220, 1, 10.5),
    (1, 1, 1220, 2, 21),
    (1, 1, 1220, 3, -5),
    (1, 1, 1220, 4, 35),
    (1, -1, 153, 11, 9900),
    (1, -1, 153, 12, 30),
    (1, -1, 154, 1, 1232),
    (1, -1, 154, 2, 20);

UPDATE DmgData SET DD_InputDamage = 18.0 WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND DD_Element = 100;
UPDATE DmgData SET DD_InputDamage = 35.0 WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND DD_Element = 111;
UPDATE DmgData SET DD_InputDamage = 22.0 WHERE DD_Bridge = 1 AND DD_BldSup = 1 AND DD_Element = 3100;
UPDATE DmgData SET DD_InputDamage = 16.0 WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND DD_Element = 140;
UPDATE DmgData SET DD_InputDamage = 26.4 WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND DD_Element = 160;
UPDATE DmgData SET DD_InputDamage = 13.75 WHERE DD_Bridge = 1 AND DD_BldSup = 1 AND DD_Element = 1220;
UPDATE DmgData SET DD_InputDamage = 15.0 WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND DD_Element = 153;
UPDATE DmgData SET DD_InputDamage = 12.0 WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND DD_Element = 154;

-- The structure's wear at the current year as the wear page computes it from these values.
UPDATE State SET St_Damage = 22.48, St_ActionNo = 3 WHERE St_Bridge = 1;
