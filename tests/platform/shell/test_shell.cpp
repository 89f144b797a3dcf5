#include <QtTest>
class Placeholder_shell : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_shell)
#include "test_shell.moc"
