// The settings walk against writing and reading the same values by hand:
// what the property walker costs over plain registry calls.

#include "framework/settings/config.h"
#include "framework/settings/s_reg.h"
#include "platform/registry/registry.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

const QString Key = QStringLiteral("\\Software\\Velmarod\\2.0\\State");

// The same values the walker writes for the top level, written directly.
void WriteByHand(const TVelmarodConfig &config, TRegistry &reg)
{
    const QMetaObject *meta = config.metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        const QString name = QString::fromLatin1(prop.name());
        const QVariant value = prop.read(&config);
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            reg.WriteString(name, value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
            reg.WriteInteger(name, qint32(value.toLongLong()));
            break;
        case QMetaType::Double:
            reg.WriteFloat(name, value.toDouble());
            break;
        case QMetaType::QString:
            reg.WriteString(name, value.toString());
            break;
        default:
            break;
        }
    }
}

void BM_WalkerSave(benchmark::State &state)
{
    TVelmarodConfig config;
    for (auto _ : state)
        SaveToRegistry(&config, Key);
}

void BM_DirectSave(benchmark::State &state)
{
    TVelmarodConfig config;
    for (auto _ : state) {
        TRegistry reg;
        reg.OpenKey(Key, true);
        WriteByHand(config, reg);
        reg.CloseKey();
    }
}

void BM_WalkerLoad(benchmark::State &state)
{
    TVelmarodConfig config;
    SaveToRegistry(&config, Key);
    for (auto _ : state)
        LoadFromRegistry(&config, Key);
}

void BM_DirectLoad(benchmark::State &state)
{
    TVelmarodConfig config;
    SaveToRegistry(&config, Key);
    for (auto _ : state) {
        TRegistry reg;
        reg.OpenKey(Key, false);
        for (const QString &name : reg.GetValueNames()) {
            switch (reg.GetDataType(name)) {
            case TRegDataType::rdInteger:
                benchmark::DoNotOptimize(reg.ReadInteger(name));
                break;
            case TRegDataType::rdString:
                benchmark::DoNotOptimize(reg.ReadString(name));
                break;
            default:
                benchmark::DoNotOptimize(reg.ReadBinaryData(name));
                break;
            }
        }
    }
}

BENCHMARK(BM_WalkerSave)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectSave)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WalkerLoad)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectLoad)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("VELMAROD_HOME", home.path().toUtf8());

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio save %.2f\n", reporter.Ratio("BM_WalkerSave", "BM_DirectSave"));
    std::printf("ratio load %.2f\n", reporter.Ratio("BM_WalkerLoad", "BM_DirectLoad"));
    return 0;
}
