// Report templates on arbitrary bytes: the parser never fails other than with
// its error, and what it accepts lays out over a few records with history
// without crashing, recursing without end or reading outside its data.

#include "DataSet.h"
#include "Error.h"
#include "ReportEngine.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QGuiApplication>
#include <cstdint>

namespace
{

// FillRecords builds the same three record rows each run, with NUM 0 to 2 and dates one day apart,
// plus one signed history row, so a crash depends only on the template bytes.
void FillRecords(platform::DataSet& records, platform::DataSet& history)
{
    using platform::FieldType;
    for (const char* name : {"FULLDESCRIPTION", "E_OBJECT", "COMMENT", "S_STATE"})
        records.addFieldDef(name, FieldType::String, 100);
    records.addFieldDef("NUM", FieldType::Integer);
    records.addFieldDef("DATE1", FieldType::DateTime);
    records.open();
    const QDateTime moment(QDate(2026, 12, 1), QTime(8, 30));
    for (int i = 0; i < 3; ++i)
        records.appendRow({QStringLiteral("Журнал`Смена`"), QStringLiteral("ПС`Т1`"),
                           QStringLiteral("запись %1").arg(i), QStringLiteral("Открыта"), i,
                           moment.addDays(i)});
    history.addFieldDef("FIO", FieldType::String, 50);
    history.addFieldDef("COMMENT", FieldType::String, 100);
    history.addFieldDef("KIND", FieldType::Integer);
    history.addFieldDef("KINDEXPLAIN", FieldType::String, 30);
    history.addFieldDef("DATECREATE", FieldType::DateTime);
    history.open();
    history.appendRow({QStringLiteral("Иванов"), QStringLiteral("Разрешить"), 100,
                       QStringLiteral("Подписана"), moment});
}

} // namespace

// Texts are measured with fonts: a GUI application, offscreen.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The platform must be set before the application is constructed, or the offscreen plugin
    // would not be chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt messages are dropped so that parser and layout warnings do not flood the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // QGuiApplication keeps a reference to argc, so the count is copied into a static that lives
    // as long as the static application.
    static int appArgc = *argc;
    static QGuiApplication app(appArgc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::shared_ptr<const reports::ReportTemplate> layout;
    try {
        // Only platform::Error counts as an expected rejection; any other exception escapes and is
        // reported by the fuzzer.
        layout = std::make_shared<const reports::ReportTemplate>(reports::CheckTemplate(bytes));
    } catch (const platform::Error&) {
        return 0;
    }
    platform::DataSet records, history;
    FillRecords(records, history);
    reports::ReportSources sources;
    sources.records = &records;
    sources.history = &history;
    // openHistory does nothing because the history set is already filled and open.
    sources.openHistory = [] {};
    // Errors raised while laying out are accepted; this target looks only for crashes, endless
    // recursion and reads outside the data.
    try {
        (void)reports::BuildReport(layout, sources);
    } catch (const platform::Error&) {
    }
    return 0;
}
