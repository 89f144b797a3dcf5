#pragma once

// Puts the classification dialogs into the wear page's map under their class names ("TFormDmg" + the name of
// "$DmgForm"); the program calls it once at start. Unregister takes them out again.

void RegisterClassificationDialogs();
void UnregisterClassificationDialogs();
