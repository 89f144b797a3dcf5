#pragma once

// The passport printing's data over the bridge form: its page editors, navigation queries and the passport
// tables of its data module, as the form stands (the span structure and support it shows). The form is
// borrowed and must outlive this object.

#include "documents/print/passport_print_data.h"

class IBridgeServices;

class TBridgePrintData : public IPassportPrintData
{
public:
    explicit TBridgePrintData(IBridgeServices *form);

    bool FormHasData(int form) override;
    QString BridgeCode() override;
    QList<TPrintLine> EditorLines(int form) override;
    int DocumentCount() override;
    int DefectCount() override;
    int ObjectCount() override;
    void VisitDocuments(const std::function<void(const TPrintDocumentRow &)> &visit) override;
    void VisitDefects(int limit, const std::function<void(const TPrintDefectRow &)> &visit) override;
    void VisitObjects(const std::function<void(const TPrintObjectRow &)> &visit) override;
    QList<TPrintSection> Sections() override;

private:
    IBridgeServices *m_form;
};

// The bridge form's print commands: the dialog over the form's window, on the page the form shows, with
// every form or only that page's offered; shown modally.
void ShowPrintPassport(IBridgeServices *form, int page, bool allForms);
