/*
 * Holds the export choices as plain values, each reachable both through a typed getter and setter
 * and by name through Qt's property system. The constructor fills in the template path, the member
 * initialisers set the switches, and Assign relies on the property list to carry all of it over.
 * No setter checks its value, acts on another setting or emits a signal, so the setters can be
 * called in any order.
 */
#pragma once

// How list grids are exported to Excel: the template and the look of the
// sheet. Kept by the settings under the sub-key "ExcelProperty"; data only.

#include <QObject>
#include <QString>

// A new setting needs a Q_PROPERTY line as well as a field, or Assign will skip it. A QObject
// can't be copied with =, so Assign is the way to take over another object's values.
class TExcelProperty : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Template READ Template WRITE SetTemplate)
    Q_PROPERTY(bool CaptionBold READ CaptionBold WRITE SetCaptionBold)
    Q_PROPERTY(bool CaptionItalic READ CaptionItalic WRITE SetCaptionItalic)
    Q_PROPERTY(bool CaptionFill READ CaptionFill WRITE SetCaptionFill)
    Q_PROPERTY(bool GroupByRegion READ GroupByRegion WRITE SetGroupByRegion)
    Q_PROPERTY(bool GroupByWay READ GroupByWay WRITE SetGroupByWay)
    Q_PROPERTY(bool AsTemplate READ AsTemplate WRITE SetAsTemplate)
    Q_PROPERTY(bool Landscape READ Landscape WRITE SetLandscape)
    Q_PROPERTY(bool WidthOnePage READ WidthOnePage WRITE SetWidthOnePage)
    Q_PROPERTY(bool CloseExcel READ CloseExcel WRITE SetCloseExcel)
public:
    // Template: "Excel/Документ Velmarod.xltx" in the program's root folder.
    explicit TExcelProperty(QObject *parent = nullptr);

    // Copies every property of `other`.
    void Assign(const TExcelProperty &other);

    QString Template() const { return m_template; }
    // The path is stored as given; whether the file exists isn't looked at here.
    void SetTemplate(const QString &value) { m_template = value; }
    bool CaptionBold() const { return m_captionBold; }
    void SetCaptionBold(bool value) { m_captionBold = value; }
    bool CaptionItalic() const { return m_captionItalic; }
    void SetCaptionItalic(bool value) { m_captionItalic = value; }
    bool CaptionFill() const { return m_captionFill; }
    void SetCaptionFill(bool value) { m_captionFill = value; }
    bool GroupByRegion() const { return m_groupByRegion; }
    void SetGroupByRegion(bool value) { m_groupByRegion = value; }
    bool GroupByWay() const { return m_groupByWay; }
    void SetGroupByWay(bool value) { m_groupByWay = value; }
    bool AsTemplate() const { return m_asTemplate; }
    void SetAsTemplate(bool value) { m_asTemplate = value; }
    bool Landscape() const { return m_landscape; }
    void SetLandscape(bool value) { m_landscape = value; }
    bool WidthOnePage() const { return m_widthOnePage; }
    void SetWidthOnePage(bool value) { m_widthOnePage = value; }
    bool CloseExcel() const { return m_closeExcel; }
    void SetCloseExcel(bool value) { m_closeExcel = value; }

private:
    QString m_template;
    // Of the switches, only italic captions start off.
    bool m_captionBold = true;
    bool m_captionItalic = false;
    bool m_captionFill = true;
    bool m_groupByRegion = true;
    bool m_groupByWay = true;
    bool m_asTemplate = true;
    bool m_landscape = true;
    bool m_widthOnePage = true;
    bool m_closeExcel = true;
};
