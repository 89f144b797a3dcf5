#include <QtTest>
class Placeholder_sndkey : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_GUILESS_MAIN(Placeholder_sndkey)
#include "test_sndkey.moc"
