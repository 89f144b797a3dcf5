#pragma once

// The field tools and field help of the editor forms: the standard-values picker, the lookup list, the
// date dialog and the field-help window, reached from F4 and Ctrl+F1 of a field-list editor.

class TFormWithEditForm;
class TInpEdit;
class TInpListBox;
class QString;

// Installs CallFieldTools and CallFieldHelp as the editor forms' dispatch; start-up calls it once.
void InstallFieldTools();

// LookID 1..LastStandardValuesLookId: the standard values of that group; -1: the lookup list of the
// line; -2: the date dialog for the line's date field.
void CallFieldTools(TFormWithEditForm *form, TInpListBox *listBox, TInpEdit *editor, int lookId);
// The field-help window on the line's field of the list box's table in database `dbName`.
void CallFieldHelp(TFormWithEditForm *form, TInpListBox *listBox, const QString &dbName, const QString &fieldName);
