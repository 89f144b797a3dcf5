/*
 * Supplies the bridge passport's data to the print dialog, reading it from the datasets the
 * passport form already has open. The counts and the Visit methods rest on a page's navigation
 * query: WalkNavigation steps through it, moves the matching table to each key, and the visitor
 * receives a row filled from that table. Because these cursors are shared with the form on screen,
 * their controls are detached during a walk and their position is put back afterwards. Sections
 * alone runs a query of its own. ShowPrintPassport ties the data to the dialog and shows it
 * modally.
 */
#include "documents/print/bridge_print_data.h"

#include "documents/print/form_print_brd.h"
#include "platform/ui/modal.h"

#include <QRadioButton>

#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/form_any_obj.h"
#include "passport/bridge/bridge_services.h"
#include "passport/bridge/module_bridge.h"
#include "platform/db/dataset.h"

#include <QScopeGuard>

namespace {

bool HasCurrentRow(TDataSet *query)
{
    return query && query->Active() && !query->IsEmpty();
}

// A column the table lacks gives an empty string, so a missing field does not stop the printing.
QString Text(TDataSet *table, const char *field)
{
    TField *f = table->FindField(QLatin1String(field));
    return f ? f->AsString() : QString();
}

// An invalid QVariant stands for both a missing column and a NULL, which lets the receiver tell an
// unset value from a stored 0.
QVariant Value(TDataSet *table, const char *field)
{
    TField *f = table->FindField(QLatin1String(field));
    return f && !f->IsNull() ? f->Value() : QVariant();
}

// Walks the navigation query with the controls of it and of the table detached, the table on each row's
// key; afterwards both stand on the row the query stood on.
template<class Visit>
void WalkNavigation(TDataSet *navigation, TDataSet *table, const QString &key, int limit, Visit &&visit)
{
    if (!HasCurrentRow(navigation) || !table || !table->Active())
        return;
    // Taken before First moves the cursor, as it is the only record of where the user stood.
    const QVariant current = navigation->FieldByName(key)->Value();
    navigation->DisableControls();
    table->DisableControls();
    // Runs on an exception from visit as well. Both cursors return to the old key before the
    // controls are attached again, so the screen does not show the rows passed on the way.
    const auto restore = qScopeGuard([&] {
        navigation->Locate(key, current);
        table->Locate(key, current);
        table->EnableControls();
        navigation->EnableControls();
    });
    int count = 0;
    // The limit counts navigation rows, found or not: with 5 rows and a limit of 2, visit is
    // called twice; a limit of 0 calls it never.
    for (navigation->First(); !navigation->Eof() && count < limit; navigation->Next(), ++count) {
        const QVariant rowKey = navigation->FieldByName(key)->Value();
        // A key without a row in the table still produces a call, with false, so the receiver can
        // account for it.
        visit(table->Locate(key, rowKey));
    }
}

} // namespace

TBridgePrintData::TBridgePrintData(IBridgeServices *form)
    : m_form(form)
{}

// Forms 0, 1 and 6 count as filled without a check; the others need a current row in their
// navigation query, and an unknown number has no data.
bool TBridgePrintData::FormHasData(int form)
{
    switch (form) {
    case 0:
    case 1:
    case 6:
        return true;
    case 2:
        return HasCurrentRow(m_form->PageNavigation(2));
    case 3:
        return HasCurrentRow(m_form->PageNavigation(3));
    case 4:
        return HasCurrentRow(m_form->PageNavigation(4));
    case 5:
        return HasCurrentRow(m_form->PageNavigation(5));
    case 7:
        return HasCurrentRow(m_form->PageNavigation(7));
    default:
        return false;
    }
}

QString TBridgePrintData::BridgeCode()
{
    TTable *bridge = m_form->PassportModule() ? m_form->PassportModule()->TblBridge : nullptr;
    return bridge && bridge->Active() ? Text(bridge, "Brd_Code") : QString();
}

// A page without an editor gives an empty list. Lines are taken in the editor's order, and those
// with an empty value are kept.
QList<TPrintLine> TBridgePrintData::EditorLines(int form)
{
    QList<TPrintLine> lines;
    TDBInpListBox *editor = m_form->PageEditor(form);
    if (!editor)
        return lines;
    for (int line = 0; line < editor->LineCount(); ++line) {
        TPrintLine printLine;
        editor->GetLinePrintValue(line, printLine.FieldName, printLine.Value);
        lines.append(printLine);
    }
    return lines;
}

