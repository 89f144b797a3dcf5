// The settings walk against writing and reading the same values by hand:
// what the property walker costs over plain registry calls; and loading the
// settings from a large export against merely reading that file's lines.

#include "framework/settings/config.h"
#include "framework/settings/s_reg.h"
#include "platform/registry/registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaProperty>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <map>

namespace {

// The four small save and load benchmarks share this key, so the hand-written loops and the walker
// work on the same place in the registry.
const QString Key = QStringLiteral("\\Software\\Velmarod\\2.0\\State");

// The same values the walker writes for the top level, written directly.
void WriteByHand(const TVelmarodConfig &config, TRegistry &reg)
{
    const QMetaObject *meta = config.metaObject();
    // Starting past QObject's own properties leaves out objectName, which is not a setting.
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
            // Going through toLongLong lets one branch serve all three integer kinds. A UInt above
            // 2147483647 wraps in the cast: 4294967295 is stored as -1.
            reg.WriteInteger(name, qint32(value.toLongLong()));
            break;
        case QMetaType::Double:
            reg.WriteFloat(name, value.toDouble());
            break;
        case QMetaType::QString:
            reg.WriteString(name, value.toString());
            break;
        // Properties of any other kind, such as enums, are passed over, so they add nothing to the
        // direct time.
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
        // Creating the registry object and opening and closing the key are inside the loop, so the
        // direct time includes them in each pass.
        TRegistry reg;
        reg.OpenKey(Key, true);
        WriteByHand(config, reg);
        reg.CloseKey();
    }
}

void BM_WalkerLoad(benchmark::State &state)
{
    TVelmarodConfig config;
    // Saved before timing starts, so the load finds its values even when a filter runs this
    // benchmark alone.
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
        // The names come from the key itself, not from the config's properties, and each value is
        // read by its stored type. The results go to DoNotOptimize so that the compiler cannot
        // drop the reads.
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

// A settings file of 200 000 values: the program's own key, one key of 50 000
// values and 1 500 sibling keys of 100 values each, of all three kinds.
class TLargeExport
{
public:
    TLargeExport()
    {
        const QByteArray saved = qgetenv("VELMAROD_HOME");
        qputenv("VELMAROD_HOME", m_home.path().toUtf8());
        // The cache is dropped once the variable points to m_home, so that the writes below do not
        // go to a hive held from the earlier home.
        ResetRegistryCache();
        TVelmarodConfig config;
        SaveToRegistry(&config, Key);
        TRegistry reg;
        auto fill = [&reg](int count) {
            for (int i = 0; i < count; ++i) {
                const QString name = QStringLiteral("Значение %1").arg(i);
                // The index picks the kind, so the three kinds take turns: 50 000 values give 16
                // 667 strings, 16 667 integers and 16 666 binaries.
                switch (i % 3) {
                case 0:
                    // For i = 1500 the text ends in "км 1500+500".
                    reg.WriteString(name, QStringLiteral("Мост через реку, км %1+%2").arg(i).arg(i % 1000));
                    break;
                case 1:
                    reg.WriteInteger(name, i);
                    break;
                default:
                    // The cast keeps only the low byte, so i = 257 gives sixteen bytes of value 1.
                    reg.WriteBinaryData(name, QByteArray(16, char(i)));
                    break;
                }
            }
        };
        reg.OpenKey(QStringLiteral("\\Software\\Other\\Big"), true);
        fill(50000);
        // These keys add 1500 × 100 = 150 000 values to the 50 000 above. The lambda holds reg by
        // reference, so each fill writes to the key opened just before it.
        for (int k = 0; k < 1500; ++k) {
            reg.OpenKey(QStringLiteral("\\Software\\Other\\Key%1").arg(k), true);
            fill(100);
        }
        reg.CloseKey();
        // Asked for while VELMAROD_HOME still points to m_home.
        m_file = RegistryHiveFile(HKEY_CURRENT_USER);
        ResetRegistryCache();
        qputenv("VELMAROD_HOME", saved);
    }

    QString Home() const { return m_home.path(); }
    QString File() const { return m_file; }

private:
    // Deletes its directory when destroyed, so the export lasts only as long as this object.
    QTemporaryDir m_home;
    QString m_file;
};

TLargeExport &LargeExport()
{
    // Built on the first call and kept until exit: both large benchmarks read one file, and a run
    // that filters them out does not pay for it.
    static TLargeExport file;
    return file;
}

void BM_ReadLines200k(benchmark::State &state)
{
    // Fetched before the loop, so building the export is not timed.
    const QString file = LargeExport().File();
    for (auto _ : state) {
        // The same fresh heap as the load below: first touches of returned pages are costly on some machines.
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
        benchmark::DoNotOptimize(lines.size());
    }
}

void BM_LoadSettings200k(benchmark::State &state)
{
    const QByteArray saved = qgetenv("VELMAROD_HOME");
    // LargeExport() may build the file here; its constructor puts the variable back before this
    // line sets it.
    qputenv("VELMAROD_HOME", LargeExport().Home().toUtf8());
    for (auto _ : state) {
        state.PauseTiming();
        // Without the reset, later rounds could be served from the cache instead of reading the
        // file again.
        ResetRegistryCache();
        // The program loads into a fresh heap: the frees of the last round are not its cost.
        malloc_trim(0);
        state.ResumeTiming();
        TVelmarodConfig config;
        QStringList skipped;
        config.Load(&skipped);
        benchmark::DoNotOptimize(skipped.size());
    }
    // Drops the large hive before the variable goes back, so that later registry use starts from
    // the run's own home.
    ResetRegistryCache();
    qputenv("VELMAROD_HOME", saved);
}

BENCHMARK(BM_WalkerSave)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectSave)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WalkerLoad)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectLoad)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadLines200k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSettings200k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before any benchmark runs, so the saves go to a temporary directory and not to the
    // user's settings.
    qputenv("VELMAROD_HOME", home.path().toUtf8());

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio save %.2f\n", reporter.Ratio("BM_WalkerSave", "BM_DirectSave"));
    std::printf("ratio load %.2f\n", reporter.Ratio("BM_WalkerLoad", "BM_DirectLoad"));
    std::printf("ratio settings200k %.2f\n", reporter.Ratio("BM_LoadSettings200k", "BM_ReadLines200k"));
    return 0;
}
