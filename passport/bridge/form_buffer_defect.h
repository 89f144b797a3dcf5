#pragma once

// The form buffer of the defects page: the buffered defect with its parameters (the tables "Defect" and
// "DefParam" of the buffer database), its copy and paste dialogs, and the buffer kinds of the passport pages
// registered with the framework's form buffer. A defect copy with parameters and a defect paste each write in
// one transaction, so a failure leaves the buffer, or the passport, as it was. Main thread only.

#include "framework/buffer/form_buffer_view.h"
#include "framework/buffer/form_edit_copy.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TFormBridge;

class TFormBufferDefectView : public TFormBufferView
{
    Q_OBJECT
public:
    explicit TFormBufferDefectView(QWidget *parent = nullptr);

    QLabel *DBTextSection = nullptr;

    void Setup(TDBInpListBox *source) override;
    // Also the code (CopyDefCode) and the parameters (CopyDefParams; added to the buffered ones with
    // AddEditDefParams) when all lines or their line are copied.
    void CopyFromForm(quint32 databaseNo) override;
    // Asks first; also the code and the parameters (PasteDefCode, PasteDefParams) into the current defect.
    void PasteToForm(quint32 databaseNo) override;

protected:
    void FillFirstRecord() override;
    // 5000 the defect catalogue on the buffered defect, 5001 its parameters.
    void FieldTools(TInpListBox *listBox, TInpEdit *editor, int lookId) override;

private:
    void BufferCalcFields(TDataSet *dataSet);
    void UpdateSection();
    qint32 BufferedDefect() const;
    void ChooseCode();
    void EditParams();
};

class TFormDefCopy : public TFormEditCopy
{
    Q_OBJECT
public:
    explicit TFormDefCopy(TDBInpListBox *listBox, QWidget *parent = nullptr);
    QCheckBox *CheckCopyDefCode = nullptr;
    QCheckBox *CheckCopyDefParams = nullptr;
    QComboBox *ComboParamCopy = nullptr;
    void LoadSettings() override;
    void StoreSettings() override;
};

class TFormDefPaste : public TFormEditPaste
{
    Q_OBJECT
public:
    explicit TFormDefPaste(TDBInpListBox *listBox, QWidget *parent = nullptr);
    QCheckBox *CheckPasteDefCode = nullptr;
    QCheckBox *CheckPasteDefParams = nullptr;
    QComboBox *ComboParamPaste = nullptr;
    void LoadSettings() override;
    void StoreSettings() override;
};

// The defect buffer for "Defect", the road-kind rule of the general data for "Common" and the support-kind
// question of the buffer's field tools.
void RegisterBridgeBufferKinds();
