/*
 * Holds the wear module's settings as plain in-memory values, with a Qt property over each field
 * so that generic code can list, read and write them by name. Defaults come from the member
 * initialisers, except the two paths, which the constructor builds from the program's root folder.
 * Values change through the setters or through Assign, which reads each property of the source and
 * writes it here. Since Assign goes through the setters, the cut made by SetDmgFormParam1 applies
 * to copied values too. No signal is emitted on a change, so code that shows a setting has to read
 * it again.
 */
#pragma once

// Settings of the wear module: the classification dialogs' placement, the
// values last entered when span or support wear data were created, the
// durability chart and the checksums of the normative data files (written by
// the installer). Kept by the settings under the sub-key "DamageConfig".

#include <QObject>
#include <QString>

// Each setting is made of three parts that must agree: the Q_PROPERTY line, the getter and setter,
// and the field. A field left out of the property list still compiles but isn't copied by Assign.
// Property names are looked up as text at run time, so renaming one can break a lookup with no
// compiler error.
class TDamageConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool CopyDmgData READ CopyDmgData WRITE SetCopyDmgData)
    Q_PROPERTY(QString FolderDmgFile READ FolderDmgFile WRITE SetFolderDmgFile)
    Q_PROPERTY(int DmgFormTop READ DmgFormTop WRITE SetDmgFormTop)
    Q_PROPERTY(int DmgFormLeft READ DmgFormLeft WRITE SetDmgFormLeft)
    Q_PROPERTY(int DmgFormHeight READ DmgFormHeight WRITE SetDmgFormHeight)
    Q_PROPERTY(int DmgFormWidth READ DmgFormWidth WRITE SetDmgFormWidth)
    Q_PROPERTY(int DmgFormParam1 READ DmgFormParam1 WRITE SetDmgFormParam1)
    Q_PROPERTY(bool ShowDmgElemTree READ ShowDmgElemTree WRITE SetShowDmgElemTree)
    Q_PROPERTY(bool ShowDmgElemList READ ShowDmgElemList WRITE SetShowDmgElemList)
    Q_PROPERTY(bool ShowNormLevels READ ShowNormLevels WRITE SetShowNormLevels)
    Q_PROPERTY(double DmgCreateBldLength READ DmgCreateBldLength WRITE SetDmgCreateBldLength)
    Q_PROPERTY(double DmgCreateBldBeamHeight READ DmgCreateBldBeamHeight WRITE SetDmgCreateBldBeamHeight)
    Q_PROPERTY(double DmgCreateBldSlabWidth READ DmgCreateBldSlabWidth WRITE SetDmgCreateBldSlabWidth)
    Q_PROPERTY(
        double DmgCreateBldSlabConsolesWidth READ DmgCreateBldSlabConsolesWidth WRITE SetDmgCreateBldSlabConsolesWidth)
    Q_PROPERTY(short DmgCreateBldType READ DmgCreateBldType WRITE SetDmgCreateBldType)
    Q_PROPERTY(short DmgCreateBldInputMethod READ DmgCreateBldInputMethod WRITE SetDmgCreateBldInputMethod)
    Q_PROPERTY(short DmgCreateSupType READ DmgCreateSupType WRITE SetDmgCreateSupType)
    Q_PROPERTY(short DmgCreateSupInputMethod READ DmgCreateSupInputMethod WRITE SetDmgCreateSupInputMethod)
    Q_PROPERTY(short DmgCreateSupBuildingsType READ DmgCreateSupBuildingsType WRITE SetDmgCreateSupBuildingsType)
    Q_PROPERTY(double DmgCreateSupExtra READ DmgCreateSupExtra WRITE SetDmgCreateSupExtra)
    Q_PROPERTY(short DmgCreateSupPedestalsNeed READ DmgCreateSupPedestalsNeed WRITE SetDmgCreateSupPedestalsNeed)
    Q_PROPERTY(QString DmgDiagramTemplate READ DmgDiagramTemplate WRITE SetDmgDiagramTemplate)
    Q_PROPERTY(bool DmgDiagramCloseExcel READ DmgDiagramCloseExcel WRITE SetDmgDiagramCloseExcel)
    Q_PROPERTY(short DmgDiagramLength READ DmgDiagramLength WRITE SetDmgDiagramLength)
    Q_PROPERTY(uint SafeSpeed_DatCRC READ SafeSpeed_DatCRC WRITE SetSafeSpeed_DatCRC)
    Q_PROPERTY(uint ReqGabarit_DatCRC READ ReqGabarit_DatCRC WRITE SetReqGabarit_DatCRC)
    Q_PROPERTY(uint Scores_DatCRC READ Scores_DatCRC WRITE SetScores_DatCRC)
