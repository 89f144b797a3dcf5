#pragma once

// The dialog that turns a list grid into an HTML file and opens it in a viewer: our own window (which the dialog
// closes again), the desktop's browser, or the office's spreadsheet when it is installed. Before a document exists
// Start makes the file; afterwards Start opens it in the chosen viewer. At close the dialog's window goes and, with
// HtmlDelete, the file: at once when only our window showed it, at program end when a program outside did. Main
// thread only.

#include "documents/print/any_print.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QTextBrowser;
class TDBGridEh;

// Our own viewer of an HTML file: a window of the dialog, read-only.
class THtmlViewer : public QWidget
{
    Q_OBJECT
public:
    explicit THtmlViewer(QWidget *parent);
    // Shows the file, decoded by the code page its markup names (UTF-8 otherwise). False when it cannot be read.
    bool Open(const QString &fileName);
    QTextBrowser *Browser = nullptr;
};

// The file of an HTML document when no name is asked: the folder (empty: the user's HTML folder) + the name,
// "/" and control characters made "_", + ".htm" when the name has no extension (a point in a title, as in
// "р. Волга" or "км 12.5", is not one).
QString HtmlDocumentPath(const QString &folderHtml, const QString &name);

// Files shown by programs outside, to delete at program end; DeleteHtmlFilesShownOutside does it now (the
// program's end calls it, and tests).
void DeleteHtmlFileAtExit(const QString &fileName, bool useRecycleBin);
void DeleteHtmlFilesShownOutside();

class TFormHtmlPrint : public TFormAnyPrint
{
    Q_OBJECT
public:
    enum TViewer
    {
        vwOwnWindow = 1,
        vwBrowser = 2,
        vwSpreadsheet = 3,
    };

    explicit TFormHtmlPrint(QWidget *parent = nullptr);
    ~TFormHtmlPrint() override;

    void SetGrid(TDBGridEh *grid) { m_grid = grid; }
    void SetDocumentCaption(const QString &caption);
    void SetListKind(int kind) { m_listKind = kind; }

    QLabel *Label1 = nullptr;
    QLineEdit *EditDocumentCaption = nullptr;
    QWidget *PnlExport = nullptr;
    QLabel *Label2 = nullptr;
    // One row per viewer; the row's data (Qt::UserRole) is its TViewer.
    QListWidget *AppViewGrid = nullptr;
    // The viewer list's popup: its default item opens the document in the current viewer, as Start does.
    QMenu *PopupViewer = nullptr;
    QAction *ItemViewerOpen = nullptr;

    // Without a document: names and makes it; with one: opens it in the current viewer.
    void BtnStartClick();
    void BtnOptionsClick();
    // Makes the document file (from the grid, when one is set) and turns to the viewer step. On a failure the
    // dialog stays open with the message, and the next Start asks for a file name.
    void MakeDocument(const QString &fileName);
    // Closes our window when it shows the document.
    void CloseViewer();

    QString DocumentFile() const { return m_documentFile; }
    bool AskFileName() const noexcept { return m_askFileName; }
    THtmlViewer *Viewer() const { return m_viewer; }
    // Selects the viewer row; false when the viewer is not offered.
    bool SetCurrentViewer(TViewer viewer);

    void CloseDocuments() override {}
    QString GetDocumentName() override { return m_documentFile; }
    int GetStepCount() override { return 1; }

    // Test seams. The file chooser gets the title, the initial folder, the proposed name and whether to confirm
    // overwriting, and returns the chosen file (empty: cancelled). The outside starter runs a program with its
    // arguments without waiting (true when it started).
    using TFileChooser =
        std::function<QString(const QString &title, const QString &folder, const QString &name, bool confirmOverwrite)>;
    static void SetFileChooser(TFileChooser chooser);
    using TProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void SetProgramStarter(TProgramStarter starter);

protected:
    void showEvent(QShowEvent *event) override;
    void FormClose() override;

private:
    void ChooseFileAndMake();
    void OpenInViewer();
    void UpdateStartGlyph();
    void ReleaseDocument();

    TDBGridEh *m_grid = nullptr;
    int m_listKind = 0;
    QString m_documentFile;
    bool m_askFileName = false;
    bool m_shownOutside = false;
    bool m_released = false;
    // Cleared by Qt when the window goes, also while this dialog is being destroyed.
    QPointer<THtmlViewer> m_viewer;
};
