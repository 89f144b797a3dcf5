#include <QtTest>
class Placeholder_text : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_text)
#include "test_text.moc"
