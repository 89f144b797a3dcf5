// velmarod_manual <help set folder> <title> <output.pdf>: the topics of one help set printed as a PDF manual,
// the contents first, then the numbered topics in order, each from a new page. Exit code 0, or 3 when the
// folder has no topics or the PDF cannot be written.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

namespace {

QString ReadTopic(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The body of a topic page.
QString Body(const QString &html)
{
    const qsizetype open = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype start = open < 0 ? -1 : html.indexOf(u'>', open);
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (start < 0 || end < start)
        return html;
    return html.mid(start + 1, end - start - 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 3) {
        std::fputs("вызов: velmarod_manual <папка справки> <заголовок> <файл.pdf>\n", stderr);
        return 2;
    }
    const QDir folder(arguments[0]);
    QStringList topics = folder.entryList({QStringLiteral("*.html")}, QDir::Files);
    topics.removeAll(QStringLiteral("contents.html"));
    std::sort(topics.begin(), topics.end(), [](const QString &a, const QString &b) {
        return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
    });
    topics.prepend(QStringLiteral("contents.html"));
    QString html = QStringLiteral("<h1>%1</h1>").arg(arguments[1].toHtmlEscaped());
    int found = 0;
    for (const QString &topic : std::as_const(topics)) {
        const QString text = ReadTopic(folder.filePath(topic));
        if (text.isEmpty())
            continue;
        ++found;
        html += QStringLiteral("<div style=\"page-break-before: always\">") + Body(text) + QStringLiteral("</div>");
    }
    if (found == 0) {
        std::fputs((QStringLiteral("velmarod_manual: нет разделов в ") + arguments[0] + u'\n').toUtf8().constData(),
                   stderr);
        return 3;
    }
    QPdfWriter writer(arguments[2]);
    writer.setTitle(arguments[1]);
    writer.setCreator(QStringLiteral("Velmarod"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QTextDocument document;
    document.setHtml(html);
    document.print(&writer);
    if (!QFile::exists(arguments[2])) {
        std::fputs("velmarod_manual: файл не записан\n", stderr);
        return 3;
    }
    return 0;
}
