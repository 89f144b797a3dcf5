#include "platform/ui/help.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(THelpSet)

namespace {

void WriteTopic(const QString &folder, const QString &set, const QString &name, const QByteArray &body)
{
    QVERIFY(QDir().mkpath(folder + u'/' + set));
    QFile file(folder + u'/' + set + u'/' + name + QStringLiteral(".html"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>");
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        SetHelpFolder(m_dir->path());
    }
    void cleanup()
    {
        CloseHelpWindow();
        SetHelpHandler({});
        SetHelpFolder({});
        m_dir.reset();
    }

    void setByContext_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<THelpSet>("set");
        QTest::addColumn<QString>("file");
        QTest::newRow("1: the program's help") << 1 << THelpSet::Main << QStringLiteral("main/1.html");
        QTest::newRow("49999: still the program's") << 49999 << THelpSet::Main << QStringLiteral("main/49999.html");
        QTest::newRow("50000: wear") << 50000 << THelpSet::Wear << QStringLiteral("wear/50000.html");
        QTest::newRow("65499: still wear") << 65499 << THelpSet::Wear << QStringLiteral("wear/65499.html");
        QTest::newRow("65500: repair planning")
            << 65500 << THelpSet::RepairPlanning << QStringLiteral("repair/65500.html");
        QTest::newRow("2000000000: repair planning")
            << 2000000000 << THelpSet::RepairPlanning << QStringLiteral("repair/2000000000.html");
    }
    void setByContext()
    {
        QFETCH(int, context);
        QFETCH(THelpSet, set);
        QFETCH(QString, file);
        QCOMPARE(HelpSetOf(context), set);
        QCOMPARE(HelpTopicFile(set, context), m_dir->path() + u'/' + file);
    }

    void missingTopicNamesSetAndNumber_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("text");
        QTest::newRow("main") << 120 << QStringLiteral("В справке «Velmarod» нет раздела 120.");
        QTest::newRow("wear") << 50010 << QStringLiteral("В справке «Износ» нет раздела 50010.");
        QTest::newRow("repair planning") << 65510
                                         << QStringLiteral("В справке «Планирование ремонтов» нет раздела 65510.");
    }
    void missingTopicNamesSetAndNumber()
    {
        QFETCH(int, context);
        QFETCH(QString, text);
        // Another set's topic of the same number does not stand in for it.
        WriteTopic(m_dir->path(), QStringLiteral("main"), QString::number(context + 1), "other");
        QCOMPARE(HelpPopupText(context), text);
        ShowHelpTopic(context);
        QVERIFY(HelpWindow());
        QCOMPARE(HelpWindow()->Browser->toPlainText(), text);
    }

    void topicFoundAndShown()
    {
        WriteTopic(m_dir->path(), QStringLiteral("wear"), QStringLiteral("50020"),
                   "<p>Износ пролётного строения</p><a href=\"contents.html\">К содержанию</a>");
        WriteTopic(m_dir->path(), QStringLiteral("wear"), QStringLiteral("contents"), "<p>Содержание износа</p>");
        QVERIFY(!HelpWindow());

        ShowHelpTopic(50020);
        THelpWindow *window = HelpWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Справка: Износ"));
        QCOMPARE(window->Browser->source(), QUrl::fromLocalFile(HelpTopicFile(THelpSet::Wear, 50020)));
        QVERIFY(window->Browser->toPlainText().contains(QStringLiteral("Износ пролётного строения")));
        QVERIFY(HelpPopupText(50020).contains(QStringLiteral("Износ пролётного строения")));

        // The window's contents are those of the set it shows.
        window->findChild<QAction *>(QStringLiteral("ActHelpContents"))->trigger();
        QCOMPARE(window->Browser->toPlainText().trimmed(), QStringLiteral("Содержание износа"));
        QVERIFY(window->findChild<QAction *>(QStringLiteral("ActHelpBack"))->isEnabled());

        // One window for the run.
        ShowHelpContents();
        QCOMPARE(HelpWindow(), window);
        QCOMPARE(window->Browser->toPlainText(), QStringLiteral("В справке «Velmarod» нет содержания."));
    }

    void windowStaysUsableOverModalDialog()
    {
        auto dialog = std::make_unique<QDialog>();
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        QCOMPARE(QApplication::activeModalWidget(), dialog.get());

        ShowHelpTopic(7);
        QPointer<THelpWindow> window = HelpWindow();
        QVERIFY(window);
        QCOMPARE(window->parentWidget(), dialog.get());
        QVERIFY(window->isWindow());

        dialog.reset();
        QVERIFY(window);
        QCOMPARE(window->parentWidget(), nullptr);
        QVERIFY(!window->isVisible());
    }

    void installedHandlerTakesRequests()
    {
        QList<QPair<THelpKind, int>> seen;
        SetHelpHandler([&seen](THelpKind kind, int context) { seen.append({kind, context}); });
        ShowHelpPopup(0);
        ShowHelpTopic(0);
        ShowHelpPopup(5);
        ShowHelpTopic(50001);
        ShowHelpContents();
        const QList<QPair<THelpKind, int>> expected{
            {THelpKind::Popup, 5}, {THelpKind::Topic, 50001}, {THelpKind::Contents, 0}};
        QCOMPARE(seen, expected);
        QVERIFY(!HelpWindow());
    }

    // Every set ships a contents page, and every link between shipped topics leads to one.
    void shippedTopicsHold()
    {
        SetHelpFolder(QStringLiteral(VELMAROD_HELP_DIR));
        const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
        for (THelpSet set : {THelpSet::Main, THelpSet::Wear, THelpSet::RepairPlanning}) {
            const QString contents = HelpTopicFile(set, 0);
            QVERIFY2(QFile::exists(contents), qPrintable(contents));
            const QDir folder = QFileInfo(contents).dir();
            for (const QString &name : folder.entryList({QStringLiteral("*.html")})) {
                QFile file(folder.filePath(name));
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString html = QString::fromUtf8(file.readAll());
                for (auto match = link.globalMatch(html); match.hasNext();) {
                    const QString target = match.next().captured(1);
                    QVERIFY2(folder.exists(target), qPrintable(name + QStringLiteral(" -> ") + target));
                }
            }
        }
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
