#pragma once

// "Выбор вида дефекта": the wizard that picks a code of the defect classifier,
// section, element, type, description, one page each. An element may be
// missing (types straight under the section) and so may a type (descriptions
// straight under the element); Next skips a missing level and Back returns to
// the nearest page whose tab is shown. The page active at closing tells the
// caller what kind of row was chosen.
//
// One instance is made at start-up and kept for the run (FormDefectShow); its owner frees it.

#include "framework/forms/form_any.h"
#include "passport/dialogs/defect_classifier.h"

#include <array>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TFormDefectShow : public TFormAny
{
    Q_OBJECT
public:
    explicit TFormDefectShow(QWidget *parent = nullptr);

    enum TPage
    {
        SheetSection,
        SheetElement,
        SheetType,
        SheetDescription,
        PageCount
    };

    // The classifier the pages list; read from "PSystemDB" when it is open at creation.
    void SetClassifier(const TDefectClassifier &classifier);
    const TDefectClassifier &Classifier() const noexcept { return m_classifier; }

    // The wizard stands on the code (cut to 10 characters), or on section "1." when the code is unknown;
    // with neither, on the section page with no row.
    void PositionOnCode(const QString &code);
    // The code chosen at the last close with OK (at most 10 characters); empty after any other close.
    QString SelectedCode() const { return m_selectedCode; }
    int ActivePage() const;
    // The current row of a page's list; none when it has none.
    const TSectionRow *CurrentRow(int page) const;
    bool TabVisible(int page) const;

    void BtnNextClick();
    void BtnPrevClick();
    void PageControlChange();

    QTabWidget *PageControl = nullptr;
    std::array<QTableWidget *, PageCount> Grids{};
    // Above the element, type and description grids: the section; above type and description: the
    // element; above the description: the type.
    std::array<QLabel *, 6> Headings{};
    QPushButton *BtnPrev = nullptr;
    QPushButton *BtnNext = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillGrid(int page, const QList<const TSectionRow *> &rows);
    // The page's list shows the children of `owner` (re-read only when the owner differs).
    void OpenChildren(int page, const QString &owner);
    bool LocateCode(int page, const QString &code);
    void ActivateTab(int page);
    void RowChanged(int page);
    // The active page's list filled, its grid focused.
    void ShowActivePage();

    TDefectClassifier m_classifier;
    std::array<QList<const TSectionRow *>, PageCount> m_rows;
    std::array<QString, PageCount> m_owners;
    bool m_filled = false;
    QString m_selectedCode;
};

// The program's wizard, made when it is first asked for and owned by the topmost window above `parent` (the main
// window) for the rest of the run.
TFormDefectShow *FormDefectShow(QWidget *parent);
