#pragma once

// TFormSetup: the installation dialog. The user checks the components and the place; OK checks the room on
// that place and installs (installer/setup/install.h), with a progress bar.

#include "installer/setup/places.h"
#include "installer/setup/setup_logic.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

class TFormSetup : public QDialog
{
    Q_OBJECT
public:
    // `systemDbFolder`: the complete system database already installed (empty: none).
    TFormSetup(const QString &runFile, const QString &systemDbFolder, QWidget *parent = nullptr);

    QCheckBox *CheckVelmarod() const { return m_checkVelmarod; }
    QCheckBox *CheckManual() const { return m_checkManual; }
    QCheckBox *CheckDatabase() const { return m_checkDatabase; }
    QCheckBox *CheckBDE() const { return m_checkBDE; }
    // The place chosen, and the places offered (tests replace them before the dialog is shown).
    void SetPlaces(const QList<TInstallPlace> &places);
    QString TargetFolder() const;
    qint64 RequiredSize() const;

    void accept() override;
    // Refused while the installation runs.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void CheckVelmarodClick();
    void CheckBDEClick();
    void SetSizeCaption(QCheckBox *box, const QString &caption, qint64 size);
    TSetupChoice Choice() const;
    void Install();
    void StepProgress(const QString &label);

    QString m_runFile;
    QString m_systemDbFolder;
    QList<TInstallPlace> m_places;
    bool m_placesSet = false;
    bool m_shown = false;
    bool m_installing = false;
    bool m_copyInstaller = true;
    bool m_hasDemoArchive = false;
    qint64 m_sizes[4] = {0, 0, 0, 0};
    QCheckBox *m_checkVelmarod = nullptr;
    QCheckBox *m_checkManual = nullptr;
    QCheckBox *m_checkDatabase = nullptr;
    QCheckBox *m_checkBDE = nullptr;
    QLabel *m_lblDrives = nullptr;
    QComboBox *m_comboDrives = nullptr;
    QLabel *m_lblSum = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
};
