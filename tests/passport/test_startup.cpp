#include <QtTest>
class Placeholder_startup : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_startup)
#include "test_startup.moc"
