#include "platform/office/office_renderer.h"

#include <QProcess>
#include <QTemporaryDir>

TOfficeRenderer::TOfficeRenderer(QObject *parent)
    : QObject(parent)
{}
TOfficeRenderer::~TOfficeRenderer() = default;
void TOfficeRenderer::SetOfficeProgram(const QString &) {}
void TOfficeRenderer::SetPrintProgram(const QString &) {}
QString TOfficeRenderer::OfficeProgram()
{
    return {};
}
QString TOfficeRenderer::PrintProgram()
{
    return {};
}
bool TOfficeRenderer::IsAvailable() const
{
    return false;
}
bool TOfficeRenderer::CanPrint() const
{
    return false;
}
QString TOfficeRenderer::OfficeMissingText()
{
    return {};
}
QString TOfficeRenderer::PrintMissingText()
{
    return {};
}
QStringList TOfficeRenderer::ConvertToPdf(const QStringList &, const QString &, int)
{
    throw EOfficeUnavailable(OfficeMissingText());
}
void TOfficeRenderer::Stop() {}
void TOfficeRenderer::Print(const QString &, const QString &, int)
{
    throw EOfficeUnavailable(PrintMissingText());
}
int TOfficeRenderer::PdfPageCount(const QString &)
{
    return -1;
}
int TOfficeRenderer::PdfPageCount(const QByteArray &)
{
    return -1;
}
QByteArray TOfficeRenderer::RunChild(const QString &, const QStringList &, int, const QString &)
{
    return {};
}
