-- The state records of the bridges with wear data carry the structure's wear at the current year 2026
-- as the wear page computes it from those data, and its repair-action class, so that the browser, the
-- year change and the repair planning see the same wear before the wear page is first opened.

UPDATE State SET St_Damage = 22.09, St_ActionNo = 3 WHERE St_Bridge = 1;
UPDATE State SET St_Damage = 80.99, St_ActionNo = 5 WHERE St_Bridge = 2;
UPDATE State SET St_Damage = 44.58, St_ActionNo = 4 WHERE St_Bridge = 3;
UPDATE State SET St_Damage = 71.7, St_ActionNo = 5 WHERE St_Bridge = 4;
UPDATE State SET St_Damage = 32.76, St_ActionNo = 4 WHERE St_Bridge = 5;
UPDATE State SET St_Damage = 59.99, St_ActionNo = 5 WHERE St_Bridge = 6;
UPDATE State SET St_Damage = 80.14, St_ActionNo = 5 WHERE St_Bridge = 9;
UPDATE State SET St_Damage = 59.55, St_ActionNo = 5 WHERE St_Bridge = 12;
UPDATE State SET St_Damage = 11.45, St_ActionNo = 3 WHERE St_Bridge = 31;
UPDATE State SET St_Damage = 22.32, St_ActionNo = 3 WHERE St_Bridge = 33;
UPDATE State SET St_Damage = 53.12, St_ActionNo = 5 WHERE St_Bridge = 38;
UPDATE State SET St_Damage = 42.25, St_ActionNo = 4 WHERE St_Bridge = 61;

-- A bridge without wear data has no state wear: its wear page, the year change and the repair planning leave it
-- empty, as the wear page writes it.
UPDATE State SET St_Damage = NULL, St_ActionNo = -1 WHERE St_Bridge NOT IN (SELECT DD_Bridge FROM DmgData);
