#pragma once

// The base of the classification dialogs: the file's label, OK, Cancel and "О&чистить", the element whose wear
// is entered and the stored wear it is compared with. A dialog reads its file once (SetDmgFileName, before it is
// shown), loads the stored values when it is shown and writes them in one transaction when it closes with OK, or,
// for the wear page, keeps them at OK for the page to write with the element's wear (StoreValues).
// Reading faults come out as EDmgFileError of the three kinds the wear page tells apart.

#include "wear/classify/classify_store.h"
#include "wear/dmg/dmg_file.h"
#include "wear/page/wear_services.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class TDatabase;

// What a dialog needs of the page that opens it.
struct TDmgDialogContext
{
    TDatabase *Db = nullptr;
    TDmgDialogKey Key;
    // The element's stored wear; none when the row holds no value.
    std::optional<double> StoredWear;
    // The span of the sag dialog: its length in metres and its type code.
    double SpanLength = 0;
    qint32 SpanType = 0;
    // After the values were written: the page reads its tables again.
    std::function<void()> AfterSave;
    // OK only keeps the values; the page writes them with the element's wear in its own transaction.
    bool KeepWrite = false;
};

// The stretched column of a grid takes what the others leave, so the grid keeps room for its whole heading, in
// the bold a highlighted section draws, beside them: the dialog is never made narrower than that.
void HoldStretchedHeading(QTableWidget *grid, int stretched);
// A word-wrapped label keeps at least `chars` average characters of width and the height its whole text needs
// there: a layout would give it one row at its longest word.
void HoldWrappedText(QLabel *label, int chars);

class TFormDmgAbstract : public QDialog, public IDmgDialog
{
    Q_OBJECT
public:
    TFormDmgAbstract(TDmgDialogContext context, QWidget *parent = nullptr);

    // Shows the path in the label; descendants then read the file.
    void SetDmgFileName(const QString &path) override;
    QDialog *Dialog() override { return this; }
    void StoreValues() override;
    virtual void ShowDamage(int kind, double value);
    virtual void LoadData() = 0;
    virtual void SaveData() = 0;
    virtual void ClearData() = 0;

    const QString &DmgFileName() const noexcept { return m_fileName; }
    const TDmgDialogContext &Context() const noexcept { return m_context; }

    QLabel *LabelFile = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnClear = nullptr;

    // OK writes and closes (a failure keeps the dialog open with nothing written); Cancel with changes asks.
    void done(int result) override;
    // The file in a read-only viewer (a double click on the label).
    void ShowFileViewer();

protected:
    // The area above the buttons where a descendant puts its controls.
    QVBoxLayout *ClientLayout() const noexcept { return m_client; }
    // The file's bytes; EDmgFileError of the fitting kind when it cannot be read.
    QByteArray ReadDmgBytes(const QString &path) const;
    // Runs a layout reader; its faults become the spoiled-file kind.
    template<class F>
    auto ReadLayout(F &&reader) const -> decltype(reader())
    {
        try {
            return reader();
        } catch (const EDmgReadError &error) {
            throw EDmgFileError(TDmgFileErrorKind::Malformed, error.Message());
        }
    }
    // A value changed: OK on, "О&чистить" after the wear.
    void Modified();
    void UpdateClear();
    void Write(const TDmgDialogWrite &write);
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    TDmgDialogContext m_context;
    // Set while the program itself fills the controls: their change handlers stay quiet.
    bool m_loading = false;

private:
    // The controls filled from the data, OK and "О&чистить" set by the wear read back.
    void FirstShow();

    QString m_fileName;
    QVBoxLayout *m_client = nullptr;
    // The values OK kept (KeepWrite), until the page stores them.
    std::optional<TDmgDialogWrite> m_kept;
    bool m_shown = false;
};
