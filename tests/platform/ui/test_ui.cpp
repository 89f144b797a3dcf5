#include <QtTest>
class Placeholder_ui : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_ui)
#include "test_ui.moc"
