#include <QtTest>
class Placeholder_settings : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_settings)
#include "test_settings.moc"
