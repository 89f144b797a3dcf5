/*
 * Hands scripted replies to the program's message boxes: the variable is parsed once into a queue,
 * and the installed callback takes one number from its front per question.
 */
#include "installer/run/run_answers.h"

#include "platform/ui/message_box.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>

bool InstallAnswersFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("VELMAROD_ANSWERS"))
        return false;
    auto answers = std::make_shared<QList<int>>();
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // A word that is no number becomes 0: "6, x 7" queues 6, 0, 7.
    for (const QString &word : qEnvironmentVariable("VELMAROD_ANSWERS").split(separators, Qt::SkipEmptyParts))
        answers->append(word.toInt());
    SetMessageBoxAnswerer([answers](const QString &text, const QString &caption, unsigned) {
        const QByteArray line = (u'[' + caption + QStringLiteral("] ") + text + u'\n').toUtf8();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        // _Exit runs no destructors and no exit handlers.
        if (answers->isEmpty())
            std::_Exit(3);
        return answers->takeFirst();
    });
    return true;
}
