#include "platform/office/docx_document.h"

#include <QTest>

class TestDocxDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void MissingTemplateNamesPath();
};

void TestDocxDocument::MissingTemplateNamesPath()
{
    const QString path = QStringLiteral("/nonexistent/Form1.dotx");
    try {
        TDocxDocument::FromTemplate(path);
        QFAIL("no error");
    } catch (const EOfficeError &e) {
        QVERIFY(e.Message().contains(path));
    }
}

QTEST_GUILESS_MAIN(TestDocxDocument)
#include "test_docx_document.moc"