public:
    // SetDmgFormParam1(9) stores 5, while 3 is stored as 3.
    static constexpr int MaxFormParam1 = 5;
    static constexpr short MinDiagramLength = 5;
    static constexpr short MaxDiagramLength = 200;

    // Folder and template defaults lie in the program's root folder.
    explicit TDamageConfig(QObject *parent = nullptr);

    // Copies every property of `other`.
    void Assign(const TDamageConfig &other);

    bool CopyDmgData() const { return m_copyDmgData; }
    void SetCopyDmgData(bool value) { m_copyDmgData = value; }
    QString FolderDmgFile() const { return m_folderDmgFile; }
    // Taken as given: no separator is added and the folder isn't looked up, so a wrong path shows
    // only when the folder is used.
    void SetFolderDmgFile(const QString &value) { m_folderDmgFile = value; }
    int DmgFormTop() const { return m_dmgFormTop; }
    void SetDmgFormTop(int value) { m_dmgFormTop = value; }
    int DmgFormLeft() const { return m_dmgFormLeft; }
    void SetDmgFormLeft(int value) { m_dmgFormLeft = value; }
    int DmgFormHeight() const { return m_dmgFormHeight; }
    void SetDmgFormHeight(int value) { m_dmgFormHeight = value; }
    int DmgFormWidth() const { return m_dmgFormWidth; }
    void SetDmgFormWidth(int value) { m_dmgFormWidth = value; }
    int DmgFormParam1() const { return m_dmgFormParam1; }
    // Cut to MaxFormParam1 when stored.
    void SetDmgFormParam1(int value) { m_dmgFormParam1 = value > MaxFormParam1 ? MaxFormParam1 : value; }
    bool ShowDmgElemTree() const { return m_showDmgElemTree; }
    void SetShowDmgElemTree(bool value) { m_showDmgElemTree = value; }
    bool ShowDmgElemList() const { return m_showDmgElemList; }
    void SetShowDmgElemList(bool value) { m_showDmgElemList = value; }
    bool ShowNormLevels() const { return m_showNormLevels; }
    void SetShowNormLevels(bool value) { m_showNormLevels = value; }
    double DmgCreateBldLength() const { return m_dmgCreateBldLength; }
    void SetDmgCreateBldLength(double value) { m_dmgCreateBldLength = value; }
    double DmgCreateBldBeamHeight() const { return m_dmgCreateBldBeamHeight; }
    void SetDmgCreateBldBeamHeight(double value) { m_dmgCreateBldBeamHeight = value; }
    double DmgCreateBldSlabWidth() const { return m_dmgCreateBldSlabWidth; }
    void SetDmgCreateBldSlabWidth(double value) { m_dmgCreateBldSlabWidth = value; }
    double DmgCreateBldSlabConsolesWidth() const { return m_dmgCreateBldSlabConsolesWidth; }
    void SetDmgCreateBldSlabConsolesWidth(double value) { m_dmgCreateBldSlabConsolesWidth = value; }
    short DmgCreateBldType() const { return m_dmgCreateBldType; }
    void SetDmgCreateBldType(short value) { m_dmgCreateBldType = value; }
    short DmgCreateBldInputMethod() const { return m_dmgCreateBldInputMethod; }
    void SetDmgCreateBldInputMethod(short value) { m_dmgCreateBldInputMethod = value; }
    short DmgCreateSupType() const { return m_dmgCreateSupType; }
    void SetDmgCreateSupType(short value) { m_dmgCreateSupType = value; }
    short DmgCreateSupInputMethod() const { return m_dmgCreateSupInputMethod; }
    void SetDmgCreateSupInputMethod(short value) { m_dmgCreateSupInputMethod = value; }
    short DmgCreateSupBuildingsType() const { return m_dmgCreateSupBuildingsType; }
    void SetDmgCreateSupBuildingsType(short value) { m_dmgCreateSupBuildingsType = value; }
    // -1.0: no extra value.
    double DmgCreateSupExtra() const { return m_dmgCreateSupExtra; }
    // Pass -1.0 to clear the extra; 0.0 is an ordinary value and doesn't mean that none was
    // entered.
    void SetDmgCreateSupExtra(double value) { m_dmgCreateSupExtra = value; }
    short DmgCreateSupPedestalsNeed() const { return m_dmgCreateSupPedestalsNeed; }
    void SetDmgCreateSupPedestalsNeed(short value) { m_dmgCreateSupPedestalsNeed = value; }
    QString DmgDiagramTemplate() const { return m_dmgDiagramTemplate; }
    void SetDmgDiagramTemplate(const QString &value) { m_dmgDiagramTemplate = value; }
    bool DmgDiagramCloseExcel() const { return m_dmgDiagramCloseExcel; }
    void SetDmgDiagramCloseExcel(bool value) { m_dmgDiagramCloseExcel = value; }
    short DmgDiagramLength() const { return m_dmgDiagramLength; }
    void SetDmgDiagramLength(short value) { m_dmgDiagramLength = value; }
    uint SafeSpeed_DatCRC() const { return m_safeSpeed_DatCRC; }
    // Unsigned, so a checksum above 2147483647 keeps its value instead of turning negative.
    void SetSafeSpeed_DatCRC(uint value) { m_safeSpeed_DatCRC = value; }
    uint ReqGabarit_DatCRC() const { return m_reqGabarit_DatCRC; }
    void SetReqGabarit_DatCRC(uint value) { m_reqGabarit_DatCRC = value; }
    uint Scores_DatCRC() const { return m_scores_DatCRC; }
    void SetScores_DatCRC(uint value) { m_scores_DatCRC = value; }

