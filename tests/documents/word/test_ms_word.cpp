#include "documents/word/ms_word.h"

#include <QTest>

class TestMSWord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void NoDocumentsAtFirst();
};

void TestMSWord::NoDocumentsAtFirst()
{
    TMSWord word;
    QCOMPARE(word.GetWindowCount(), 0);
    QVERIFY(!word.FindDocument(QStringLiteral("Титул")));
}

QTEST_GUILESS_MAIN(TestMSWord)
#include "test_ms_word.moc"
