// spancalc: the load-passage check of one bridge of a working database, for a vehicle given as the texts of a Load
// record (or a Load record of that database). Prints "state N", "risky F" and "axis F", one a line; with --log
// also writes "Calc.Log" and prints "log PATH". Exit code 0 when the calculation ran, 2 on a usage error (a bridge
// the database does not hold among them), 1 when the calculation failed.

#include "loadcalc/loads/load_record.h"
#include "loadcalc/span/bridge_passage.h"
#include "loadcalc/span/calc_log.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace {

QString FactorText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

bool ReadNumber(const QCommandLineParser &parser, const QString &name, double &value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    value = parser.value(name).toDouble(&ok);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("spancalc"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The load-passage check of a bridge of a working database for one vehicle."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("db"), QStringLiteral("Folder of the working database."), QStringLiteral("folder")},
        {QStringLiteral("bridge"), QStringLiteral("Bridge number (Brd_No)."), QStringLiteral("number")},
        {QStringLiteral("load-no"), QStringLiteral("Take the vehicle from this Load record."),
         QStringLiteral("number")},
        {QStringLiteral("axes"), QStringLiteral("Load_NumberAxes."), QStringLiteral("count")},
        {QStringLiteral("distances"), QStringLiteral("Load_DistanceOfAxes, m."), QStringLiteral("list")},
        {QStringLiteral("loads"), QStringLiteral("Load_LoadOfAxes, t."), QStringLiteral("list")},
        {QStringLiteral("tracks"), QStringLiteral("Load_WheelsTrack, m."), QStringLiteral("list")},
        {QStringLiteral("width"), QStringLiteral("Load_Width, m."), QStringLiteral("value")},
        {QStringLiteral("safety"), QStringLiteral("Load_SafetyFactor (1 by default)."), QStringLiteral("value")},
        {QStringLiteral("dynamic"), QStringLiteral("Load_DynamicFactor (1 by default)."), QStringLiteral("value")},
        {QStringLiteral("log"), QStringLiteral("Write Calc.Log.")},
    };
    parser.addOptions(options);
    parser.process(app);

    bool bridgeOk = false;
    const int bridge = parser.value(QStringLiteral("bridge")).toInt(&bridgeOk);
    if (!parser.isSet(QStringLiteral("db")) || !bridgeOk) {
        err << "spancalc: --db and --bridge are required (see --help)\n";
        return 2;
    }

    // No window: a message of the calculation goes to the error stream and is answered OK.
    SetMessageBoxAnswerer([&err](const QString &text, const QString &caption, unsigned) {
        err << caption << ": " << QString(text).replace(u'\r', u'\n') << '\n';
        err.flush();
        return IDOK;
    });

    try {
        TDatabase database(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
        database.Open(QDir(parser.value(QStringLiteral("db"))).absolutePath());
        // A bridge that is not there has no span structure either, which the calculation would report as missing
        // data: say what is wrong instead.
        if (database.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge WHERE Brd_No = ?"), {bridge}).toInt()
            == 0) {
            err << "spancalc: no bridge " << bridge << '\n';
            return 2;
        }

        TLoadRecord record;
        if (parser.isSet(QStringLiteral("load-no"))) {
            TQuery load;
            load.SetDatabaseName(QStringLiteral("Velmarod"));
            load.SetSQL({QStringLiteral("SELECT * FROM Load WHERE Load_No = :No")});
            load.ParamByName(QStringLiteral("No"))->SetAsInteger(parser.value(QStringLiteral("load-no")).toInt());
            load.Open();
            if (load.IsEmpty()) {
                err << "spancalc: no Load record " << parser.value(QStringLiteral("load-no")) << '\n';
                return 2;
            }
            record = ReadLoadRecord(load);
        } else {
            record.Load_NumberAxes = parser.value(QStringLiteral("axes")).toInt();
            record.Load_DistanceOfAxes = parser.value(QStringLiteral("distances"));
            record.Load_LoadOfAxes = parser.value(QStringLiteral("loads"));
            record.Load_WheelsTrack = parser.value(QStringLiteral("tracks"));
            record.Load_SafetyFactor = 1.0;
            record.Load_DynamicFactor = 1.0;
            if (!ReadNumber(parser, QStringLiteral("width"), record.Load_Width)
                || !ReadNumber(parser, QStringLiteral("safety"), record.Load_SafetyFactor)
                || !ReadNumber(parser, QStringLiteral("dynamic"), record.Load_DynamicFactor)) {
                err << "spancalc: --width, --safety and --dynamic take numbers\n";
                return 2;
            }
        }
        std::unique_ptr<TMovingLoad> vehicle;
        try {
            vehicle = CreateMovingLoad(record);
        } catch (const Exception &e) {
            err << "spancalc: " << QString(e.Message()).replace(u'\r', u'\n') << '\n';
            return 2;
        }

        TBridgePassageForm form;
        form.Vehicle = vehicle.get();
        form.StateFactors = ReadStateFactors(bridge);
        form.CalcWithLog = parser.isSet(QStringLiteral("log"));
        form.BridgeHeading = QStringLiteral("\tРАСЧЕТ НА ПРОПУСК НАГРУЗКИ\r\n\tсооружение %1\r\n").arg(bridge);
        TPassageResult result;
        try {
            result = CalcBridgePassage(bridge, form);
        } catch (const EAbort &) {
            // The silent abort ends the bridge as not performed; its message, if any, was shown already.
            result = TPassageResult{PassageNotPerformed, 0.0, 0.0};
        }
        out << "state " << result.State << '\n';
        out << "risky " << FactorText(result.RiskyFactor) << '\n';
        out << "axis " << FactorText(result.AxisFactor) << '\n';
        if (form.CalcWithLog)
            out << "log " << TCalcLog::CalcLogPath() << '\n';
        return 0;
    } catch (const std::exception &e) {
        out << "state " << int(PassageNotPerformed) << '\n';
        out.flush();
        err << "spancalc: " << ExceptionMessage(e) << '\n';
        return 1;
    }
}
