#pragma once

// The object forms of this build, given to the browser before it is created.
void RegisterVelmarodObjectForms();
