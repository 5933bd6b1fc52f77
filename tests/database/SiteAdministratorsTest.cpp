// Only the site's administrators configure it: every configuration command
// logs its user on and refuses anyone outside the administrators' group; a
// site without administrators gets its first one without a log-on.

#include "CtlRunner.h"
#include "DataModuleFixture.h"
#include "SiteSettings.h"

#include <QFile>

namespace
{

const char* const kNoUser = "Оперативные журналы. ОШИБКА - Не задан номер пользователя и пароль";
const char* const kWrongPassword =
    "Оперативные журналы. ОШИБКА - Пароль не верен. В доступе отказано";

} // namespace

class SiteAdministrators : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // An operator (group 0) and the journal, reference and equipment
        // the commands would change.
        exec("INSERT INTO PERSONS (UID, FIO, PWDHASH, GID) VALUES (1, 'Оператор', "
             "'D033E22AE348AEB5660FC2140AEC35850C4DA997', 0)"); // password "admin"
        addJournal("A`", "Журнал");
        addReference("STATES", {"Открыта"});
        addEquipment("PS`", "Подстанция", "1");
    }
    // What the commands below could change, as one text.
    QString configuration()
    {
        return QStringList{scalar("SELECT COUNT(*) FROM PERSONS").toString(),
                           scalar("SELECT COUNT(*) FROM PERSONS WHERE PUBLICKEY IS NOT NULL").toString(),
                           scalar("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH = 'A`'").toString(),
                           scalar("SELECT COUNT(*) FROM USERFORMS").toString(),
                           scalar("SELECT COUNT(*) FROM EQUIPMENT").toString(),
                           scalar("SELECT aValue FROM STATES WHERE aCode = 1").toString().trimmed(),
                           QString::number(database::AdministratorsGroup(*server).value_or(-1))}
            .join(" | ");
    }
};

TEST_P(SiteAdministrators, ConfigurationNeedsAnAdministratorsLogOn)
{
    Ctl ctl(*db);
    QFile templateFile(ctl.file("t.ldt"));
    ASSERT_TRUE(templateFile.open(QIODevice::WriteOnly));
    templateFile.write("band master 10\nend\n");
    templateFile.close();
    const QList<QStringList> commands = {
        {"add-user", "99", "X", "x", "1"},
        {"set-public-key", "1", "AAAA"},
        {"journal-update", "A`", "Другое"},
        {"template-import", "A`", "Отчёт", ctl.file("t.ldt")},
        {"eq-add", "PS`T1`", "Трансформатор"},
        {"ref-set", "STATES", "1", "Закрыта"},
        {"admin-group", "5"},
    };
    const struct {
        const char* who;
        QStringList credentials;
        const char* refusal;
    } users[] = {
        {"nobody", {"--password", "admin"}, kNoUser},
        {"a wrong password", {"--user", "9000", "--password", "wrong"}, kWrongPassword},
        {"an operator", {"--user", "1", "--password", "admin"}, database::kAdministratorsOnly},
    };
    // The administrator of the runner exists, so that no first one is made.
    ASSERT_EQ(ctl({"eq-orphans"}).exitCode, 0);
    const QString before = configuration();
    for (const QStringList& command : commands) {
        for (const auto& user : users) {
            SCOPED_TRACE((command.first() + " by " + user.who).toStdString());
            const CtlResult run = ctl(command + user.credentials);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, QString::fromUtf8(user.refusal) + "\n");
        }
        // The site's administrator may.
        EXPECT_EQ(ctl(command).exitCode, 0) << command.join(' ').toStdString();
    }
    EXPECT_NE(configuration(), before);
}

// The first administrator comes without a log-on, and only he; the password
// may come from LOGDESK_PASSWORD.
TEST_P(SiteAdministrators, TheFirstAdministratorNeedsNoLogOnAndThePasswordMayComeFromTheEnvironment)
{
    Ctl ctl(*db);
    const QStringList noLogOn = {"--password", ""};
    EXPECT_EQ(ctl(QStringList{"add-user", "50", "Оператор 2", "pw", "0"} + noLogOn).exitCode, 1);
    EXPECT_EQ(ctl(QStringList{"add-user", "51", "Главный", "pw", "1"} + noLogOn).exitCode, 0);
    const CtlResult second = ctl(QStringList{"add-user", "52", "Второй", "pw", "1"} + noLogOn);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, QString::fromUtf8(kNoUser) + "\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM PERSONS WHERE UID IN (50, 52)"), 0);

    qputenv("LOGDESK_PASSWORD", "pw");
    const CtlResult fromEnvironment = ctl({"add-user", "53", "Третий", "x", "0", "--user", "51"});
    qunsetenv("LOGDESK_PASSWORD");
    EXPECT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM PERSONS WHERE UID = 53"), 1);
}

INSTANTIATE_BACKENDS(SiteAdministrators);
