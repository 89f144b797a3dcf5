-- The version of the working tables above, stamped into every database made from them. A change of these
-- scripts raises it by one, together with the program's upgrade step from the version before, so that the
-- databases made earlier are brought up when they are opened. The build reads the number from this line.
PRAGMA user_version = 1;