private:
    bool m_copyDmgData = false;
    // Set in the constructor to the root folder's path followed directly by "DmgFiles". The join
    // puts no separator between them, so the root path has to bring its own.
    QString m_folderDmgFile;
    // With these four defaults the form spans 50 to 450 from top to bottom and 50 to 650 from left
    // to right.
    int m_dmgFormTop = 50;
    int m_dmgFormLeft = 50;
    int m_dmgFormHeight = 400;
    int m_dmgFormWidth = 600;
    // The initialiser bypasses the cut in SetDmgFormParam1, so a new default must itself be no
    // greater than MaxFormParam1.
    int m_dmgFormParam1 = 2;
    bool m_showDmgElemTree = true;
    bool m_showDmgElemList = true;
    bool m_showNormLevels = true;
    double m_dmgCreateBldLength = 11.36;
    double m_dmgCreateBldBeamHeight = 1.0;
    double m_dmgCreateBldSlabWidth = 12.0;
    double m_dmgCreateBldSlabConsolesWidth = 2.0;
    short m_dmgCreateBldType = 186;
    short m_dmgCreateBldInputMethod = 2;
    // 4015 fits a short, which ends at 32767; a larger type number would need a wider type here,
    // in the accessors and in the property.
    short m_dmgCreateSupType = 4015;
    short m_dmgCreateSupInputMethod = 2;
    short m_dmgCreateSupBuildingsType = 1;
    double m_dmgCreateSupExtra = -1.0;
    // A number and not a bool, so values other than 0 and 1 are kept as they are.
    short m_dmgCreateSupPedestalsNeed = 1;
    QString m_dmgDiagramTemplate;
    bool m_dmgDiagramCloseExcel = false;
    // 56 lies within the 5 to 200 given by the two diagram length constants.
    short m_dmgDiagramLength = 56;
    // Zero until a checksum is stored. A real checksum can also be zero, so this value alone
    // doesn't prove that none was written.
    uint m_safeSpeed_DatCRC = 0;
    uint m_reqGabarit_DatCRC = 0;
    uint m_scores_DatCRC = 0;
};
