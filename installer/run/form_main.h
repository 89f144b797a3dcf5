#pragma once

// TFormMain: Run's borderless start window. It offers, after what the distribution folder holds and what is
// installed, to start the installed program, read the manual, look at the distribution's contents, install
// (TFormSetup) and uninstall; "/d" on the command line uninstalls at once.

#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The uninstaller's question, its answers and its end, seen from the window's users.
class TFormMain : public QWidget
{
    Q_OBJECT
public:
    // `runFile`: Run's own file; its folder is the distribution folder.
    explicit TFormMain(const QString &runFile, QWidget *parent = nullptr);

    QString RunFile() const { return m_runFile; }
    QString DistFolder() const;

    // The path of the installed program, or empty.
    QString FindProgramExe();
    void UpdateButtons();
    bool CanInstallProgram() const { return m_canInstallProgram; }
    bool CanInstallManual() const { return m_canInstallManual; }
    // The complete system database found by the last UpdateButtons (empty: none).
    QString SystemDbFolder() const { return m_systemDbFolder; }
    bool BdeInstalled() const { return !m_systemDbFolder.isEmpty(); }

    // The uninstallation; `fromButton` false for the "/d" start (Run ends afterwards). Returns Run's exit code
    // for the "/d" start.
    int BtnDeleteClick(bool fromButton);
    // True when the arguments are exactly "/d" (any letter case) and the uninstallation is offered.
    bool WantsUninstall(const QStringList &arguments) const;

    // The window that shows the buttons' hints (null until the first hint).
    QLabel *HintWindow() const;

    // Set when Run is to end after the uninstallation handed its file to klistrap.
    bool EndRequested() const { return m_endRequested; }

private:
    void BtnRunClick();
    void BtnManualClick();
    void BtnContentsClick();
    void BtnSetupClick();
    void LabelAboutClick();
    // Writes klistrap beside Run and starts it with Run's file name; false when it could not.
    bool RunSelfDeleter();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void SetAboutHighlighted(bool on);
    void ShowHint(QWidget *button, const QPoint &globalPos);

    QString m_runFile;
    QString m_programExe;
    QString m_systemDbFolder;
    bool m_canInstallProgram = false;
    bool m_canInstallManual = false;
    bool m_endRequested = false;
    QLabel *m_picture = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_about = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_btnRun = nullptr;
    QPushButton *m_btnManual = nullptr;
    QPushButton *m_btnContents = nullptr;
    QPushButton *m_btnSetup = nullptr;
    QPushButton *m_btnDelete = nullptr;
    QPushButton *m_btnExit = nullptr;
};

// The mail address of the contact label.
QString ContactAddress();
