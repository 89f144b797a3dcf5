#include <QtTest>
class Placeholder_registry : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_registry)
#include "test_registry.moc"
