#include <QtTest>
class Placeholder_utils : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_utils)
#include "test_utils.moc"