int TBridgePrintData::DocumentCount()
{
    return HasCurrentRow(m_form->PageNavigation(4)) ? m_form->PageNavigation(4)->RecordCount() : 0;
}

// The full number of rows: with 12 defects and a limit of 10, VisitDefects makes only 10 calls
// while this returns 12.
int TBridgePrintData::DefectCount()
{
    return HasCurrentRow(m_form->PageNavigation(5)) ? m_form->PageNavigation(5)->RecordCount() : 0;
}

int TBridgePrintData::ObjectCount()
{
    return HasCurrentRow(m_form->PageNavigation(7)) ? m_form->PageNavigation(7)->RecordCount() : 0;
}

void TBridgePrintData::VisitDocuments(const std::function<void(const TPrintDocumentRow &)> &visit)
{
    TTable *table = m_form->PassportModule()->TblDocument;
    WalkNavigation(m_form->PageNavigation(4), table, QStringLiteral("Doc_No"), INT_MAX, [&](bool found) {
        TPrintDocumentRow row;
        row.Found = found;
        if (found) {
            row.Title = Text(table, "Doc_Title");
            row.Producer = Text(table, "Doc_Producer");
            row.KeepPlace = Text(table, "Doc_KeepPlace");
        }
        visit(row);
    });
}

void TBridgePrintData::VisitDefects(int limit, const std::function<void(const TPrintDefectRow &)> &visit)
{
    TTable *table = m_form->PassportModule()->TblDefect;
    m_form->SetPrintingDefects(true);
    // Declared before the walk, so the flag is lowered after WalkNavigation has restored the
    // cursors, and also when visit throws.
    const auto printed = qScopeGuard([this] { m_form->SetPrintingDefects(false); });
    WalkNavigation(m_form->PageNavigation(5), table, QStringLiteral("Def_No"), limit, [&](bool found) {
        TPrintDefectRow row;
        row.Found = found;
        if (found) {
            row.Code = Text(table, "Def_Code");
            row.Position = Text(table, "Look_DefPosition");
            row.Description = Text(table, "Def_Description");
            row.Params = Text(table, "Look_Params");
            row.CategSafety = Value(table, "Def_CategSafety");
            row.CategTimeFailure = Value(table, "Def_CategTimeFailure");
            row.Comment = Text(table, "Def_Comment");
        }
        visit(row);
    });
}

void TBridgePrintData::VisitObjects(const std::function<void(const TPrintObjectRow &)> &visit)
{
    TTable *table = m_form->PassportModule()->TblBrdObj;
    WalkNavigation(m_form->PageNavigation(7), table, QStringLiteral("Obj_No"), INT_MAX, [&](bool found) {
        TPrintObjectRow row;
        row.Found = found;
        if (found) {
            row.Name = Text(table, "Obj_Name");
            row.Text = Text(table, "Obj_Text");
            row.Type = Value(table, "Obj_Type");
            row.Source = Text(table, "Obj_Source");
        }
        visit(row);
    });
}

QList<TPrintSection> TBridgePrintData::Sections()
{
    QList<TPrintSection> sections;
    TQuery query;
    query.SetDatabaseName(QStringLiteral("PSystemDB"));
    // No ORDER BY is given, so the receiver must not rely on the order of the sections.
    query.SetSQL({QStringLiteral("SELECT Sect_Code, Sect_Owner, Sect_Name, Sect_Type FROM \"$Section\"")});
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        sections.append({Text(&query, "Sect_Code"), Text(&query, "Sect_Owner"), Text(&query, "Sect_Name"),
                         Text(&query, "Sect_Type")});
    return sections;
}

void ShowPrintPassport(IBridgeServices *form, int page, bool allForms)
{
    // Must be declared before the dialog, which holds its address: locals are destroyed in reverse
    // order, so the data outlives the dialog.
    TBridgePrintData data(form);
    TFormPrintBrd dialog(form->AsObjectForm()->window(), &data);
    dialog.SetCurrentForm(page);
    (allForms ? dialog.RadioAllForms : dialog.RadioCurrentForm)->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand to bring the dialog in
    // line with the chosen radio button.
    dialog.RadioAllFormsClick();
    ExecModal(&dialog);
}
