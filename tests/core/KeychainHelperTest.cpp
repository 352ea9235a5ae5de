/*
 * Tests the keyring storage in two registrations told apart by ORVELLA_EXPECT_NO_KEYRING: each
 * runs one test and skips the other. With a keyring, every saved value is read back both through
 * KeychainHelper and through the separate secret-tool program. Without one, a save must end in a
 * log line and leave the value in no file under the test home.
 */
#include "AppLog.h"
#include "KeychainHelper.h"
#include "TestEnvironment.h"

#include <QDirIterator>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What another program sees in the keyring under our service and this account.
QString secretToolLookup(const QString &account)
{
    QProcess p;
    p.start(u"secret-tool"_s, {u"lookup"_s, u"service"_s, KeychainHelper::service, u"account"_s, account});
    p.waitForFinished(10'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool anyFileUnderHomeContains(const QByteArray &needle)
{
    // Hidden is needed to enter folders whose names start with a dot, such as the data folder;
    // without it the search would miss them.
    QDirIterator it(TestEnvironment::home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (TestEnvironment::readFile(it.next()).contains(needle))
            return true;
    }
    return false;
}

} // namespace

TEST(KeychainHelperTest, SaveLoadOverwriteDeleteAgainstTheKeyring)
{
    ORVELLA_REQUIRE_SESSION();
    if (qEnvironmentVariable("ORVELLA_EXPECT_NO_KEYRING") == u"1"_s)
        GTEST_SKIP() << "no keyring in this registration";
    const QString key = u"backend_token"_s;
    // An entry left by an earlier run would make the first load return a value.
    KeychainHelper::remove(key);
    EXPECT_EQ(KeychainHelper::load(key), std::nullopt);
    KeychainHelper::remove(u"never_saved"_s);  // reports nothing

    KeychainHelper::save(key, u"first-token"_s);
    EXPECT_EQ(KeychainHelper::load(key), u"first-token"_s);
    EXPECT_EQ(secretToolLookup(key), u"first-token"_s);

    // Saving under the same key must replace the value, and the non-ASCII letters show that the
    // text survives as UTF-8.
    KeychainHelper::save(key, u"second-tökén"_s);
    EXPECT_EQ(KeychainHelper::load(key), u"second-tökén"_s);
    EXPECT_EQ(secretToolLookup(key), u"second-tökén"_s);

    KeychainHelper::remove(key);
    EXPECT_EQ(KeychainHelper::load(key), std::nullopt);
    // An empty answer means the entry is gone, since the same lookup returned the token before.
    EXPECT_EQ(secretToolLookup(key), QString());
}

// Registered a second time with a session bus that does not exist (see CMakeLists.txt).
TEST(KeychainHelperTest, NoSecretServiceLogsAndNeverFallsBackToAFile)
{
    if (qEnvironmentVariable("ORVELLA_EXPECT_NO_KEYRING") != u"1"_s)
        GTEST_SKIP() << "runs in the no-keyring registration";
    KeychainHelper::save(u"groq_api_key"_s, u"secret-value-123"_s);
    EXPECT_EQ(KeychainHelper::load(u"groq_api_key"_s), std::nullopt);

    const QByteArray log = TestEnvironment::readFile(logFilePath());
    EXPECT_TRUE(log.contains("[Murmo] ERROR: Keychain save failed for 'groq_api_key': ")) << log.toStdString();
    EXPECT_FALSE(anyFileUnderHomeContains("secret-value-123"));
}
